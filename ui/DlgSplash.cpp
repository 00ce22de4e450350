#include "ui/DlgSplash.h"

#include <libtorrent/bdecode.hpp>

#include "core/InfoHash.h"
#include "core/InternetShortcut.h"
#include "core/RegistrySettings.h"
#include "engine/JobManager.h"
#include "platform/StringConv.h"

namespace {

void LogLine(const std::wstring& line)
{
    if (CJobManager* manager = PeekJobManager())
        manager->GetLog().Write(line.c_str());
}

} // namespace

std::wstring CDlgSplash::ShortcutPath(const lt::sha1_hash& hash)
{
    const std::wstring hex = TorrentHashText(hash);
    return GetSettings()->GetDataFolder() + hex + L"\\" + hex + L".url";
}

CDlgSplash::CDlgSplash(const lt::sha1_hash& hash, bool beforeDownload)
{
    const std::wstring path = ShortcutPath(hash);
    InternetShortcut record = ReadInternetShortcut(path);
    std::wstring& page = beforeDownload ? record.url : record.urlPost;
    if (!page.empty()) {
        const std::wstring hex = TorrentHashText(hash);
        if (!IsSplashPagePath(page, GetSettings()->GetDataFolder() + hex + L"\\")) {
            LogLine(L"Splash page refused (not a page of the torrent's folder): " + page);
            page.clear(); // it never becomes one
        } else {
            Create(nullptr, reinterpret_cast<LPARAM>(page.c_str()));
            page.clear(); // tried once, even when the page then failed to load
        }
    }
    WriteInternetShortcut(record, path);
}

CDlgSplash::~CDlgSplash()
{
    // The window goes with the object, never after it.
    if (IsWindow())
        DestroyWindow();
}

const platform::DlgResizeEntry* CDlgSplash::GetDlgResizeMap(size_t& count)
{
    using namespace platform;
    static const DlgResizeEntry entries[] = {
        {static_cast<int>(kBrowserId), DLSZ_SIZE_X | DLSZ_SIZE_Y},
        {IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y},
    };
    count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}

LRESULT CDlgSplash::OnInitDialog(UINT, WPARAM, LPARAM page, BOOL&)
{
    const wchar_t* path = reinterpret_cast<const wchar_t*>(page);
    const DWORD attributes = path ? ::GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DestroyWindow();
        return FALSE;
    }
    m_icons.Apply(m_hWnd, IDI_MAIN);
    RECT area{};
    ::GetClientRect(GetDlgItem(IDC_SPLASH_PAGE_AREA), &area);
    m_browser.SetCommandIds({IDOK, IDCANCEL});
    m_browser.Create(m_hWnd, area, L"about:blank", kBrowserId);
    // No minimum size: a page smaller than the template decides the window too.
    DlgResize_Init(false, false);
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN);
    const HRESULT navigated = m_browser.Navigate(path);
    if (FAILED(navigated)) {
        LogLine(L"Splash page not shown (the web-browser control cannot load it): " + std::wstring(path));
        DestroyWindow();
        return FALSE;
    }
    SetTimer(kTimer, kTimerMs);
    ShowWindow(SW_HIDE);
    return TRUE;
}

LRESULT CDlgSplash::OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_browser.IsWindow())
        m_browser.DestroyWindow();
    return 0;
}

LRESULT CDlgSplash::OnClose(WORD, WORD, HWND, BOOL&)
{
    DestroyWindow();
    return 0;
}

LRESULT CDlgSplash::OnTimer(UINT, WPARAM id, LPARAM, BOOL&)
{
    if (id == kTimer) {
        KillTimer(kTimer);
        // A page that never completed leaves no invisible window behind.
        if (!IsWindowVisible())
            DestroyWindow();
    }
    return 1;
}

LRESULT CDlgSplash::OnTitleChange(UINT, WPARAM title, LPARAM, BOOL&)
{
    if (title)
        SetWindowText(reinterpret_cast<const wchar_t*>(title));
    return 1;
}

bool CDlgSplash::SizeForRecord(const std::wstring& record, const RECT& hostClient, const RECT& window, SIZE& size,
                               bool* framed)
{
    if (framed)
        *framed = false;
    if (record.empty())
        return false;
    RECT b{0, 0, hostClient.right - hostClient.left, hostClient.bottom - hostClient.top};
    const std::string narrow = platform::WideToAnsi(record);
    lt::error_code ec;
    const lt::bdecode_node node = lt::bdecode(lt::span<const char>(narrow.data(), static_cast<std::ptrdiff_t>(narrow.size())), ec);
    // A text that does not decode counts as an empty dictionary; another type
    // or a key of the wrong type stops where it is (no frame added).
    bool complete = true;
    if (!ec) {
        if (node.type() != lt::bdecode_node::dict_t) {
            complete = false;
        } else {
            for (const auto& [key, edge] : {std::pair{"width", &b.right}, std::pair{"height", &b.bottom}}) {
                const lt::bdecode_node value = node.dict_find(key);
                if (!value)
                    continue;
                if (value.type() != lt::bdecode_node::int_t) {
                    complete = false;
                    break;
                }
                *edge = static_cast<LONG>(value.int_value());
            }
        }
    }
    if (complete) {
        b.right += (window.right - window.left) - (hostClient.right - hostClient.left);
        b.bottom += (window.bottom - window.top) - (hostClient.bottom - hostClient.top);
        if (framed)
            *framed = true;
    }
    size = {b.right - b.left, b.bottom - b.top};
    return true;
}

LRESULT CDlgSplash::OnDocumentComplete(UINT, WPARAM, LPARAM url, BOOL&)
{
    const wchar_t* text = reinterpret_cast<const wchar_t*>(url);
    if (!text || wcscmp(text, L"about:blank") == 0)
        return 0;
    RECT host{}, window{};
    m_browser.GetClientRect(&host);
    GetWindowRect(&window);
    std::wstring record;
    SIZE size{window.right - window.left, window.bottom - window.top};
    bool framed = false;
    if (m_browser.GetPageSizeText(record) == S_OK) {
        SIZE fitted{};
        if (SizeForRecord(record, host, window, fitted, &framed))
            size = fitted;
    }
    // The page area the record asks for: the frame around it may change as
    // the window is moved and shown (Wine adds its modal frame then).
    const SIZE page{size.cx - ((window.right - window.left) - host.right),
                    size.cy - ((window.bottom - window.top) - host.bottom)};
    MoveWindow(0, 0, size.cx, size.cy, TRUE);
    if (framed)
        FitPageArea(page);
    CenterWindow();
    ShowWindow(SW_SHOW);
    if (framed && FitPageArea(page))
        CenterWindow();
    return 1;
}

bool CDlgSplash::FitPageArea(SIZE page)
{
    RECT host{}, window{};
    m_browser.GetClientRect(&host);
    if (host.right == page.cx && host.bottom == page.cy)
        return false;
    GetWindowRect(&window);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, (window.right - window.left) + page.cx - host.right,
                   (window.bottom - window.top) + page.cy - host.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

/*
 * Lists the offered and installed translations and downloads the ticked ones as a single package.
 * OnInitDialog merges both sets into m_languages, sorts their codes into m_codes and keeps one
 * tick per row in m_checked; a row number is the index into both vectors. The list asks for the
 * text and tick of a row through OnNotify. OnOK collects the ticked rows that are not installed
 * into m_requested, and a worker under the progress dialog fetches the package for them.
 */
#include "ui/DlgDownloadLanguages.h"

#include <algorithm>
#include <commctrl.h>

#include "core/HttpGet.h"
#include "core/InstallerDownload.h"
#include "core/LanguageFile.h"
#include "core/UpdateCheck.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "platform/Handle.h"
#include "platform/StringConv.h"
#include "ui/DlgProgressSimple.h"
#include "ui/MessageBoxes.h"

namespace {

// A package of every offered language stays far below this.
constexpr uint64_t kTranslationPackageCap = 16ull << 20;
constexpr COLORREF kInstalledColour = RGB(0xAC, 0xA8, 0x99);

// Gives an empty string when the resource is missing. The size comes from SizeofResource because
// resource bytes need not end in a null character; the locked memory belongs to the module and is
// not freed.
std::string LoadTextResource(UINT id)
{
    HINSTANCE instance = platform::AppModule().GetResourceInstance();
    HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(id), L"TEXT");
    HGLOBAL loaded = found ? ::LoadResource(instance, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        return std::string();
    return std::string(static_cast<const char*>(bytes), ::SizeofResource(instance, found));
}

} // namespace

CDlgDownloadLanguages::~CDlgDownloadLanguages()
{
    if (m_listFont)
        ::DeleteObject(m_listFont);
}

CDlgDownloadLanguages::LanguageMap CDlgDownloadLanguages::ReadOfferedLanguages(const std::string& text)
{
    // A byte order mark left in place would become part of the first key.
    std::string bytes = text;
    if (bytes.size() > 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    const std::wstring wide = platform::Utf8ToWide(bytes);
    LanguageMap map;
    size_t start = 0;
    // Each CR or LF ends a line, so "a\r\nb" is cut into "a", an empty line and "b". The last line
    // needs no line break: its end is the text's size, and the next start lies beyond it and stops
    // the loop. When a key occurs twice, the later line wins.
    while (start <= wide.size()) {
        size_t end = wide.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos)
            end = wide.size();
        std::wstring key, value;
        if (ParseKeyValueLine(wide.substr(start, end - start), key, value) && !key.empty())
            map[key] = TEntry{value, false};
        start = end + 1;
    }
    return map;
}

void CDlgDownloadLanguages::AddInstalledLanguages(LanguageMap& map, const CLanguageManager::LanguageMap& installed)
{
    // Overwrites an offered entry of the same code, so this has to run after the offered languages
    // were read. A language file without a name is listed by its code.
    for (const auto& [code, language] : installed)
        map[code] = TEntry{language.info.name.empty() ? code : language.info.name, true};
}

LRESULT CDlgDownloadLanguages::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
{
    platform::CCheckListViewCtrl::Checks checks;
    // The ticks live in m_checked and not in the control. The bounds checks cover calls for rows
    // that do not exist, including those made before the vector is filled.
    checks.get = [this](int row) { return static_cast<size_t>(row) < m_checked.size() && m_checked[row]; };
    checks.set = [this](int row, bool checked) {
        if (static_cast<size_t>(row) < m_checked.size())
            m_checked[row] = checked;
    };
    m_list.SubclassWindow(GetDlgItem(IDC_LANGUAGES_LIST), std::move(checks));
    CenterWindow();
    LOGFONTW face{};
    if (HFONT current = reinterpret_cast<HFONT>(m_list.SendMessage(WM_GETFONT, 0, 0)))
        ::GetObjectW(current, sizeof(face), &face);
    // Only the typeface changes; size and weight stay those of the list's current font. If the
    // font cannot be created, the list keeps the one it has.
    wcscpy_s(face.lfFaceName, L"Arial Unicode MS");
    m_listFont = ::CreateFontIndirectW(&face);
    if (m_listFont)
        m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_listFont), FALSE);
    RECT client{};
    m_list.GetClientRect(&client);
    m_list.InsertColumn(0, std::wstring());
    // Leaves room for the vertical scroll bar, so that its appearance does not call for a
    // horizontal one too.
    m_list.SetColumnWidth(0, client.right - client.left - ::GetSystemMetrics(SM_CXVSCROLL));

    m_languages = ReadOfferedLanguages(LoadTextResource(IDR_LANGUAGE_LIST));
    AddInstalledLanguages(m_languages, GetLanguageManager()->GetLanguages());
    // Rows by name, as the list showed them when it kept its own items.
    m_codes.clear();
    for (const auto& [code, entry] : m_languages)
        m_codes.push_back(code);
    // Compares by the user's locale without regard to case; entries with equal names keep the
    // order in which the map gave them.
    std::stable_sort(m_codes.begin(), m_codes.end(), [this](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, m_languages[a].name.c_str(), -1,
                                m_languages[b].name.c_str(), -1) == CSTR_LESS_THAN;
    });
    // Filled after the sort, because the ticks follow the row order. Both vectors must be complete
    // before SetItemCount, from which point the list may ask for rows.
    m_checked.clear();
    for (const std::wstring& code : m_codes)
        m_checked.push_back(m_languages[code].installed);
    m_list.SetItemCount(static_cast<int>(m_codes.size()));
    if (m_list.GetItemCount() > 0) {
        LVITEMW item{};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        m_list.SendMessage(LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    }
    ::SetForegroundWindow(m_hWnd);
    handled = FALSE; // on to the localization mix-in
    return TRUE;
}

const CDlgDownloadLanguages::TEntry* CDlgDownloadLanguages::EntryOfItem(int item) const
{
    if (item < 0 || static_cast<size_t>(item) >= m_codes.size())
        return nullptr;
    // The result points into m_languages and is null for a row out of range, which callers have to
    // test.
    const auto it = m_languages.find(m_codes[static_cast<size_t>(item)]);
    return it == m_languages.end() ? nullptr : &it->second;
}

LRESULT CDlgDownloadLanguages::OnGetDispInfo(NMLVDISPINFOW& info)
{
    LVITEMW& item = info.item;
    const TEntry* entry = EntryOfItem(item.iItem);
    if (!entry)
        return 0;
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        const std::wstring text = item.iSubItem == 0 ? entry->name : std::wstring();
        // Leaves room for the terminator: with cchTextMax 260 at most 259 characters are copied
        // and a longer name is cut.
        const size_t length = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
        std::copy_n(text.c_str(), length, item.pszText);
        item.pszText[length] = L'\0';
    }
    if (item.mask & LVIF_STATE) {
        // State image 1 is the empty box and 2 the ticked one, stored from bit 12 upwards, so a
        // ticked row gets 0x2000. The index is valid because a non-null entry means the row is
        // within m_codes, which has as many elements as m_checked.
        item.state = (item.state & ~LVIS_STATEIMAGEMASK) |
                     INDEXTOSTATEIMAGEMASK(m_checked[static_cast<size_t>(item.iItem)] ? 2 : 1);
        item.stateMask |= LVIS_STATEIMAGEMASK;
    }
    return 0;
}

LRESULT CDlgDownloadLanguages::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    const auto* header = reinterpret_cast<LPNMHDR>(lParam);
    // Notifications not answered here stay unhandled, so the rest of the message map still sees
    // them; this includes LVN_ITEMCHANGED, which is merely observed.
    handled = FALSE;
    if (!header || header->idFrom != IDC_LANGUAGES_LIST)
        return 0;
    switch (header->code) {
    case NM_CUSTOMDRAW:
        handled = TRUE;
        return OnListCustomDraw(const_cast<LPNMHDR>(header));
    case LVN_GETDISPINFOW:
        handled = TRUE;
        return OnGetDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
    case LVN_ITEMCHANGED:
        OnListItemChanged(const_cast<LPNMHDR>(header));
        return 0;
    case LVN_KEYDOWN:
        handled = OnListKeyDown(const_cast<LPNMHDR>(header));
        return 0;
    default:
        return 0;
    }
}

LRESULT CDlgDownloadLanguages::OnListCustomDraw(LPNMHDR header)
{
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    // The list sends the per-item stage only if this first stage asks for it; without this return
    // value no row would be coloured.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const TEntry* entry = EntryOfItem(static_cast<int>(draw->nmcd.dwItemSpec));
        if (entry && entry->installed) {
            draw->clrText = kInstalledColour;
            return CDRF_NEWFONT;
        }
    }
    return CDRF_DODEFAULT;
}

void CDlgDownloadLanguages::OnListItemChanged(LPNMHDR header)
{
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    if (change->iItem < 0 || !(change->uChanged & LVIF_STATE))
        return;
    // An installed language cannot be unticked.
    const TEntry* entry = EntryOfItem(change->iItem);
    // Should setting the tick cause another notification, the row is ticked by then, the condition
    // fails and the exchange ends.
    if (entry && entry->installed && !m_list.GetCheckState(change->iItem))
        m_list.SetCheckState(change->iItem, TRUE);
}

bool CDlgDownloadLanguages::OnListKeyDown(LPNMHDR header)
{
    const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
    // GetAsyncKeyState is negative while the key is down, so 0 or more means that Ctrl is not
    // held. Ctrl+A selects the rows without ticking them.
    if (key->wVKey != 'A' || ::GetAsyncKeyState(VK_CONTROL) >= 0)
        return false;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        m_list.SetSelected(row, TRUE);
    return true;
}

LRESULT CDlgDownloadLanguages::OnOK(WORD, WORD, HWND, BOOL&)
{
    m_requested.clear();
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const TEntry* entry = EntryOfItem(row);
        // Installed languages are shown ticked too, so they must be left out here or they would be
        // downloaded again.
        if (!entry || entry->installed || !m_list.GetCheckState(row))
            continue;
        m_requested.push_back(m_codes[static_cast<size_t>(row)]);
    }
    if (m_requested.empty()) {
        EndDialog(IDOK);
        return 0;
    }
    const std::wstring url = BuildTranslationUrl(m_requested);
    CDlgProgressSimple progress;
    progress.SetStatusId(IDS_DOWNLOADING_TRANSLATION);
    progress.SetFormatId(IDS_DOWNLOADING_TRANSLATION_OF);
    try {
        // RunModal joins the worker before it returns, so it never outlives us.
        progress.RunModal(::GetActiveWindow(),
                          [this, &url](CDlgProgressSimple& p) { DownloadTranslationPackage(p, url); });
    } catch (...) {
        platform::LogCurrentException(L"Translation download");
        m_downloadedFile.clear();
    }
    // The dialog ends with IDOK even when the download failed or was cancelled, so the result
    // alone does not tell whether a package arrived; m_downloadedFile is assigned only on success.
    EndDialog(IDOK);
    return 0;
}

LRESULT CDlgDownloadLanguages::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}

void CDlgDownloadLanguages::DownloadTranslationPackage(CDlgProgressSimple& progress, const std::wstring& url)
{
    progress.SetStatus(IDS_DOWNLOADING_TRANSLATION);
    // Beside the installer download, in the user's own temporary folder.
    std::wstring path = GetInstallerPath();
    // Swaps the file name and keeps the folder: "C:\Temp\setup.exe" becomes
    // "C:\Temp\translation.crvpkg".
    if (!path.empty())
        path = path.substr(0, path.find_last_of(L'\\') + 1) + L"translation.crvpkg";
    // This code stands when there is no path at all, which leads to the failure message below.
    HRESULT hr = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    if (!path.empty()) {
        // Opened without sharing, so the file could not be deleted while the handle is open; the
        // handle's scope therefore ends before the clean-up below.
        platform::CFileHandle file(
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        hr = file ? HttpDownloadToFile(url, file.Get(), kTranslationPackageCap,
                                       [&progress](uint64_t done, uint64_t total) {
                                           // A result other than S_OK makes the callback return
                                           // false, which is how the progress dialog reaches the
                                           // running transfer.
                                           return progress.OnProgress(static_cast<ULONG>(done),
                                                                      static_cast<ULONG>(total), 0, nullptr) == S_OK;
                                       })
                  : HRESULT_FROM_WIN32(::GetLastError());
    }
    if (SUCCEEDED(hr)) {
        m_downloadedFile = path;
        return;
    }
    // Removes a partly written package, so that a failed transfer leaves nothing that looks
    // complete.
    if (!path.empty())
        ::DeleteFileW(path.c_str());
    // E_ABORT passes without a message; other failures are reported over the progress window,
    // which is still open because this runs on its worker.
    if (hr != E_ABORT)
        ShowMessageBox(progress.m_hWnd, IDS_TRANSLATION_DOWNLOAD_FAILED, MB_ICONWARNING);
}

void CDlgDownloadLanguages::Localize()
{
    const std::wstring caption = TranslateString(IDS_DOWNLOAD_TRANSLATIONS);
    // An empty translation leaves the present caption in place.
    if (!caption.empty())
        SetWindowText(caption.c_str());
    SetDlgItemText(IDOK, TranslateString(IDS_OK).c_str());
    SetDlgItemText(IDCANCEL, TranslateString(IDS_CANCEL).c_str());
    SetDlgItemText(IDC_LANGUAGES_TEXT, TranslateString(IDS_SELECT_TRANSLATIONS).c_str());
}

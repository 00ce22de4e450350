#include "ui/DlgTorrents.h"

#include <algorithm>
#include <commctrl.h>
#include <cwchar>
#include <shellapi.h>

#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "core/PopupMenu.h"
#include "core/RegistrySettings.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "ui/CenteredFileDialog.h"
#include "ui/MainWindowPlacement.h"
#include "ui/StatusBarTexts.h"
#include "ui/TorrentListViewItem.h"

namespace {

// A text split at its first "%1%": the part before and the part after.
std::pair<std::wstring, std::wstring> SplitAtPlaceholder(const std::wstring& text)
{
    const size_t at = text.find(L"%1%");
    if (at == std::wstring::npos)
        return {text, std::wstring()};
    return {text.substr(0, at), text.substr(at + 3)};
}

HBRUSH MenuBrush()
{
    static const HBRUSH brush = ::CreateSolidBrush(CDlgTorrents::kBarColour);
    return brush;
}

} // namespace

bool CDlgTorrents::ReadOption(const wchar_t* name)
{
    bool value = false;
    return SUCCEEDED(GetSettings()->GetBool(L"Options", name, &value)) && value;
}

CDlgTorrents::CDlgTorrents(ITorrentJobSource& source) : m_source(source)
{
    m_listView.SetOwnerWindow(this);
}

CDlgTorrents::~CDlgTorrents()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    m_contextJobId = -1;
    // Rows go before the view they point to; the host window is gone by now.
    m_listView.RemoveAllItems();
    m_rows.clear();
}

HWND CDlgTorrents::Create(HWND owner)
{
    return platform::CDialogImpl<CDlgTorrents>::Create(owner);
}

HWND CDlgTorrents::CreateInSteps(HWND owner, std::function<void()> show)
{
    m_openStep = 1;
    m_onShow = std::move(show);
    const HWND window = Create(owner);
    if (!window)
        m_openStep = 0;
    return window;
}

LRESULT CDlgTorrents::OnOpenStep(UINT, WPARAM, LPARAM, BOOL&)
{
    switch (m_openStep) {
    case 1:
        CreateStatusBarAndTooltip();
        ApplyMenuColors();
        m_openStep = 2;
        PostMessageW(kOpenStepMessage);
        break;
    case 2: {
        // Painted before the next slice of rows: the paint's message first.
        m_openStep = 3;
        PostMessageW(kOpenStepMessage);
        const TRowSlice slice = m_rowSlice;
        m_rowSlice.milliseconds = 0;
        RefreshNow();
        m_rowSlice = slice;
        if (m_onShow)
            m_onShow();
        break;
    }
    case 3:
        m_openStep = 0;
        ::UpdateWindow(m_hWnd);
        UpdateStatusBar();
        break;
    default:
        break;
    }
    return 0;
}

void CDlgTorrents::CreateStatusBarAndTooltip()
{
    m_statusBar = ::CreateWindowExW(0, STATUSCLASSNAMEW, nullptr,
                                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SBARS_SIZEGRIP |
                                        SBARS_TOOLTIPS,
                                    0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_MAIN_STATUS_BAR)),
                                    platform::AppModule().GetModuleInstance(), nullptr);
    if (m_statusBar)
        ::SendMessageW(m_statusBar, SB_SIMPLE, FALSE, 0);
    m_statusPartsSet = m_statusTextsSet = false; // a new status bar shows nothing yet
    UpdateStatusBar();

    m_tooltip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_BALLOON, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_host.m_hWnd, nullptr,
                                  platform::AppModule().GetModuleInstance(), nullptr);
    if (m_tooltip) {
        ::SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, 350);
        TOOLINFOW info{};
        info.cbSize = sizeof(info);
        // No TTF_SUBCLASS: Wine's comctl32 keeps only the last tooltip that
        // subclasses the host (the row buttons share it too), so this tip would
        // miss mouse moves. UpdateTooltip relays the moves the host forwards.
        info.uFlags = TTF_IDISHWND | TTF_TRANSPARENT;
        info.hwnd = m_hWnd;
        info.uId = reinterpret_cast<UINT_PTR>(m_host.m_hWnd);
        info.lpszText = LPSTR_TEXTCALLBACKW;
        ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        ::SendMessageW(m_tooltip, TTM_ACTIVATE, ReadOption(L"DisplayTechInfo"), 0);
    }
}

const platform::DlgResizeEntry* CDlgTorrents::GetDlgResizeMap(size_t& count)
{
    using namespace platform;
    static const DlgResizeEntry entries[] = {
        {IDC_MAIN_HOST, DLSZ_SIZE_X | DLSZ_SIZE_Y},
        {IDC_MAIN_BANNER, DLSZ_SIZE_X},
        {IDC_MAIN_FILTER, DLSZ_MOVE_X},
        {IDC_MAIN_LIST_TOP, DLSZ_SIZE_X},
    };
    count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}

LRESULT CDlgTorrents::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE; // the localized part and the placement see it too
    if (m_host.Create(m_hWnd)) {
        if (!m_host.GetRoot())
            m_host.SetRoot(&m_listView);
        ::SetWindowLongPtrW(m_host.m_hWnd, GWLP_ID, IDC_MAIN_HOST);
        ::SendMessageW(m_host.m_hWnd, WM_SETFONT, ::SendMessageW(m_hWnd, WM_GETFONT, 0, 0), FALSE);
    }
    RECT top{};
    ::GetWindowRect(GetDlgItem(IDC_MAIN_LIST_TOP), &top);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&top), 2);
    RECT client;
    GetClientRect(&client);
    ::SetWindowPos(m_host.m_hWnd, nullptr, 0, top.bottom + 1, client.right,
                   client.bottom - top.bottom - kStatusBarHeight, SWP_NOZORDER);

    // The banner spans the filter box: it goes below it and paints around it.
    HWND banner = GetDlgItem(IDC_MAIN_BANNER);
    if (!m_banner.m_hWnd)
        m_banner.Attach(banner);
    ::SetWindowLongPtrW(banner, GWL_STYLE, ::GetWindowLongPtrW(banner, GWL_STYLE) | WS_CLIPSIBLINGS);
    ::SetWindowPos(banner, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The status bar's own grip is the only one: the resizer makes none.
    DlgResize_Init(false, true);
    RECT window;
    GetWindowRect(&window);
    m_minTrack = {window.right - window.left, (window.bottom - window.top) - client.bottom + kMinClientHeight};
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN);
    // The first opening's width is measured with the list's texts.
    LocalizeList();
    // Only now: the resizer and the minimum size take the resource's layout,
    // and the saved size reaches the controls as a resize.
    RestorePlacement();

    // Opened in steps: the status bar and tooltip with the next message.
    if (m_openStep == 0)
        CreateStatusBarAndTooltip();

    m_icons.Apply(m_hWnd, IDI_MAIN);

    if (platform::CMessageLoop* loop = platform::AppModule().GetMessageLoop())
        loop->AddMessageFilter(this);

    // Needs OLE on this thread (OleInitialize); without it the list takes
    // dropped files through WM_DROPFILES only.
    IDropTarget* target = nullptr;
    if (m_host.m_hWnd && SUCCEEDED(QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target))))
        ::RegisterDragDrop(m_host.m_hWnd, target);

    SetDlgItemText(IDC_MAIN_CLEAR_FILTER, TranslateString(IDS_CLEAR_FILTER).c_str());
    if (m_openStep == 0)
        RefreshNow();
    else
        PostMessageW(kOpenStepMessage);
    ApplyMenuColors();
    return TRUE;
}

void CDlgTorrents::RestorePlacement()
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!::GetWindowPlacement(m_hWnd, &placement))
        return;
    RECT r;
    if (!LoadWindowRect(&r)) {
        // Never placed: wide enough for an expanded row's values in this
        // font and language (the resource's size is the minimum).
        RECT client{};
        GetClientRect(&client);
        const int listWidth = client.right - ::GetSystemMetrics(SM_CXVSCROLL);
        RECT normal = placement.rcNormalPosition;
        normal.right += std::max(0, m_listView.GetPreferredRowWidth() - listWidth);
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        r = PlaceBottomRight(normal, work);
    }
    placement.rcNormalPosition = ClampRectToWorkArea(r, WorkAreaNearest(r));
    placement.showCmd = SW_HIDE;
    ::SetWindowPlacement(m_hWnd, &placement);
}

LRESULT CDlgTorrents::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    KillTimer(kRefreshTimer);
    // Told once, when the window closes and the program goes on; at exit
    // it would be shown as the program ends, and used up.
    bool notice = true;
    GetSettings()->GetBool(L"View", L"ShowExitNotice", &notice);
    if (notice && !m_source.IsExiting()) {
        m_source.ShowTrayBalloon(TranslateString(IDS_EXIT_NOTICE));
        GetSettings()->SetBool(L"View", L"ShowExitNotice", false);
    }
    if (m_host.m_hWnd)
        ::RevokeDragDrop(m_host.m_hWnd);
    if (m_tooltip) {
        ::DestroyWindow(m_tooltip);
        m_tooltip = nullptr;
    }
    if (platform::CMessageLoop* loop = platform::AppModule().GetMessageLoop())
        loop->RemoveMessageFilter(this);
    return 0;
}

void CDlgTorrents::OnFinalMessage(HWND)
{
    m_statusBar = nullptr;
    if (m_onFinal)
        m_onFinal(); // may delete this
}

LRESULT CDlgTorrents::OnTimer(UINT, WPARAM id, LPARAM, BOOL&)
{
    if (id == kRefreshTimer)
        RefreshNow();
    return 0;
}

LRESULT CDlgTorrents::OnSize(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    UpdateStatusBarParts();
    return 0;
}

LRESULT CDlgTorrents::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    if (m_minTrack.cx > 0 && m_minTrack.cy > 0) {
        info->ptMinTrackSize.x = m_minTrack.cx;
        info->ptMinTrackSize.y = m_minTrack.cy;
    }
    return 0;
}

bool CDlgTorrents::IsDhtShown() const
{
    bool value = false;
    return GetSettings()->GetBool(L"Options", L"EnableDHT", &value) == S_OK && value;
}

void CDlgTorrents::UpdateStatusBarParts()
{
    if (!m_statusBar || !::IsWindow(m_statusBar))
        return;
    RECT window;
    GetWindowRect(&window);
    const bool dht = IsDhtShown();
    const std::vector<int> edges =
        StatusBarPartEdges(window.right - window.left, dht, m_statusTextWidths[0], m_statusTextWidths[1]);
    ::SendMessageW(m_statusBar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    ::MoveWindow(m_statusBar, window.left, window.top, window.right - window.left, window.bottom - window.top, TRUE);
    m_statusPartsWindow = window;
    m_statusPartsDht = dht;
    m_statusPartsSet = true;
    m_statusTextsSet = false; // the parts may have changed under the texts
}

int CDlgTorrents::StatusTextWidth(const std::wstring& text) const
{
    if (text.empty() || !m_statusBar)
        return 0;
    HDC dc = ::GetDC(m_statusBar);
    if (!dc)
        return 0;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_statusBar, WM_GETFONT, 0, 0));
    HGDIOBJ old = ::SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_statusBar, dc);
    // The part's borders and the control's text margins on both sides.
    int borders[3] = {0, 0, 0};
    ::SendMessageW(m_statusBar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    return size.cx + 2 * borders[2] + 2 * ::GetSystemMetrics(SM_CXEDGE) + 8;
}

void CDlgTorrents::UpdateStatusBar()
{
    if (!m_hWnd || !IsWindowVisible() || !m_statusBar)
        return;
    TSessionStatusFacts facts;
    m_source.GetSessionStatus(facts);
    const bool dht = IsDhtShown();
    const TStatusBarTexts texts = BuildStatusBarTexts(facts, dht);
    // Called every second: an unchanged status bar is neither moved, set
    // nor repainted; a text is measured only when it changed.
    if (!m_statusTextsSet || texts.port != m_statusTexts[1])
        m_statusTextWidths[0] = StatusTextWidth(texts.port);
    if (!m_statusTextsSet || texts.dht != m_statusTexts[2])
        m_statusTextWidths[1] = StatusTextWidth(texts.dht);
    RECT window;
    GetWindowRect(&window);
    int edges[4] = {};
    const int count = static_cast<int>(::SendMessageW(m_statusBar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)));
    const std::vector<int> wanted =
        StatusBarPartEdges(window.right - window.left, dht, m_statusTextWidths[0], m_statusTextWidths[1]);
    const bool partsDiffer = count != static_cast<int>(wanted.size()) || !std::equal(wanted.begin(), wanted.end(), edges);
    if (!m_statusPartsSet || !::EqualRect(&window, &m_statusPartsWindow) || dht != m_statusPartsDht || partsDiffer)
        UpdateStatusBarParts();
    const std::wstring* parts[3] = {&texts.rates, &texts.port, &texts.dht};
    bool changed = false;
    for (int part : {1, 0, 2}) {
        if (m_statusTextsSet && m_statusTexts[part] == *parts[part])
            continue;
        ::SendMessageW(m_statusBar, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(parts[part]->c_str()));
        if (part == 1)
            ::SendMessageW(m_statusBar, SB_SETTIPTEXTW, 1, reinterpret_cast<LPARAM>(texts.port.c_str()));
        m_statusTexts[part] = *parts[part];
        changed = true;
    }
    m_statusTextsSet = true;
    if (changed)
        ::InvalidateRect(m_statusBar, nullptr, TRUE);
}

void CDlgTorrents::SelectJob(unsigned id)
{
    for (int i = 0; i < m_listView.GetItemCount(); ++i) {
        if (m_listView.GetItem(i)->GetJobId() == id) {
            m_listView.SelectItem(i);
            return;
        }
    }
}

void CDlgTorrents::ShowClearFilterButton(bool show, const RECT* rect)
{
    HWND button = GetDlgItem(IDC_MAIN_CLEAR_FILTER);
    if (!button)
        return;
    if (!show) {
        if (::IsWindowVisible(button))
            ::ShowWindow(button, SW_HIDE);
        return;
    }
    if (rect && !::IsRectEmpty(rect)) {
        RECT b;
        ::GetWindowRect(button, &b);
        const int width = b.right - b.left;
        // The text rectangle is in the host's coordinates; the button is ours.
        POINT origin{0, 0};
        ::MapWindowPoints(m_host.m_hWnd, m_hWnd, &origin, 1);
        const int x = (rect->right - rect->left) / 2 + rect->left - width / 2 + origin.x;
        const int y = rect->bottom + 40 + origin.y;
        RECT current = b;
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&current), 2);
        if (current.left != x || current.top != y)
            ::SetWindowPos(button, HWND_TOP, x, y, 0, 0, SWP_NOSIZE);
    }
    if (!::IsWindowVisible(button))
        ::ShowWindow(button, SW_SHOW);
}

void CDlgTorrents::LocalizeList()
{
    CTorrentListView& v = m_listView;
    v.SetOpenFolderLinkText(TranslateString(IDS_OPEN_FOLDER_LINK).c_str());
    v.SetSavedInText(TranslateString(IDS_ROW_SAVED_IN).c_str());
    const auto note = SplitAtPlaceholder(TranslateString(IDS_ROW_NOTE));
    v.SetNoteFirstText(note.first.c_str());
    v.SetNoteSecondText(note.second.c_str());
    v.SetShareOptionsText(TranslateString(IDS_SHARE_OPTIONS).c_str());
    v.SetShareAlwaysText(TranslateString(IDS_SHARE_ALWAYS).c_str());
    v.SetShareWhileRatioText(TranslateString(IDS_SHARE_WHILE_RATIO).c_str());
    const auto shareFor = SplitAtPlaceholder(TranslateString(IDS_SHARE_FOR));
    v.SetShareForText(shareFor.first.c_str());
    v.SetHoursUnitText(shareFor.second.c_str());
    v.SetRemoveAfterSharingText(TranslateString(IDS_REMOVE_AFTER_SHARING).c_str());
    v.SetEmptyListText(TranslateString(IDS_EMPTY_LIST).c_str());
    v.SetNoMatchText(TranslateString(IDS_NO_MATCH).c_str());
    v.SetStartText(TranslateString(IDS_START_TIP).c_str());
    v.SetPauseText(TranslateString(IDS_PAUSE_TIP).c_str());
    v.SetOpenFolderText(TranslateString(IDS_OPEN_FOLDER_TIP).c_str());
    v.SetDeleteTorrentText(TranslateString(IDS_DELETE_TORRENT_TIP).c_str());
    v.SetLongestDetailTexts(LongestDetailTexts());
    v.ApplyTextsToAllItems();
}

void CDlgTorrents::LocalizeMenuBar()
{
    HMENU bar = ::GetMenu(m_hWnd);
    if (!bar)
        return;
    const UINT ids[3] = {IDS_MENU_FILE, IDS_MENU_TOOLS, IDS_MENU_HELP};
    for (UINT position = 0; position < 3; ++position) {
        if (!::GetSubMenu(bar, static_cast<int>(position)))
            continue;
        std::wstring text = TranslateString(ids[position]);
        if (text.empty())
            continue;
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = text.data();
        ::SetMenuItemInfoW(bar, position, TRUE, &info);
    }
    LocalizeMenu(bar);
}

void CDlgTorrents::ApplyMenuColors()
{
    if (HMENU bar = ::GetMenu(m_hWnd)) {
        MENUINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = MIM_BACKGROUND;
        info.hbrBack = MenuBrush();
        ::SetMenuInfo(bar, &info);
    }
    if (m_statusBar)
        ::SendMessageW(m_statusBar, SB_SETBKCOLOR, 0, kBarColour);
}

void CDlgTorrents::Localize()
{
    UpdateStatusBar();
    if (m_host.m_hWnd)
        ::RedrawWindow(m_host.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    LocalizeMenuBar();
    ApplyMenuColors();
    ::DrawMenuBar(m_hWnd);
    LocalizeList();
    SetDlgItemText(IDC_MAIN_CLEAR_FILTER, TranslateString(IDS_CLEAR_FILTER).c_str());
    // Every row's texts in the new language at the next refresh.
    for (int i = 0; i < m_listView.GetItemCount(); ++i)
        m_listView.GetItem(i)->ForgetFacts();
    m_syncedListVersion = 0;
    m_walkedListVersion = 0;
    m_host.UpdateLayout();
}

BOOL CDlgTorrents::PreTranslateMessage(MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN || (msg->wParam != VK_UP && msg->wParam != VK_DOWN))
        return FALSE;
    if (!m_hWnd || !m_host.m_hWnd)
        return FALSE;
    // Only keys of this window and its children move the selection; other
    // windows of the thread keep their arrows.
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
        return FALSE;
    return ::SendMessageW(m_host.m_hWnd, WM_KEYDOWN, msg->wParam, msg->lParam) != 0 ? TRUE : FALSE;
}

LRESULT CDlgTorrents::OnFilterChanged(WORD code, WORD, HWND, BOOL& handled)
{
    if (code != EN_CHANGE) {
        handled = FALSE;
        return 0;
    }
    wchar_t text[512] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_MAIN_FILTER, text, 511);
    ::SetFocus(GetDlgItem(IDC_MAIN_FILTER));
    FilterNow(text);
    return 0;
}

LRESULT CDlgTorrents::OnClearFilter(WORD, WORD, HWND, BOOL&)
{
    SetDlgItemText(IDC_MAIN_FILTER, L"");
    return 0;
}

LRESULT CDlgTorrents::OnOK(WORD, WORD, HWND, BOOL&)
{
    return 0;
}

LRESULT CDlgTorrents::OnCancel(WORD, WORD, HWND, BOOL&)
{
    if (m_onClose)
        m_onClose();
    else
        DestroyWindow();
    return 0;
}

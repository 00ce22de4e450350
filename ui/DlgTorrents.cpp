#include "ui/DlgTorrents.h"

#include <commctrl.h>
#include <cwchar>

#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "engine/SpeedLimitCommand.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "ui/CenteredFileDialog.h"
#include "ui/DroppedData.h"
#include "ui/MessageBoxes.h"
#include "ui/MainWindowPlacement.h"
#include "core/PopupMenu.h"
#include "ui/StatusBarTexts.h"
#include "ui/TorrentListViewItem.h"

namespace {

bool ReadOption(const wchar_t* name)
{
    bool value = false;
    return SUCCEEDED(GetSettings()->GetBool(L"Options", name, &value)) && value;
}

// A text split at its first "%1%": the part before and the part after.
std::pair<std::wstring, std::wstring> SplitAtPlaceholder(const std::wstring& text)
{
    const size_t at = text.find(L"%1%");
    if (at == std::wstring::npos)
        return {text, std::wstring()};
    return {text.substr(0, at), text.substr(at + 3)};
}

RECT WorkAreaNearest(const RECT& rect)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HMONITOR monitor = ::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    if (monitor && ::GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

HBRUSH MenuBrush()
{
    static const HBRUSH brush = ::CreateSolidBrush(CDlgTorrents::kBarColour);
    return brush;
}

} // namespace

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
    m_rows.clear();
}

HWND CDlgTorrents::Create(HWND owner)
{
    return platform::CDialogImpl<CDlgTorrents>::Create(owner);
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
    RestorePlacement();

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
    ::SetWindowLongPtrW(banner, GWL_STYLE, ::GetWindowLongPtrW(banner, GWL_STYLE) | WS_CLIPSIBLINGS);
    ::SetWindowPos(banner, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The status bar's own grip is the only one: the resizer makes none.
    DlgResize_Init(false, true);
    RECT window;
    GetWindowRect(&window);
    m_minTrack = {window.right - window.left, (window.bottom - window.top) - client.bottom + kMinClientHeight};
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN);

    m_statusBar = ::CreateWindowExW(0, STATUSCLASSNAMEW, nullptr,
                                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SBARS_SIZEGRIP |
                                        SBARS_TOOLTIPS,
                                    0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_MAIN_STATUS_BAR)),
                                    platform::AppModule().GetModuleInstance(), nullptr);
    if (m_statusBar)
        ::SendMessageW(m_statusBar, SB_SIMPLE, FALSE, 0);
    UpdateStatusBar();

    HINSTANCE resources = platform::AppModule().GetResourceInstance();
    if (HICON big = static_cast<HICON>(::LoadImageW(resources, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON,
                                                    ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0)))
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (HICON small = static_cast<HICON>(::LoadImageW(resources, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON,
                                                      ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0)))
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));

    if (platform::CMessageLoop* loop = platform::AppModule().GetMessageLoop())
        loop->AddMessageFilter(this);

    // Needs OLE on this thread (OleInitialize); without it the list takes
    // dropped files through WM_DROPFILES only.
    IDropTarget* target = nullptr;
    if (m_host.m_hWnd && SUCCEEDED(QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target))))
        ::RegisterDragDrop(m_host.m_hWnd, target);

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

    LocalizeList();
    SetDlgItemText(IDC_MAIN_CLEAR_FILTER, TranslateString(IDS_CLEAR_FILTER).c_str());
    RefreshNow();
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
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        r = PlaceBottomRight(placement.rcNormalPosition, work);
    }
    placement.rcNormalPosition = ClampRectToWorkArea(r, WorkAreaNearest(r));
    placement.showCmd = SW_HIDE;
    ::SetWindowPlacement(m_hWnd, &placement);
}

LRESULT CDlgTorrents::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    KillTimer(kRefreshTimer);
    bool notice = true;
    GetSettings()->GetBool(L"View", L"ShowExitNotice", &notice);
    if (notice) {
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
    const std::vector<int> edges = StatusBarPartEdges(window.right - window.left, IsDhtShown());
    ::SendMessageW(m_statusBar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    ::MoveWindow(m_statusBar, window.left, window.top, window.right - window.left, window.bottom - window.top, TRUE);
}

void CDlgTorrents::UpdateStatusBar()
{
    if (!m_hWnd || !IsWindowVisible() || !m_statusBar)
        return;
    UpdateStatusBarParts();
    TSessionStatusFacts facts;
    m_source.GetSessionStatus(facts);
    const TStatusBarTexts texts = BuildStatusBarTexts(facts, IsDhtShown());
    ::SendMessageW(m_statusBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(texts.port.c_str()));
    ::SendMessageW(m_statusBar, SB_SETTIPTEXTW, 1, reinterpret_cast<LPARAM>(texts.port.c_str()));
    ::SendMessageW(m_statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(texts.rates.c_str()));
    ::SendMessageW(m_statusBar, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(texts.dht.c_str()));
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
    m_listView.SetFilter(text);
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

// ---- refresh -------------------------------------------------------------

void CDlgTorrents::RefreshNow()
{
    KillTimer(kRefreshTimer);
    Refresh();
    SetTimer(kRefreshTimer, kRefreshPeriodMs);
}

void CDlgTorrents::Refresh()
{
    SetWindowText(TranslateString(IDS_TORRENTS_CAPTION).c_str());
    try {
        SyncItems(m_source.GetJobOrder());
        if (m_host.m_hWnd)
            ::InvalidateRect(m_host.m_hWnd, nullptr, TRUE);
    } catch (...) {
        // The next tick starts again from the first row.
        platform::LogCurrentException(L"Main window refresh");
    }
    bool store = false;
    GetSettings()->GetBool(L"Options", L"StoreLog", &store);
    m_source.SetStoreLog(store);
}

void CDlgTorrents::RemoveRow(CTorrentListView::TItem* row)
{
    if (m_contextJobId == static_cast<long long>(row->GetJobId()))
        m_contextJobId = -1;
    row->Remove();
    // Out of the tree (hover and posted commands are checked against it),
    // so it can go.
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        if (it->get() == row) {
            m_rows.erase(it);
            break;
        }
    }
}

void CDlgTorrents::SyncItems(const std::vector<unsigned>& order)
{
    // One relayout at the end, also when an exception leaves early.
    struct TBatch {
        CTorrentListView& view;
        explicit TBatch(CTorrentListView& v) : view(v) { view.BeginUpdate(); }
        ~TBatch() { view.EndUpdate(); }
    } batch(m_listView);
    bool changed = false;
    std::vector<unsigned> shown;
    for (int i = 0; i < m_listView.GetItemCount();) {
        CTorrentListView::TItem* row = m_listView.GetItem(i);
        if (!m_source.HasJob(row->GetJobId())) {
            RemoveRow(row);
            changed = true;
            continue;
        }
        shown.push_back(row->GetJobId());
        UpdateItem(i, row->GetJobId());
        ++i;
    }
    for (size_t position = 0; position < order.size(); ++position) {
        const unsigned id = order[position];
        if (std::find(shown.begin(), shown.end(), id) != shown.end() || !m_source.HasJob(id))
            continue;
        const int index = std::min(static_cast<int>(position), m_listView.GetItemCount());
        auto row = std::make_unique<CTorrentListView::TItem>(&m_listView, index);
        CTorrentListView::TItem* created = row.get();
        m_rows.push_back(std::move(row));
        if (m_host.m_hWnd)
            created->CreateTooltips(m_host.m_hWnd);
        created->SetJobId(id);
        shown.push_back(id);
        changed = true;
        UpdateItem(created->GetIndex(), id);
        if (m_hWnd && ::GetWindowTextLengthW(GetDlgItem(IDC_MAIN_FILTER)) > 0)
            SetDlgItemText(IDC_MAIN_FILTER, L"");
    }
    if (changed)
        m_listView.RequestLayout();
}

void CDlgTorrents::UpdateItem(int index, unsigned id)
{
    TTorrentRowFacts facts;
    if (!m_source.GetRowFacts(id, facts))
        return;
    const TLowDiskSpace disk = CheckLowDiskSpace(facts.paused, facts.finished, facts.savePath, m_freeSpace);
    if (disk.low && m_source.HasJob(id)) {
        m_source.Pause(id);
        m_source.ShowTrayBalloon(
            FormatString(IDS_LOW_DISK_SPACE, {disk.rootName, FormatSize(disk.freeBytes), facts.name}));
        facts.paused = true;
    }
    CTorrentListView::TItem* row = m_listView.GetItem(index);
    row->SetFilterText(facts.name.c_str());
    row->SetTitle(facts.titleMarkup.c_str());
    row->SetRunning(!facts.paused);
    row->SetFinished(facts.finished);
    row->SetProgress(facts.progress);
    row->SetProgressText(facts.progressText.c_str());
    row->SetRatesText(FormatString(IDS_ROW_RATES, {facts.downloadRateText, facts.uploadRateText}).c_str());
    row->SetDownloadedText(
        FormatString(IDS_ROW_DOWNLOADED, {FormatSize(facts.totalDone), FormatSize(facts.totalWanted)}).c_str());
    row->SetRemainingText(FormatString(IDS_ROW_REMAINING, {facts.remainingText}).c_str());
    row->SetUploadedText(FormatString(IDS_ROW_UPLOADED, {FormatSize(facts.allTimeUpload)}).c_str());
    row->SetPeersText(facts.peersText.c_str());
    row->SetDownloadSpeedText(FormatString(IDS_ROW_DOWNLOAD_SPEED, {facts.downloadRateText}).c_str());
    row->SetRatioText(FormatString(IDS_ROW_RATIO, {FormatRatio(facts.shareRatio)}).c_str());
    row->SetUploadSpeedText(FormatString(IDS_ROW_UPLOAD_SPEED, {facts.uploadRateText}).c_str());
    row->SetSeedsText(facts.seedsText.c_str());
    const int option = facts.state.seeding_option == 1 || facts.state.seeding_option == 2
                           ? static_cast<int>(facts.state.seeding_option)
                           : 0;
    if (option != row->GetSeedingOption())
        row->SetSeedingOption(option);
    row->SetRemoveAfterSharing(facts.state.remove_when_done);
    const int64_t hours = facts.state.time / 3600;
    row->SetHours(static_cast<unsigned>(std::clamp<int64_t>(hours, 0, CTorrentListView::TEdit::kMaxValue)));
    row->SetRatio(facts.state.ratio);
}

// ---- row commands --------------------------------------------------------
// A command names its job by id; a row is looked up again after every menu
// or box (their modal loops run the refresh, which may remove rows).

long long CDlgTorrents::JobOfCommand(HWND sender)
{
    if (!sender) {
        const long long id = m_contextJobId;
        m_contextJobId = -1;
        return id;
    }
    return JobOfWidget(sender);
}

long long CDlgTorrents::JobOfWidget(HWND sender)
{
    qbxUiWindow* widget = m_host.FindWidget(reinterpret_cast<LPARAM>(sender));
    CTorrentListView::TItem* row = CTorrentListView::FindItemOfWidget(widget);
    return row ? static_cast<long long>(row->GetJobId()) : -1;
}

CTorrentListView::TItem* CDlgTorrents::FindRow(long long jobId)
{
    if (jobId < 0)
        return nullptr;
    for (int i = 0; i < m_listView.GetItemCount(); ++i) {
        CTorrentListView::TItem* row = m_listView.GetItem(i);
        if (row->GetJobId() == static_cast<unsigned>(jobId))
            return row;
    }
    return nullptr;
}

CTorrentListView::TItem* CDlgTorrents::RowAtHostPoint(POINT point)
{
    if (m_host.m_hWnd)
        point.y += ::GetScrollPos(m_host.m_hWnd, SB_VERT);
    return CTorrentListView::FindItemOfWidget(m_listView.ChildFromPoint(point, true));
}

LRESULT CDlgTorrents::OnPauseCommand(WORD, WORD, HWND sender, BOOL&)
{
    const long long job = JobOfCommand(sender);
    if (job < 0)
        return 0;
    if (m_source.HasJob(static_cast<unsigned>(job)))
        m_source.Pause(static_cast<unsigned>(job));
    RefreshNow();
    return 0;
}

LRESULT CDlgTorrents::OnResumeCommand(WORD, WORD, HWND sender, BOOL&)
{
    const long long job = JobOfCommand(sender);
    if (job < 0)
        return 0;
    if (m_source.HasJob(static_cast<unsigned>(job)))
        m_source.Resume(static_cast<unsigned>(job));
    RefreshNow();
    return 0;
}

LRESULT CDlgTorrents::OnOpenFolderCommand(WORD, WORD, HWND sender, BOOL&)
{
    const long long job = JobOfCommand(sender);
    if (job < 0)
        return 0;
    if (m_source.HasJob(static_cast<unsigned>(job)))
        m_source.OpenFolder(static_cast<unsigned>(job), m_hWnd);
    RefreshNow();
    return 0;
}

LRESULT CDlgTorrents::OnRemoveCommand(WORD, WORD, HWND sender, BOOL&)
{
    const long long job = JobOfCommand(sender);
    if (job < 0)
        return 0;
    // The confirmation box runs a modal loop: only the id is used after it.
    if (m_source.HasJob(static_cast<unsigned>(job)))
        m_source.RemoveWithConfirmation(static_cast<unsigned>(job), false, ::GetActiveWindow());
    RefreshNow();
    return 0;
}

LRESULT CDlgTorrents::OnRemoveWithFilesCommand(WORD, WORD, HWND sender, BOOL&)
{
    const long long job = JobOfCommand(sender);
    if (job < 0)
        return 0;
    if (m_source.HasJob(static_cast<unsigned>(job)))
        m_source.RemoveWithConfirmation(static_cast<unsigned>(job), true, ::GetActiveWindow());
    RefreshNow();
    return 0;
}

void CDlgTorrents::SetSeedingOption(HWND sender, int option)
{
    const long long job = JobOfCommand(sender);
    if (job < 0)
        return;
    TTorrentRowFacts facts;
    if (m_source.GetRowFacts(static_cast<unsigned>(job), facts)) {
        TorrentState state = facts.state;
        state.seeding_option = option;
        m_source.SetState(static_cast<unsigned>(job), state);
    }
    RefreshNow();
}

LRESULT CDlgTorrents::OnShareAlwaysCommand(WORD, WORD, HWND sender, BOOL&)
{
    SetSeedingOption(sender, 0);
    return 0;
}

LRESULT CDlgTorrents::OnShareWhileRatioCommand(WORD, WORD, HWND sender, BOOL&)
{
    SetSeedingOption(sender, 1);
    return 0;
}

LRESULT CDlgTorrents::OnShareForHoursCommand(WORD, WORD, HWND sender, BOOL&)
{
    SetSeedingOption(sender, 2);
    return 0;
}

LRESULT CDlgTorrents::OnRemoveAfterSharingCommand(WORD, WORD, HWND sender, BOOL&)
{
    const long long job = JobOfCommand(sender);
    CTorrentListView::TItem* row = FindRow(job);
    if (!row)
        return 0;
    const int option = row->GetSeedingOption();
    if (option != 1 && option != 2)
        return 0;
    TTorrentRowFacts facts;
    if (m_source.GetRowFacts(static_cast<unsigned>(job), facts)) {
        TorrentState state = facts.state;
        // The box shows the stored value; a click on the box toggled it.
        state.remove_when_done = !state.remove_when_done;
        m_source.SetState(static_cast<unsigned>(job), state);
    }
    RefreshNow();
    return 0;
}

LRESULT CDlgTorrents::OnHoursCommand(WORD, WORD, HWND sender, BOOL&)
{
    const long long job = JobOfCommand(sender);
    CTorrentListView::TItem* row = FindRow(job);
    if (!row)
        return 0;
    unsigned hours = 0;
    TTorrentRowFacts facts;
    if (row->GetHours(hours) && m_source.GetRowFacts(static_cast<unsigned>(job), facts)) {
        TorrentState state = facts.state;
        state.time = static_cast<int64_t>(hours) * 3600;
        m_source.SetState(static_cast<unsigned>(job), state);
    }
    RefreshNow();
    return 0;
}

void CDlgTorrents::ApplyChosenRatio(unsigned jobId, const wchar_t* text)
{
    if (!text)
        return;
    TTorrentRowFacts facts;
    if (!m_source.GetRowFacts(jobId, facts))
        return;
    TorrentState state = facts.state;
    state.ratio = static_cast<float>(std::wcstod(text, nullptr));
    m_source.SetState(jobId, state);
    RefreshNow();
}

LRESULT CDlgTorrents::OnRatioCommand(WORD, WORD, HWND sender, BOOL&)
{
    m_contextJobId = -1;
    if (!sender)
        return 0;
    const long long job = JobOfCommand(sender);
    if (job < 0 || !m_source.HasJob(static_cast<unsigned>(job)))
        return 0;
    HMENU menus = ::LoadMenuW(platform::AppModule().GetResourceInstance(), MAKEINTRESOURCEW(IDR_POPUP_MENUS));
    if (!menus)
        return 0;
    HMENU popup = ::GetSubMenu(menus, 8);
    if (popup) {
        ::SetForegroundWindow(m_host.m_hWnd);
        POINT point{};
        ::GetCursorPos(&point);
        if (!::MonitorFromPoint(point, MONITOR_DEFAULTTONULL)) {
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            if (::GetMonitorInfoW(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info))
                point.x = std::clamp(point.x, info.rcMonitor.left, info.rcMonitor.right);
        }
        // The menu's modal loop runs the refresh: only the job id survives it.
        const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
            popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, point.x, point.y, 0, m_host.m_hWnd, nullptr));
        wchar_t text[260] = {};
        if (chosen != 0 && ::GetMenuStringW(popup, chosen, text, 259, MF_BYCOMMAND) > 0)
            ApplyChosenRatio(static_cast<unsigned>(job), text);
    }
    ::DestroyMenu(menus);
    return 0;
}

LRESULT CDlgTorrents::OnVKeyToItem(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    if (LOWORD(wParam) == VK_DELETE) {
        BOOL ignored = TRUE;
        HWND sender = reinterpret_cast<HWND>(lParam); // a widget id, as for the row commands
        if (::GetKeyState(VK_SHIFT) < 0)
            OnRemoveWithFilesCommand(0, ID_ROW_REMOVE_WITH_FILES, sender, ignored);
        else
            OnRemoveCommand(0, ID_ROW_REMOVE, sender, ignored);
    }
    return -2;
}

// ---- menus ---------------------------------------------------------------

LRESULT CDlgTorrents::OnInitMenuPopup(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    HMENU popup = reinterpret_cast<HMENU>(wParam);
    HMENU bar = ::GetMenu(m_hWnd);
    if (bar && popup == ::GetSubMenu(bar, 1))
        m_languageMenu.Rebuild(popup, 0, TranslateString(IDS_LANGUAGE_MENU));
    // No add-peer dialog here yet; the report window neither.
    ::EnableMenuItem(popup, ID_ROW_ADD_PEER, MF_BYCOMMAND | MF_GRAYED);
    ::EnableMenuItem(popup, ID_ROW_VIEW_LOG, MF_BYCOMMAND | MF_GRAYED);
    if (HIWORD(lParam))
        m_contextJobId = -1;
    TTorrentRowFacts facts;
    int upload = -1, download = -1;
    const unsigned job = static_cast<unsigned>(m_contextJobId);
    if (m_contextJobId >= 0 && m_source.GetRowFacts(job, facts) && m_source.GetTorrentLimits(job, upload, download)) {
        ::EnableMenuItem(popup, ID_ROW_PAUSE, MF_BYCOMMAND | (facts.paused ? MF_GRAYED : MF_ENABLED));
        ::EnableMenuItem(popup, ID_ROW_RESUME, MF_BYCOMMAND | (facts.paused ? MF_ENABLED : MF_GRAYED));
        if (facts.finished && ::GetMenuState(popup, ID_ROW_RESUME, MF_BYCOMMAND) != static_cast<UINT>(-1))
            ::EnableMenuItem(popup, 4, MF_BYPOSITION | MF_GRAYED);
        ::CheckMenuItem(popup, CommandFromSpeedLimit(upload, false), MF_BYCOMMAND | MF_CHECKED);
        ::CheckMenuItem(popup, CommandFromSpeedLimit(download, true), MF_BYCOMMAND | MF_CHECKED);
    }
    return 0;
}

LRESULT CDlgTorrents::OnLanguageCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    std::wstring code;
    if (!m_languageMenu.FindCode(LOWORD(wParam), code)) {
        handled = FALSE;
        return 0;
    }
    CLanguageManager* manager = GetLanguageManager();
    if (manager->SelectLanguage(code)) {
        manager->BroadcastLanguageChanged();
        GetSettings()->SetString(L"View", L"Language", manager->GetCurrentCode());
    }
    return 0;
}

// ---- menu bar ------------------------------------------------------------

LRESULT CDlgTorrents::OnAddDownloadCommand(WORD, WORD, HWND, BOOL&)
{
    CCenteredFileDialogImpl dialog(true, L"torrent", L"",
                                   OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING,
                                   TranslateString(IDS_TORRENT_FILE_FILTER), ::GetActiveWindow());
    if (dialog.DoModal(::GetActiveWindow()) == IDOK)
        m_source.PlaceTorrentFile(dialog.GetPathName(), m_hWnd);
    return 0;
}

LRESULT CDlgTorrents::OnAddFromWebCommand(WORD, WORD, HWND, BOOL&)
{
    m_source.AddUrl(std::wstring()); // the clipboard's address, if any
    return 0;
}

LRESULT CDlgTorrents::OnManagerCommand(WORD, WORD id, HWND, BOOL&)
{
    m_source.PostManagerCommand(id);
    return 0;
}

LRESULT CDlgTorrents::OnStatisticsCommand(WORD, WORD, HWND, BOOL&)
{
    ShowMessageBox(m_hWnd, m_source.GetStatisticsText(), MB_ICONINFORMATION);
    return 0;
}

// ---- row menus -------------------------------------------------------------

namespace {

// Shows popup `position` of menu 133; its command arrives as WM_COMMAND.
void ShowRowPopup(HWND owner, int position, POINT screenPoint)
{
    HMENU menu = ::LoadMenuW(platform::AppModule().GetResourceInstance(), MAKEINTRESOURCEW(IDR_POPUP_MENUS));
    if (!menu)
        return;
    HMENU popup = ::GetSubMenu(menu, position);
    if (popup) {
        if (position == CDlgTorrents::kRowMenuPopup) {
            const std::pair<int, UINT> titles[] = {{4, IDS_ROW_LIMIT_DOWNLOAD}, {5, IDS_ROW_LIMIT_UPLOAD}};
            for (const auto& [at, id] : titles) {
                std::wstring text = TranslateString(id);
                MENUITEMINFOW item{};
                item.cbSize = sizeof(item);
                item.fMask = MIIM_STRING;
                item.dwTypeData = text.data();
                if (!text.empty() && ::GetSubMenu(popup, at))
                    ::SetMenuItemInfoW(popup, at, TRUE, &item);
            }
        }
        TrackPopupMenuOnMonitor(owner, popup, &screenPoint);
    }
    ::DestroyMenu(menu);
}

} // namespace

LRESULT CDlgTorrents::OnRemoveMenuCommand(WORD, WORD, HWND sender, BOOL&)
{
    const long long job = JobOfWidget(sender);
    if (job < 0)
        return 0;
    m_contextJobId = job;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ShowRowPopup(m_hWnd, kRemoveMenuPopup, cursor);
    return 0;
}

LRESULT CDlgTorrents::OnContextMenu(UINT, WPARAM window, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    if (reinterpret_cast<HWND>(window) != m_host.m_hWnd)
        return 0;
    const POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    POINT point = screen;
    ::ScreenToClient(m_host.m_hWnd, &point);
    CTorrentListView::TItem* row = RowAtHostPoint(point);
    if (!row)
        return 0; // the platform's default handling
    handled = TRUE;
    m_contextJobId = row->GetJobId();
    ShowRowPopup(m_hWnd, kRowMenuPopup, screen);
    return 0;
}

LRESULT CDlgTorrents::OnTorrentLimitCommand(WORD, WORD id, HWND, BOOL&)
{
    const long long job = JobOfCommand(nullptr);
    if (job < 0 || !m_source.HasJob(static_cast<unsigned>(job)))
        return 0;
    const SpeedLimitChoice choice = SpeedLimitFromCommand(id);
    m_source.SetTorrentLimit(static_cast<unsigned>(job), choice.download, choice.limit);
    RefreshNow();
    return 0;
}

// ---- tooltip -------------------------------------------------------------

long long CDlgTorrents::JobIdAtHostPoint(POINT point)
{
    CTorrentListView::TItem* row = RowAtHostPoint(point);
    if (!row || !m_source.HasJob(row->GetJobId()))
        return -1;
    return row->GetJobId();
}

void CDlgTorrents::UpdateTooltip(POINT clientPoint)
{
    if (!m_tooltip)
        return;
    if (!ReadOption(L"DisplayTechInfo")) {
        ::SendMessageW(m_tooltip, TTM_ACTIVATE, FALSE, 0);
        return;
    }
    POINT p = clientPoint;
    ::MapWindowPoints(m_hWnd, m_host.m_hWnd, &p, 1);
    const long long id = JobIdAtHostPoint(p);
    if (id == m_tooltipJobId) {
        RelayMouseMove(p, id >= 0);
        return;
    }
    m_tooltipJobId = id;
    if (id < 0) {
        ::SendMessageW(m_tooltip, TTM_ACTIVATE, FALSE, 0);
        RelayMouseMove(p, false);
        return;
    }
    std::wstring title;
    m_techText = TranslateString(IDS_NOT_AVAILABLE);
    std::wstring text;
    if (m_source.GetTechInfo(static_cast<unsigned>(id), title, text))
        m_techText = text;
    else
        title.clear();
    ::SendMessageW(m_tooltip, TTM_SETTITLEW, TTI_INFO, reinterpret_cast<LPARAM>(title.c_str()));
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND;
    info.hwnd = m_hWnd;
    info.uId = reinterpret_cast<UINT_PTR>(m_host.m_hWnd);
    info.lpszText = m_techText.data();
    ::SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    ::SendMessageW(m_tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 10000);
    ::SendMessageW(m_tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, static_cast<WORD>(::GetDoubleClickTime() * 2));
    ::SendMessageW(m_tooltip, TTM_ACTIVATE, TRUE, 0);
    RelayMouseMove(p, true);
}

void CDlgTorrents::RelayMouseMove(POINT hostPoint, bool overRow)
{
    // Off a row the move is relayed as the dialog's, which has no tool: the
    // tip forgets the host, and the next row starts the initial delay again.
    MSG msg{};
    msg.hwnd = overRow ? m_host.m_hWnd : m_hWnd;
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM(hostPoint.x, hostPoint.y);
    msg.time = ::GetMessageTime();
    ::GetCursorPos(&msg.pt);
    ::SendMessageW(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

LRESULT CDlgTorrents::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    UpdateTooltip({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    return 0;
}

// ---- placement and docking -----------------------------------------------

bool CDlgTorrents::LoadWindowRect(RECT* out)
{
    DWORD values[4];
    const wchar_t* names[4] = {L"Left", L"Top", L"Right", L"Bottom"};
    for (int i = 0; i < 4; ++i) {
        if (FAILED(GetSettings()->GetDword(L"View", names[i], &values[i])))
            return false;
    }
    if (out)
        *out = {static_cast<LONG>(values[0]), static_cast<LONG>(values[1]), static_cast<LONG>(values[2]),
                static_cast<LONG>(values[3])};
    return true;
}

bool CDlgTorrents::SaveWindowRect(const RECT* rect)
{
    if (!rect)
        return false;
    const LONG values[4] = {rect->left, rect->top, rect->right, rect->bottom};
    const wchar_t* names[4] = {L"Left", L"Top", L"Right", L"Bottom"};
    for (int i = 0; i < 4; ++i) {
        if (FAILED(GetSettings()->SetDword(L"View", names[i], static_cast<DWORD>(values[i]))))
            return false;
    }
    return true;
}

LRESULT CDlgTorrents::OnSizing(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!rect || wParam < WMSZ_LEFT || wParam > WMSZ_BOTTOMRIGHT)
        return 0;
    m_sizing = true;
    *rect = SnapSizingRect(*rect, static_cast<int>(wParam), WorkAreaNearest(*rect));
    return 0;
}

LRESULT CDlgTorrents::OnMoving(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    m_sizing = false;
    return 0;
}

LRESULT CDlgTorrents::OnWindowPosChanging(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    if (m_sizing || !pos || (pos->flags & SWP_NOMOVE))
        return 0;
    RECT window;
    GetWindowRect(&window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    POINT point{pos->x, pos->y};
    HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !::GetMonitorInfoW(monitor, &info))
        return 0;
    const POINT snapped = SnapWindowPosition(point, width, height, info.rcWork);
    pos->x = snapped.x;
    pos->y = snapped.y;
    return 0;
}

LRESULT CDlgTorrents::OnExitSizeMove(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (::GetWindowPlacement(m_hWnd, &placement) && SaveWindowRect(&placement.rcNormalPosition) && m_onPlacementSaved)
        m_onPlacementSaved();
    return 0;
}

// ---- drag and drop -------------------------------------------------------

bool CDlgTorrents::HasDroppableText(IDataObject* data)
{
    std::list<std::wstring> urls;
    return SUCCEEDED(GetDroppedUrls(data, urls)) && !urls.empty();
}

HRESULT CDlgTorrents::OnDrop(IDataObject* data, DWORD* effect)
{
    *effect = DROPEFFECT_COPY;
    std::list<std::wstring> files;
    GetDroppedFiles(data, files);
    std::list<std::wstring> urls;
    if (FAILED(GetDroppedUrls(data, urls)))
        urls.clear();
    if (files.empty() && urls.empty())
        return S_OK;
    // Placing may ask or warn, the address opens a dialog: both after the
    // drag source's loop has its answer, not while it waits in Drop.
    m_droppedFiles.splice(m_droppedFiles.end(), files);
    m_droppedUrls.splice(m_droppedUrls.end(), urls);
    PostMessageW(kDroppedMessage);
    return S_OK;
}

LRESULT CDlgTorrents::OnDropped(UINT, WPARAM, LPARAM, BOOL&)
{
    std::list<std::wstring> files, urls;
    files.swap(m_droppedFiles);
    urls.swap(m_droppedUrls);
    for (const std::wstring& file : files)
        m_source.PlaceTorrentFile(file, m_hWnd);
    for (const std::wstring& url : urls)
        m_source.AddUrl(url);
    return 0;
}

LRESULT CDlgTorrents::OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    std::list<std::wstring> files;
    GetDroppedFiles(drop, files);
    // The receiver of WM_DROPFILES frees the block (the host only forwards it).
    if (drop)
        ::DragFinish(drop);
    for (const std::wstring& file : files)
        m_source.PlaceTorrentFile(file, m_hWnd);
    return 0;
}

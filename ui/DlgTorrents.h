#pragma once
// The main torrents window (dialog 201, menu 128): filter box, "Clear
// filter" button, the widget host with the torrent list, the status bar and
// the technical tooltip. Modeless; refreshes its rows from the job source
// every second and right after every row command. It owns its rows.
// User-interface thread only. The job manager reaches it through
// MainWindowEntry.h.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <windows.h>
#include <commctrl.h>

#include "platform/DialogImpl.h"
#include "platform/DialogResize.h"
#include "platform/DropTargetImpl.h"
#include "platform/MessageLoop.h"
#include "platform/WindowIcons.h"
#include "resources/resource.h"
#include "toolkit/qbxUiWindowsHoster.h"
#include "core/LanguageMenu.h"
#include "ui/LocalizedDialog.h"
#include "ui/LowDiskSpace.h"
#include "ui/MainBannerCtrl.h"
#include "ui/MultiMonitorSystemWindow.h"
#include "engine/TorrentJobSource.h"
#include "ui/TorrentListView.h"

class CDlgTorrents : public CLocalizedDialog<CMultiMonitorSystemWindow, CDlgTorrents, platform::CDialogImpl<CDlgTorrents>>,
                     public platform::CMessageFilter,
                     public platform::CDropTargetImpl<CDlgTorrents>,
                     public platform::CDialogResize<CDlgTorrents> {
    using TLocalized = CLocalizedDialog<CMultiMonitorSystemWindow, CDlgTorrents, platform::CDialogImpl<CDlgTorrents>>;

public:
    enum { IDD = IDD_TORRENTS };
    static constexpr UINT_PTR kRefreshTimer = 2008;
    static constexpr UINT kRefreshPeriodMs = 1000;
    static constexpr int kStatusBarHeight = 24;
    static constexpr int kMinClientHeight = 207;
    static constexpr COLORREF kBarColour = RGB(186, 186, 186);
    // Posted by a drop to itself: the dropped files and addresses are handled then.
    static constexpr UINT kDroppedMessage = WM_APP + 1;
    // Posted by a refresh that left rows to create: the next slice of them.
    static constexpr UINT kNextSliceMessage = WM_APP + 2;
    // Posted by a window created in steps: its next step.
    static constexpr UINT kOpenStepMessage = WM_APP + 3;
    // A refresh creates at least `rows` new rows, then more until it has
    // taken `milliseconds`; the rest follow in slices of the same size.
    // The same holds for changed rows off the screen it fills.
    struct TRowSlice {
        int rows = 100;
        double milliseconds = 25.0;
    };

    // The source must outlive the window.
    explicit CDlgTorrents(ITorrentJobSource& source);
    ~CDlgTorrents() override;

    // Hidden until shown; owner is the job manager's window (may be null).
    HWND Create(HWND owner);
    // The same, its opening split over posted messages so that none takes
    // long with thousands of jobs: created hidden without its status bar and
    // tooltip; they come with the next message; then the first rows (a
    // slice's count, no more), and `show` is called; then it is painted and
    // its status bar filled. The other rows follow in slices.
    HWND CreateInSteps(HWND owner, std::function<void()> show);

    void UpdateStatusBar();
    void SelectJob(unsigned id);
    void ShowClearFilterButton(bool show, const RECT* textRect);
    void Localize();
    void RefreshNow();
    // The rows the filter text keeps, shown at once (and timed like a refresh).
    void FilterNow(const wchar_t* text);
    void Refresh();
    void SyncItems(const std::vector<unsigned>& order);
    // The rows left behind by the last walk, a slice of them at a time; false
    // (nothing done) when the rows moved since, so that the list is walked.
    bool UpdateRowsBehind();
    // After the rows: whether all are filled, the running rows' save paths.
    void FinishSync(uint64_t listVersion);
    void SetRowSlice(const TRowSlice& slice) { m_rowSlice = slice; }
    // Whether every job of the source has its row; when not, the missing
    // ones are created soon, and the handler below is called once they are.
    bool ShowsEveryJob();
    void SetEveryJobShownHandler(std::function<void()> handler) { m_onEveryJobShown = std::move(handler); }
    void UpdateItem(int index, unsigned id);
    // `version`: the source's row version, read beforehand.
    void UpdateItem(int index, unsigned id, uint64_t version);
    // A row off the screen: changed facts beyond the refresh's slice wait
    // for the next refresh, unless its disk may be low. True when it waits.
    bool UpdateItemOffScreen(int index, unsigned id, uint64_t version);
    // The row's seeding controls from the job's state.
    void UpdateItemState(CTorrentListView::TItem* row, const TorrentState& state);
    // The disk check of one row; a failing free-space query skips it (logged
    // once while it fails), so the rows after it still update.
    TLowDiskSpace CheckRowDiskSpace(bool paused, bool finished, const std::wstring& savePath);
    BOOL PreTranslateMessage(MSG* msg) override;

    // What happens on IDCANCEL (default: the window destroys itself), after
    // the last message (the owner may delete the object there) and after the
    // placement was saved.
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }
    void SetFinalHandler(std::function<void()> handler) { m_onFinal = std::move(handler); }
    void SetPlacementSavedHandler(std::function<void()> handler) { m_onPlacementSaved = std::move(handler); }
    void SetFreeSpaceFunction(FreeSpaceFunction function) { m_freeSpace = std::move(function); }
    const CMainBannerCtrl& GetBanner() const { return m_banner; }

    CTorrentListView& GetListView() { return m_listView; }
    qbxUiWindowsHoster& GetHost() { return m_host; }
    HWND GetStatusBar() const { return m_statusBar; }
    HWND GetTooltip() const { return m_tooltip; }
    long long GetTooltipJobId() const { return m_tooltipJobId; }
    const std::wstring& GetTechText() const { return m_techText; }
    // The job of the row a menu was opened for, or -1: a job id, never a row,
    // since the row may go while the menu's modal loop refreshes.
    long long GetContextJobId() const { return m_contextJobId; }
    void SetContextJobId(long long id) { m_contextJobId = id; }
    const CLanguageMenu& GetLanguageMenu() const { return m_languageMenu; }
    // The job id of the visible row under a point of the host's client area; -1 when none.
    long long JobIdAtHostPoint(POINT point);
    // The visible row under a point of the host's client area; null when none.
    CTorrentListView::TItem* RowAtHostPoint(POINT point);

    // The expanded row's value lines for a job's facts, and with the longest
    // values they take (the columns are laid out for those).
    static CTorrentListView::TDetailTexts DetailTexts(const TTorrentRowFacts& facts);
    // Line `line` of DetailTexts alone.
    static std::wstring DetailText(int line, const TTorrentRowFacts& facts);
    // The row's texts from its facts: only those whose values changed since
    // the ones it shows are made again.
    static void SetRowTexts(CTorrentListView::TItem* row, const TTorrentRowFacts& facts);
    static CTorrentListView::TDetailTexts LongestDetailTexts();

    static bool LoadWindowRect(RECT* out);
    static bool SaveWindowRect(const RECT* rect);
    static const platform::DlgResizeEntry* GetDlgResizeMap(size_t& count);

    BEGIN_MSG_MAP(CDlgTorrents)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_VKEYTOITEM, OnVKeyToItem)
        MESSAGE_HANDLER(WM_INITMENUPOPUP, OnInitMenuPopup)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
        COMMAND_ID_HANDLER(IDOK, OnOK)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_ID_HANDLER(IDC_MAIN_FILTER, OnFilterChanged)
        COMMAND_ID_HANDLER(IDC_MAIN_CLEAR_FILTER, OnClearFilter)
        COMMAND_ID_HANDLER(ID_ROW_PAUSE, OnPauseCommand)
        COMMAND_ID_HANDLER(ID_ROW_RESUME, OnResumeCommand)
        COMMAND_ID_HANDLER(ID_ROW_OPEN_FOLDER, OnOpenFolderCommand)
        COMMAND_ID_HANDLER(ID_ROW_REMOVE, OnRemoveCommand)
        COMMAND_ID_HANDLER(ID_ROW_REMOVE_WITH_FILES, OnRemoveWithFilesCommand)
        COMMAND_ID_HANDLER(ID_ROW_SHARE_ALWAYS, OnShareAlwaysCommand)
        COMMAND_ID_HANDLER(ID_ROW_SHARE_WHILE_RATIO, OnShareWhileRatioCommand)
        COMMAND_ID_HANDLER(ID_ROW_SHARE_FOR_HOURS, OnShareForHoursCommand)
        COMMAND_ID_HANDLER(ID_ROW_REMOVE_AFTER_SHARING, OnRemoveAfterSharingCommand)
        COMMAND_ID_HANDLER(ID_ROW_HOURS, OnHoursCommand)
        COMMAND_ID_HANDLER(ID_ROW_RATIO, OnRatioCommand)
        COMMAND_ID_HANDLER(ID_FILE_ADD_DOWNLOAD, OnAddDownloadCommand)
        COMMAND_ID_HANDLER(ID_FILE_ADD_FROM_WEB, OnAddFromWebCommand)
        COMMAND_ID_HANDLER(ID_FILE_EXIT, OnManagerCommand)
        COMMAND_ID_HANDLER(ID_FILE_CREATE_TORRENT, OnManagerCommand)
        COMMAND_ID_HANDLER(ID_DEFAULT_LANGUAGE, OnManagerCommand)
        COMMAND_ID_HANDLER(ID_HELP_STATISTICS, OnStatisticsCommand)
        COMMAND_ID_HANDLER(ID_HELP_ABOUT, OnManagerCommand)
        COMMAND_ID_HANDLER(ID_TOOLS_OPTIONS, OnManagerCommand)
        COMMAND_ID_HANDLER(ID_HELP_CHECK_UPDATES, OnManagerCommand)
        COMMAND_ID_HANDLER(ID_DOWNLOAD_TRANSLATIONS, OnManagerCommand)
        COMMAND_ID_HANDLER(ID_HELP_ON_WEB, OnWebLinkCommand)
        COMMAND_ID_HANDLER(ID_HELP_TERMS, OnWebLinkCommand)
        COMMAND_ID_HANDLER(ID_TOOLS_WEB_SITE, OnWebLinkCommand)
        COMMAND_ID_HANDLER(ID_STATUS_PORT_TEST, OnWebLinkCommand)
        COMMAND_ID_HANDLER(ID_TOOLS_SHOW_LOG, OnShowLogCommand)
        COMMAND_ID_HANDLER(ID_ROW_ADD_PEER, OnAddPeerCommand)
        COMMAND_ID_HANDLER(ID_ROW_VIEW_LOG, OnViewLogCommand)
        COMMAND_ID_HANDLER(ID_ROW_OPEN_TORRENT_WINDOW, OnOpenTorrentWindowCommand)
        NOTIFY_HANDLER(IDC_MAIN_STATUS_BAR, NM_RCLICK, OnStatusBarRightClick)
        COMMAND_ID_HANDLER(ID_ROW_REMOVE_MENU, OnRemoveMenuCommand)
        COMMAND_RANGE_HANDLER(ID_UPLOAD_LIMIT_UNLIMITED, ID_UPLOAD_LIMIT_2000, OnTorrentLimitCommand)
        COMMAND_RANGE_HANDLER(ID_DOWNLOAD_LIMIT_UNLIMITED, ID_DOWNLOAD_LIMIT_2000, OnTorrentLimitCommand)
        MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenu)
        MESSAGE_HANDLER(WM_COMMAND, OnLanguageCommand)
        MESSAGE_HANDLER(WM_SIZING, OnSizing)
        MESSAGE_HANDLER(WM_MOVING, OnMoving)
        MESSAGE_HANDLER(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
        MESSAGE_HANDLER(WM_EXITSIZEMOVE, OnExitSizeMove)
        CHAIN_MSG_MAP(TLocalized)
        MESSAGE_HANDLER(WM_DROPFILES, OnDropFiles)
        MESSAGE_HANDLER(kDroppedMessage, OnDropped)
        MESSAGE_HANDLER(kNextSliceMessage, OnNextSlice)
        MESSAGE_HANDLER(kOpenStepMessage, OnOpenStep)
        CHAIN_MSG_MAP(platform::CDialogResize<CDlgTorrents>)
    END_MSG_MAP()

    // The row commands, also for the menus: lParam is the posting widget's id
    // (qbxUiWindow::GetWidgetId) or 0 for the context job.
    LRESULT OnPauseCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnResumeCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnOpenFolderCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnRemoveCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnRemoveWithFilesCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnShareAlwaysCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnShareWhileRatioCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnShareForHoursCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnRemoveAfterSharingCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnHoursCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnRatioCommand(WORD, WORD, HWND sender, BOOL&);
    // The menu bar's commands.
    LRESULT OnAddDownloadCommand(WORD, WORD, HWND, BOOL&);
    LRESULT OnAddFromWebCommand(WORD, WORD, HWND, BOOL&);
    LRESULT OnManagerCommand(WORD, WORD id, HWND, BOOL&);
    LRESULT OnStatisticsCommand(WORD, WORD, HWND, BOOL&);
    // The maker's web site (compiled-in addresses): home page, terms, the
    // site and the port test.
    LRESULT OnWebLinkCommand(WORD, WORD id, HWND, BOOL&);
    LRESULT OnShowLogCommand(WORD, WORD, HWND, BOOL&);
    // Row commands of the context menu: add a peer, the job's report
    // window, the job shown (1064).
    LRESULT OnAddPeerCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnViewLogCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnOpenTorrentWindowCommand(WORD, WORD, HWND sender, BOOL&);
    // The status bar's menu, over its port part only.
    LRESULT OnStatusBarRightClick(int, LPNMHDR header, BOOL&);
    // The address a web command opens ("" for none); the port test's carries
    // the listen port.
    std::wstring WebLinkAddress(UINT id);
    // The row menus: the remove button's menu, the context menu, their limits.
    LRESULT OnRemoveMenuCommand(WORD, WORD, HWND sender, BOOL&);
    LRESULT OnTorrentLimitCommand(WORD, WORD id, HWND, BOOL&);
    LRESULT OnContextMenu(UINT, WPARAM window, LPARAM lParam, BOOL& handled);
    // Popup positions of menu 133.
    static constexpr int kRowMenuPopup = 2;
    static constexpr int kRemoveMenuPopup = 7;
    static constexpr int kStatusBarPopup = 6;

    // How web addresses and the add-peer dialog are shown (tests replace
    // them): the opener takes the address, the dialog fills the peer and
    // answers IDOK or IDCANCEL.
    void SetWebOpener(std::function<void(const std::wstring&)> opener) { m_openWeb = std::move(opener); }
    void SetAddPeerDialog(std::function<INT_PTR(HWND owner, uint32_t& address, uint16_t& port)> dialog)
    {
        m_addPeerDialog = std::move(dialog);
    }

    // The drop target's part (registered for the host window): dropped files
    // go to PlaceTorrentFile, dropped web addresses to AddUrl.
    bool HasDroppableText(IDataObject* data);
    HRESULT OnDrop(IDataObject* data, DWORD* effect);

    // The ratio chosen from the share-ratio menu, applied to the job if it is
    // still there (tests call it without the menu).
    void ApplyChosenRatio(unsigned jobId, const wchar_t* text);

private:
    // A boolean of "Options"; false when missing.
    static bool ReadOption(const wchar_t* name);
    // A row command: act on its job while the source still has it, then refresh.
    void ActOnCommandJob(HWND sender, const std::function<void(unsigned)>& act);

    void OnFinalMessage(HWND window) override;

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnTimer(UINT, WPARAM id, LPARAM, BOOL&);
    LRESULT OnVKeyToItem(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnInitMenuPopup(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnFilterChanged(WORD code, WORD, HWND, BOOL& handled);
    LRESULT OnClearFilter(WORD, WORD, HWND, BOOL&);
    LRESULT OnLanguageCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled);
    LRESULT OnSizing(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnMoving(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnWindowPosChanging(UINT, WPARAM, LPARAM lParam, BOOL& handled);
    LRESULT OnExitSizeMove(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL&);
    LRESULT OnDropped(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNextSlice(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOpenStep(UINT, WPARAM, LPARAM, BOOL&);
    void CreateStatusBarAndTooltip();

    void RestorePlacement();
    void UpdateStatusBarParts();
    // What a status bar part needs for text, borders and margins included.
    int StatusTextWidth(const std::wstring& text) const;
    void LocalizeList();
    void LocalizeMenuBar();
    void ApplyMenuColors();
    void UpdateTooltip(POINT clientPoint);
    void RelayMouseMove(POINT hostPoint, bool overRow);
    bool IsDhtShown() const;
    // The job of a command: the posting widget's row's, or the context job
    // (taken) for 0; -1 when the widget or its row is gone.
    long long JobOfCommand(HWND sender);
    // The job of the row of a live widget of the list; -1 for 0 or a stale id.
    long long JobOfWidget(HWND sender);
    // The row showing a job, looked up afresh; null when it is gone.
    CTorrentListView::TItem* FindRow(long long jobId);
    void SetSeedingOption(HWND sender, int option);
    void RemoveRow(CTorrentListView::TItem* row);

    ITorrentJobSource& m_source;
    bool m_sizing = false;
    CMainBannerCtrl m_banner;
    qbxUiWindowsHoster m_host;
    CTorrentListView m_listView;
    std::vector<std::unique_ptr<CTorrentListView::TItem>> m_rows;
    long long m_contextJobId = -1;
    HWND m_statusBar = nullptr;
    // What the status bar shows now: the once-a-second update sends only a
    // change (each part's text, or the parts after a move or size).
    RECT m_statusPartsWindow{};
    bool m_statusPartsDht = false;
    int m_statusTextWidths[2] = {0, 0}; // the port's and the DHT part's texts, measured
    bool m_statusPartsSet = false;
    std::wstring m_statusTexts[3];
    bool m_statusTextsSet = false;
    HWND m_tooltip = nullptr;
    platform::CWindowIcons m_icons; // the window does not own the icons it is given
    std::wstring m_techText;
    std::list<std::wstring> m_droppedFiles; // until kDroppedMessage arrives
    std::list<std::wstring> m_droppedUrls;
    CLanguageMenu m_languageMenu;
    long long m_tooltipJobId = -1;
    SIZE m_minTrack{};
    FreeSpaceFunction m_freeSpace = QueryFreeSpace;
    // The source's list version the rows were last filled from (0: none),
    // and the save paths whose disks are checked each refresh.
    uint64_t m_syncedListVersion = 0;
    std::set<std::wstring> m_runningSavePaths; // of the rows running unfinished
    // Jobs without a row are left for the next slice (posted once).
    TRowSlice m_rowSlice;
    bool m_rowsToCreate = false;
    bool m_nextSlicePosted = false;
    bool m_slicing = false; // in the next slice's refresh
    std::function<void()> m_onEveryJobShown;
    // The next step of an opening in steps (0: none or done), and the call that shows it.
    int m_openStep = 0;
    std::function<void()> m_onShow;
    // One free-space query per volume and refresh, not per row.
    std::map<std::wstring, uint64_t> m_freeSpaceThisRefresh;
    std::map<std::wstring, TLowDiskSpace> m_diskThisRefresh; // by save path, running rows
    // Off-screen rows whose new facts wait, in list order, and the list
    // version of the walk that left them: while it holds, the next refreshes
    // visit only these.
    struct TRowBehind {
        int index;
        unsigned id;
    };
    std::vector<TRowBehind> m_rowsBehind;
    uint64_t m_walkedListVersion = 0;
    bool m_rowsUnwalked = false; // a slice's refresh only created rows
    int m_offScreenReads = 0;
    double m_offScreenStart = 0;
    int m_rowsRead = 0;            // this refresh's, for its trace line
    // The row being read, kept from row to row: when thousands change at
    // once their texts reuse the last row's buffers.
    TTorrentRowFacts m_factsRead;
    FreeSpaceFunction m_freeSpaceOncePerRefresh;
    std::set<std::wstring> m_freeSpaceFailures; // save paths whose query fails
    std::function<void()> m_onClose;
    std::function<void()> m_onFinal;
    std::function<void()> m_onPlacementSaved;
    std::function<void(const std::wstring&)> m_openWeb;
    std::function<INT_PTR(HWND, uint32_t&, uint16_t&)> m_addPeerDialog;
};

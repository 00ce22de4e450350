// The main window: its menu bar and the row menus.
#include "ui/DlgTorrents.h"

#include <commctrl.h>
#include <cwchar>
#include <shellapi.h>

#include "core/LanguageManager.h"
#include "core/MakerAddresses.h"
#include "core/PlaceholderFormat.h"
#include "core/PopupMenu.h"
#include "core/RegistrySettings.h"
#include "engine/SpeedLimitCommand.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "ui/CenteredFileDialog.h"
#include "ui/DlgAddPeer.h"
#include "ui/LogViewDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/TorrentListViewItem.h"

// Prepares menus just before they open and carries out the commands chosen in them. A row menu
// starts with the job id being put in m_contextJobId; the popup is then loaded and tracked,
// OnInitMenuPopup sets its items from that job's facts, and the chosen command arrives later as
// WM_COMMAND. The handlers of torrent commands get the id back through JobOfCommand and ask HasJob
// before they act, because the job can go while a menu or dialog is open. The work itself is
// mostly handed to m_source.
LRESULT CDlgTorrents::OnInitMenuPopup(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    HMENU popup = reinterpret_cast<HMENU>(wParam);
    HMENU bar = ::GetMenu(m_hWnd);
    // Compared by handle, so this part runs for the second popup of the menu bar and not for row
    // menus or submenus.
    if (bar && popup == ::GetSubMenu(bar, 1)) {
        // GetMenuState gives -1 for an item that is not there. Without that test each opening of
        // the menu would append another separator and log item.
        if (ReadOption(L"StoreLog") && ::GetMenuState(popup, ID_TOOLS_SHOW_LOG, MF_BYCOMMAND) == static_cast<UINT>(-1)) {
            ::AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(popup, MF_STRING, ID_TOOLS_SHOW_LOG, L"Show Log"); // not translated
        }
        if (m_languageMenu.Rebuild(popup, 0, TranslateString(IDS_LANGUAGE_MENU)))
            AppendDownloadTranslationsItem(m_languageMenu.GetPopup());
    }
    // Enabled below for a torrent that can take a peer.
    ::EnableMenuItem(popup, ID_ROW_ADD_PEER, MF_BYCOMMAND | MF_GRAYED);
    // The high word is set when the window's system menu opens, which belongs to no row, so the
    // remembered job is dropped.
    if (HIWORD(lParam))
        m_contextJobId = -1;
    TTorrentRowFacts facts;
    int upload = -1, download = -1;
    const unsigned job = static_cast<unsigned>(m_contextJobId);
    // The sign is tested first: with no job, -1 has already become 4294967295 in the cast above
    // and must not reach the source.
    if (m_contextJobId >= 0 && m_source.GetRowFacts(job, facts) && m_source.GetTorrentLimits(job, upload, download)) {
        if (::GetMenuState(popup, ID_ROW_OPEN_TORRENT_WINDOW, MF_BYCOMMAND) != static_cast<UINT>(-1))
            ::SetMenuDefaultItem(popup, ID_ROW_OPEN_TORRENT_WINDOW, FALSE);
        ::EnableMenuItem(popup, ID_ROW_PAUSE, MF_BYCOMMAND | (facts.paused ? MF_GRAYED : MF_ENABLED));
        ::EnableMenuItem(popup, ID_ROW_RESUME, MF_BYCOMMAND | (facts.paused ? MF_ENABLED : MF_GRAYED));
        // The download limit submenu has no command id, so it is grayed by its position, 4. The
        // search for the resume item makes sure this is the row menu: in an opened limit submenu,
        // position 4 would be one of the choices.
        if (facts.finished && ::GetMenuState(popup, ID_ROW_RESUME, MF_BYCOMMAND) != static_cast<UINT>(-1))
            ::EnableMenuItem(popup, 4, MF_BYPOSITION | MF_GRAYED);
        ::CheckMenuItem(popup, CommandFromSpeedLimit(upload, false), MF_BYCOMMAND | MF_CHECKED);
        ::CheckMenuItem(popup, CommandFromSpeedLimit(download, true), MF_BYCOMMAND | MF_CHECKED);
        // Downloading metadata, downloading, finished or seeding: peers are taken.
        if (facts.libraryState >= 2 && facts.libraryState <= 5)
            ::EnableMenuItem(popup, ID_ROW_ADD_PEER, MF_BYCOMMAND | MF_ENABLED);
    }
    return 0;
}

LRESULT CDlgTorrents::OnLanguageCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    std::wstring code;
    // An id that is no language is left to the other handlers by clearing handled.
    if (!m_languageMenu.FindCode(LOWORD(wParam), code)) {
        handled = FALSE;
        return 0;
    }
    CLanguageManager* manager = GetLanguageManager();
    // The code stored is the one the manager reports after the switch, and nothing is stored when
    // the switch fails.
    if (manager->SelectLanguage(code)) // tells every window
        GetSettings()->SetString(L"View", L"Language", manager->GetCurrentCode());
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

// An empty result means there is nothing to open, and OnWebLinkCommand then does nothing. That
// covers unknown ids and a port test without a session status. With listen port 6881 the port test
// address ends in "port=6881".
std::wstring CDlgTorrents::WebLinkAddress(UINT id)
{
    switch (id) {
    case ID_HELP_ON_WEB:
        return kHomePageAddress;
    case ID_HELP_TERMS:
        return kTermsAddress;
    case ID_TOOLS_WEB_SITE:
        return kWebSiteAddress;
    case ID_STATUS_PORT_TEST: {
        TSessionStatusFacts facts;
        if (!m_source.GetSessionStatus(facts))
            return std::wstring();
        // A number of ours, never outside text, goes into the address.
        return std::wstring(kWebSiteAddress) + L"test_port.php?port=" +
               std::to_wstring(static_cast<unsigned>(facts.listenPort));
    }
    default:
        return std::wstring();
    }
}

LRESULT CDlgTorrents::OnWebLinkCommand(WORD, WORD id, HWND, BOOL&)
{
    const std::wstring address = WebLinkAddress(id);
    if (address.empty())
        return 0;
    // A callback that is set takes the place of the shell, so no browser is started from here.
    if (m_openWeb)
        m_openWeb(address);
    else
        ::ShellExecuteW(m_hWnd, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
}

LRESULT CDlgTorrents::OnShowLogCommand(WORD, WORD, HWND, BOOL&)
{
    ShowLogViewer(m_source.GetLogFilePath());
    return 0;
}

LRESULT CDlgTorrents::OnStatusBarRightClick(int, LPNMHDR header, BOOL&)
{
    const auto* mouse = reinterpret_cast<const NMMOUSE*>(header);
    if (mouse->dwItemSpec != 1)
        return 0; // the rates and the DHT part have no menu
    // The click comes in the status bar's client coordinates, while the menu is placed in screen
    // coordinates.
    POINT point = mouse->pt;
    ::ClientToScreen(m_statusBar, &point);
    HMENU menu = ::LoadMenuW(platform::AppModule().GetResourceInstance(), MAKEINTRESOURCEW(IDR_POPUP_MENUS));
    if (!menu)
        return 0;
    // The popup belongs to the loaded menu, so destroying that menu after tracking frees both.
    if (HMENU popup = ::GetSubMenu(menu, kStatusBarPopup))
        TrackPopupMenuOnMonitor(m_hWnd, popup, &point);
    ::DestroyMenu(menu);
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
        // The two limit submenus get their titles here, by position, as they have no command id to
        // look up. An empty translation, or a position without a submenu, leaves the text from the
        // resource.
        if (position == CDlgTorrents::kRowMenuPopup) {
            const std::pair<int, UINT> titles[] = {{4, IDS_ROW_LIMIT_DOWNLOAD}, {5, IDS_ROW_LIMIT_UPLOAD}};
            for (const auto& [at, id] : titles) {
                std::wstring text = TranslateString(id);
                MENUITEMINFOW item{};
                item.cbSize = sizeof(item);
                item.fMask = MIIM_STRING;
                // The structure wants a writable pointer, and the text must live until
                // SetMenuItemInfoW returns.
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
    // Set before the popup is shown: OnInitMenuPopup reads it while the menu opens, and the
    // command needs it afterwards.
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
    // Screen coordinates are negative on a monitor left of or above the primary one. The cast to
    // short keeps the sign: a low word of 65336 is x = -200.
    const POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    POINT point = screen;
    ::ScreenToClient(m_host.m_hWnd, &point);
    CTorrentListView::TItem* row = RowAtHostPoint(point);
    if (!row)
        return 0; // the platform's default handling
    // Claimed once a row is found, so that clicks beside the rows still get the default handling.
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
    // The command id carries both the direction and the limit; OnInitMenuPopup uses the reverse
    // mapping to check the current choice.
    const SpeedLimitChoice choice = SpeedLimitFromCommand(id);
    m_source.SetTorrentLimit(static_cast<unsigned>(job), choice.download, choice.limit);
    // Shows the new limit at once instead of at the next timer tick.
    RefreshNow();
    return 0;
}

LRESULT CDlgTorrents::OnAddPeerCommand(WORD, WORD, HWND, BOOL&)
{
    const long long job = JobOfCommand(nullptr); // taken and cleared before the dialog
    if (job < 0)
        return 0;
    uint32_t address = 0;
    uint16_t port = 0;
    INT_PTR answer;
    // A callback that is set answers in place of the dialog and fills address and port by
    // reference. Both ways leave the values in the same variables, which are used after IDOK
    // alone.
    if (m_addPeerDialog) {
        answer = m_addPeerDialog(m_hWnd, address, port);
    } else {
        CDlgAddPeer dialog;
        answer = dialog.DoModal(m_hWnd);
        address = dialog.GetPeer().address;
        port = dialog.GetPeer().port;
    }
    // The dialog's loop runs the refresh: the job is looked up again.
    if (answer == IDOK && m_source.HasJob(static_cast<unsigned>(job)))
        m_source.ConnectPeer(static_cast<unsigned>(job), address, port);
    return 0;
}

LRESULT CDlgTorrents::OnViewLogCommand(WORD, WORD, HWND sender, BOOL&)
{
    const long long job = JobOfCommand(sender);
    // The sign test comes before the cast, since a negative id means no job and would turn into a
    // large unsigned one.
    if (job >= 0 && m_source.HasJob(static_cast<unsigned>(job)))
        m_source.ShowReport(static_cast<unsigned>(job));
    return 0;
}

LRESULT CDlgTorrents::OnOpenTorrentWindowCommand(WORD, WORD, HWND sender, BOOL&)
{
    const long long job = JobOfCommand(sender);
    if (job >= 0 && m_source.HasJob(static_cast<unsigned>(job)))
        m_source.PostShowJob(static_cast<unsigned>(job));
    return 0;
}

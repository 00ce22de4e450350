// The job manager: the tray icon, its menu, balloons and tooltip.
#include "engine/JobManager.h"

#include <vector>

#include <libtorrent/session.hpp>

#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/LanguageMenu.h"
#include "core/PlaceholderFormat.h"
#include "core/PopupMenu.h"
#include "engine/SessionState.h"
#include "engine/SpeedLimitCommand.h"
#include "platform/AppModule.h"
#include "platform/Menu.h"
#include "platform/StringConv.h"
#include "resources/resource.h"

// RegisterWindowMessageW gives the same number for this name to every program of the session, so
// the function static registers it once, at the first call.
UINT CJobManager::TaskbarCreatedMessage()
{
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

// Runs the tray popup modally at the cursor and posts the chosen command to the manager's own
// window. While the popup is open its message loop dispatches messages, so OnInitMenuPopup fills
// in states and texts just before each popup shows.
void CJobManager::ShowTrayMenu()
{
    if (ExitBoxIsOpen())
        return;
    POINT cursor;
    ::GetCursorPos(&cursor);
    // Loaded anew for each click, so the inserted popups and changed texts never pile up.
    platform::CMenu menu;
    if (!menu.LoadMenu(platform::AppModule().GetResourceInstance(), IDR_POPUP_MENUS))
        return;
    HMENU popup = menu.GetSubMenu(kTrayPopup);
    if (!popup)
        return;
    ::SetMenuDefaultItem(popup, ID_OPEN_MAIN_WINDOW, FALSE);
    // Each insertion goes directly before ID_TOOLS_OPTIONS, so upload, download and separator end
    // up above it in that order.
    const std::wstring upload = TranslateString(IDS_LIMIT_UPLOAD);
    const std::wstring download = TranslateString(IDS_LIMIT_DOWNLOAD);
    ::InsertMenuW(popup, ID_TOOLS_OPTIONS, MF_BYCOMMAND | MF_POPUP,
                  reinterpret_cast<UINT_PTR>(menu.GetSubMenu(kUploadLimitPopup)), upload.c_str());
    ::InsertMenuW(popup, ID_TOOLS_OPTIONS, MF_BYCOMMAND | MF_POPUP,
                  reinterpret_cast<UINT_PTR>(menu.GetSubMenu(kDownloadLimitPopup)), download.c_str());
    ::InsertMenuW(popup, ID_TOOLS_OPTIONS, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    if (m_trayLanguageMenu.Rebuild(popup, kTrayLanguagePosition, TranslateString(IDS_LANGUAGE_MENU)))
        AppendDownloadTranslationsItem(m_trayLanguageMenu.GetPopup());
    // The command comes back here rather than as a WM_COMMAND any process could send.
    const UINT command = static_cast<UINT>(
        TrackPopupMenuOnMonitor(m_hWnd, popup, &cursor, TPM_LEFTBUTTON | TPM_RETURNCMD));
    // 0 means the menu was dismissed without a choice. The command is posted, not run here, so it
    // starts only after this method has returned and its menu is gone.
    if (command)
        m_channel.Post(m_hWnd, WM_COMMAND, MAKEWPARAM(command, 0));
}

// Called for each popup about to open, the speed-limit ones too. Changes by command id simply fail
// in a popup that lacks the item, so one handler can serve them all.
LRESULT CJobManager::OnInitMenuPopup(UINT, WPARAM menuParam, LPARAM, BOOL&)
{
    HMENU menu = reinterpret_cast<HMENU>(menuParam);
    if (!::IsMenu(menu))
        return 0;
    // Hiding is offered only with at least one job and a visible main window.
    const bool visible = IsMainWindowVisible();
    ::EnableMenuItem(menu, ID_HIDE_ALL_TORRENT_WINDOWS,
                     MF_BYCOMMAND | (!m_jobs.empty() && visible ? MF_ENABLED : MF_GRAYED));
    if (visible) {
        const std::wstring hide = TranslateString(IDS_HIDE_CORVANE);
        ::ModifyMenuW(menu, ID_OPEN_MAIN_WINDOW, MF_BYCOMMAND | MF_STRING, ID_OPEN_MAIN_WINDOW, hide.c_str());
        ::SetMenuDefaultItem(menu, ID_OPEN_MAIN_WINDOW, FALSE); // the new item is plain again
    }
    // Without a session this counts as running, so the item offers to pause.
    const bool paused = m_session && m_session->is_paused();
    const std::wstring pauseText = TranslateString(paused ? IDS_RESUME_CORVANE : IDS_PAUSE_CORVANE);
    // The failed change doubles as the test for the popup's kind: one without ID_PAUSE_RESUME_ALL
    // is taken for a speed-limit popup and gets its check marks.
    if (!::ModifyMenuW(menu, ID_PAUSE_RESUME_ALL, MF_BYCOMMAND | MF_STRING, ID_PAUSE_RESUME_ALL, pauseText.c_str()) &&
        m_session) {
        // A speed-limit popup: the preset the current limit falls into.
        const SessionStateValues values = ReadSessionValues(*m_session);
        CheckSpeedLimitItems(menu, values.downloadRateLimit, values.uploadRateLimit);
    }
    return 0;
}

// A restarted Explorer has lost its icons. The tray object deals with the message first; then an
// icon is added if there is none, but not before the first scan is done nor while stopping.
LRESULT CJobManager::OnTaskbarCreated(UINT, WPARAM, LPARAM, BOOL& handled)
{
    m_tray.OnTaskbarCreated();
    // The shell is ready now: an icon it refused before is added.
    if (m_firstScanDone && !m_stopping && m_trayIconId.load() == 0)
        EnsureTrayIcon();
    handled = TRUE;
    return 0;
}

LRESULT CJobManager::OnTrayCallback(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    return m_tray.OnNotify(message, wParam, lParam, handled);
}

// Handles the mouse and balloon events of the manager's icon; those of another icon are left with
// `handled` as it came.
LRESULT CJobManager::OnTrayNotify(HWND window, UINT iconId, UINT notification, BOOL& handled)
{
    if (iconId != m_trayIconId.load())
        return 0;
    // The window must be in the foreground before a tray menu opens, or the menu would stay up
    // when the user clicks elsewhere. The WM_NULL posted at the end is the other half of this.
    handled = TRUE;
    ::SetForegroundWindow(window);
    switch (notification) {
    case WM_LBUTTONDBLCLK:
        ToggleMainWindow();
        break;
    case WM_RBUTTONUP:
        ShowTrayMenu();
        break;
    // A balloon that went away takes its job with it, so a later click on a balloon without a job
    // opens nothing.
    case NIN_BALLOONHIDE:
        m_balloonJobId = 0;
        break;
    case NIN_BALLOONUSERCLICK:
        if (m_balloonJobId)
            OnBalloonClick();
        break;
    case WM_LBUTTONDOWN:
        break;
    // Anything else goes back as unhandled, and returns before the WM_NULL is posted.
    default:
        handled = FALSE;
        return 0;
    }
    ::PostMessageW(window, WM_NULL, 0, 0); // lets a menu opened from the icon close
    return 0;
}

void CJobManager::OnBalloonClick()
{
    // Taken and cleared first, so one balloon opens its job once. The id is looked up again
    // because the job may have been removed while the balloon was showing.
    const unsigned id = m_balloonJobId;
    m_balloonJobId = 0;
    if (FindJob(id))
        ShowJobInMainWindow(id);
}

// May be called repeatedly: an icon is added only while the id is 0, and the tooltip is refreshed
// each time. False means there is still no icon, and a later call tries again.
bool CJobManager::EnsureTrayIcon()
{
    if (m_trayIconId.load() == 0) {
        HICON icon = static_cast<HICON>(::LoadImageW(platform::AppModule().GetResourceInstance(),
                                                     MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
        // Id 0 stands for failure. Only then is the image destroyed here; after a success it must
        // live on for the icon.
        const UINT id = icon ? m_tray.AddIcon(icon) : 0;
        if (!id && icon)
            ::DestroyIcon(icon);
        m_trayIconId = id;
    }
    if (m_trayIconId.load() == 0)
        return false;
    UpdateTrayTooltip();
    return true;
}

bool CJobManager::ShowTrayBalloon(const std::wstring& text)
{
    // Translated once, at the first balloon, and kept for the rest of the run.
    static const std::wstring title = TranslateString(IDS_PRODUCT_NAME);
    return m_tray.ShowBalloon(m_trayIconId.load(), text, title, 3000);
}

// Builds the text from the snapshot's totals, and falls back to the product name when there is no
// session or the building throws.
void CJobManager::UpdateTrayTooltip()
{
    const UINT id = m_trayIconId.load();
    if (!id)
        return;
    std::wstring text;
    try {
        if (m_session) {
            // Read in the snapshot, without a copy: no round trip and no job lock.
            const bool paused = m_statusSnapshot.GetSession().paused;
            // The first number covers every torrent, paused ones too; states and rates cover only
            // the running ones. With one downloading, one seeding and one paused torrent the
            // numbers are 3, 1 and 1.
            unsigned count = 0;
            int downloading = 0, seeding = 0;
            int64_t down = 0, up = 0;
            m_statusSnapshot.ForEachStatus([&](const lt::torrent_status& status) {
                ++count;
                if (paused || (status.flags & lt::torrent_flags::paused))
                    return; // its rates count 0
                down += status.download_payload_rate;
                up += status.upload_payload_rate;
                switch (status.state) {
                case lt::torrent_status::downloading_metadata:
                case lt::torrent_status::downloading:
                    ++downloading;
                    break;
                case lt::torrent_status::finished:
                case lt::torrent_status::seeding:
                    ++seeding;
                    break;
                // Other states, such as checking files, count in the total and in the rates but in
                // neither group.
                default:
                    break;
                }
            });
            text = FormatString(IDS_TRAY_TOOLTIP, {count, downloading, seeding,
                                                   FormatSize(down) + L"/s", FormatSize(up) + L"/s"});
        }
    } catch (const std::exception& e) {
        m_log.Write((L"Tray tooltip: " + platform::Utf8ToWide(e.what())).c_str());
        text.clear();
    }
    if (text.empty())
        text = TranslateString(IDS_PRODUCT_NAME);
    m_tray.SetTooltip(id, text);
}

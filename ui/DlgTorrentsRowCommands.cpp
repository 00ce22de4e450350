// The main window: the commands of a row's buttons, links and keys.
#include "ui/DlgTorrents.h"

#include <commctrl.h>
#include <cwchar>

#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "ui/CenteredFileDialog.h"
#include "ui/TorrentListViewItem.h"

// A command names its job by id; a row is looked up again after every menu
// or box (their modal loops run the refresh, which may remove rows).

long long CDlgTorrents::JobOfCommand(HWND sender)
{
    // A command without a sender takes the job remembered in m_contextJobId and resets it to -1 at
    // once. The stored id therefore serves a single command; a later one without a sender gets -1
    // and does nothing.
    if (!sender) {
        const long long id = m_contextJobId;
        m_contextJobId = -1;
        return id;
    }
    return JobOfWidget(sender);
}

// Turns the sender value of a command into a job id by way of the widget and the row that holds
// it. The wide signed result leaves room for -1 as "no row" beside the full range of unsigned ids.
long long CDlgTorrents::JobOfWidget(HWND sender)
{
    qbxUiWindow* widget = m_host.FindWidget(reinterpret_cast<LPARAM>(sender));
    CTorrentListView::TItem* row = CTorrentListView::FindItemOfWidget(widget);
    return row ? static_cast<long long>(row->GetJobId()) : -1;
}

// Searches the rows from the first one on. The pointer belongs to the list and may not be kept
// across a menu, a box or a refresh; keep the id and call this again.
CTorrentListView::TItem* CDlgTorrents::FindRow(long long jobId)
{
    // Tested before the cast below, which would turn -1 into 4294967295 and compare it as if it
    // were an id.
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
    // The lookup wants the position in the scrolled content, not in the visible part: a point at y
    // 40 with the host scrolled down by 200 is looked up at y 240.
    if (m_host.m_hWnd)
        point.y += ::GetScrollPos(m_host.m_hWnd, SB_VERT);
    return CTorrentListView::FindItemOfWidget(m_listView.ChildFromPoint(point, true));
}

// The common path of the simple row commands: resolve the id, check it, act, refresh. The callback
// receives the id and not the row, so it may open a box without holding a pointer that a refresh
// could invalidate.
void CDlgTorrents::ActOnCommandJob(HWND sender, const std::function<void(unsigned)>& act)
{
    const long long job = JobOfCommand(sender);
    if (job < 0)
        return;
    // The id came from a row or a remembered menu, so the source is asked whether it still has the
    // job. The refresh below runs even if it has not.
    if (m_source.HasJob(static_cast<unsigned>(job)))
        act(static_cast<unsigned>(job));
    RefreshNow();
}

LRESULT CDlgTorrents::OnPauseCommand(WORD, WORD, HWND sender, BOOL&)
{
    ActOnCommandJob(sender, [&](unsigned job) { m_source.Pause(job); });
    return 0;
}

LRESULT CDlgTorrents::OnResumeCommand(WORD, WORD, HWND sender, BOOL&)
{
    ActOnCommandJob(sender, [&](unsigned job) { m_source.Resume(job); });
    return 0;
}

LRESULT CDlgTorrents::OnOpenFolderCommand(WORD, WORD, HWND sender, BOOL&)
{
    ActOnCommandJob(sender, [&](unsigned job) { m_source.OpenFolder(job, m_hWnd); });
    return 0;
}

LRESULT CDlgTorrents::OnRemoveCommand(WORD, WORD, HWND sender, BOOL&)
{
    // The confirmation box runs a modal loop: only the id is used after it.
    ActOnCommandJob(sender, [&](unsigned job) { m_source.RemoveWithConfirmation(job, false, ::GetActiveWindow()); });
    return 0;
}

LRESULT CDlgTorrents::OnRemoveWithFilesCommand(WORD, WORD, HWND sender, BOOL&)
{
    ActOnCommandJob(sender, [&](unsigned job) { m_source.RemoveWithConfirmation(job, true, ::GetActiveWindow()); });
    return 0;
}

// Reads the whole state, changes one field and writes it back, so the job's ratio, time and other
// settings survive. The option is 0 for sharing always, 1 for up to a ratio and 2 for a number of
// hours.
void CDlgTorrents::SetSeedingOption(HWND sender, int option)
{
    const long long job = JobOfCommand(sender);
    if (job < 0)
        return;
    TorrentState state;
    if (m_source.GetJobState(static_cast<unsigned>(job), state)) {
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
    // Removal after sharing needs an end of sharing, which options 1 and 2 have. With any other
    // option the click changes nothing.
    if (option != 1 && option != 2)
        return 0;
    TorrentState state;
    if (m_source.GetJobState(static_cast<unsigned>(job), state)) {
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
    TorrentState state;
    // The hours are read from the row first, and the state is fetched only if that succeeds. If
    // either step fails nothing is stored, but the refresh still runs.
    if (row->GetHours(hours) && m_source.GetJobState(static_cast<unsigned>(job), state)) {
        // The state keeps seconds: 36 hours become 129600. Widening before the multiplication
        // matters, since a 32-bit unsigned product would wrap above 1193046 hours.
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
    TorrentState state;
    if (!m_source.GetJobState(jobId, state))
        return;
    // The number at the start of the text is used and parsing stops at the first character that
    // does not fit, so "1.5" followed by a space and a word still gives 1.5.
    state.ratio = static_cast<float>(std::wcstod(text, nullptr));
    m_source.SetState(jobId, state);
    RefreshNow();
}

LRESULT CDlgTorrents::OnRatioCommand(WORD, WORD, HWND sender, BOOL&)
{
    // The ratio menu belongs to a widget, so a remembered context job is dropped here, and a
    // command without a sender ends at the next test.
    m_contextJobId = -1;
    if (!sender)
        return 0;
    const long long job = JobOfCommand(sender);
    if (job < 0 || !m_source.HasJob(static_cast<unsigned>(job)))
        return 0;
    HMENU menus = ::LoadMenuW(platform::AppModule().GetResourceInstance(), MAKEINTRESOURCEW(IDR_POPUP_MENUS));
    if (!menus)
        return 0;
    // The position counts from zero and depends on the order of the popups in the menu resource.
    // Inserting one before it means changing this number.
    HMENU popup = ::GetSubMenu(menus, 8);
    if (popup) {
        ::SetForegroundWindow(m_host.m_hWnd);
        POINT point{};
        ::GetCursorPos(&point);
        if (!::MonitorFromPoint(point, MONITOR_DEFAULTTONULL)) {
            // With the cursor outside every monitor, x is pulled into the range of the nearest
            // one: on a monitor from 0 to 1920, x = -50 becomes 0. The y value stays as it was.
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            if (::GetMonitorInfoW(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info))
                point.x = std::clamp(point.x, info.rcMonitor.left, info.rcMonitor.right);
        }
        // The menu's modal loop runs the refresh: only the job id survives it.
        const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
            popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, point.x, point.y, 0, m_host.m_hWnd, nullptr));
        // The item's caption is the value, so it must be read before DestroyMenu, which also frees
        // the popup. A dismissed menu returns 0 and leaves the ratio alone.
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
        // GetKeyState sets the high bit while a key is down, which makes the SHORT negative.
        // Shift+Delete thus takes the path that removes the files too, plain Delete the one that
        // keeps them.
        if (::GetKeyState(VK_SHIFT) < 0)
            OnRemoveWithFilesCommand(0, ID_ROW_REMOVE_WITH_FILES, sender, ignored);
        else
            OnRemoveCommand(0, ID_ROW_REMOVE, sender, ignored);
    }
    return -2;
}

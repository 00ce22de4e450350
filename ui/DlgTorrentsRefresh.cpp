// The main window: the one-second refresh of the rows and the status bar.
#include "ui/DlgTorrents.h"

#include <algorithm>
#include <commctrl.h>
#include <cstdio>
#include <cwchar>
#include <unordered_set>

#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "engine/JobTexts.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "toolkit/MarkupParser.h"
#include "ui/CenteredFileDialog.h"
#include "ui/TorrentListViewItem.h"

namespace {

double NowMs()
{
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace

std::wstring CDlgTorrents::DetailText(int line, const TTorrentRowFacts& facts)
{
    switch (line) {
    case 0:
        return FormatString(IDS_ROW_DOWNLOADED, {FormatSize(facts.totalDone), FormatSize(facts.totalWanted)});
    case 1:
        return FormatString(IDS_ROW_REMAINING, {facts.remainingText});
    case 2:
        return FormatString(IDS_ROW_UPLOADED, {FormatSize(facts.allTimeUpload)});
    case 3:
        return facts.peersText;
    case 4:
        return FormatString(IDS_ROW_DOWNLOAD_SPEED, {facts.downloadRateText});
    case 5:
        return FormatString(IDS_ROW_RATIO, {FormatRatio(facts.shareRatio)});
    case 6:
        return FormatString(IDS_ROW_UPLOAD_SPEED, {facts.uploadRateText});
    default:
        return facts.seedsText;
    }
}

CTorrentListView::TDetailTexts CDlgTorrents::DetailTexts(const TTorrentRowFacts& facts)
{
    CTorrentListView::TDetailTexts texts;
    for (size_t line = 0; line < texts.size(); ++line)
        texts[line] = DetailText(static_cast<int>(line), facts);
    return texts;
}

void CDlgTorrents::SetRowTexts(CTorrentListView::TItem* row, const TTorrentRowFacts& facts)
{
    CTorrentListView::TItem::TShownValues& shown = row->ShownValues();
    const bool all = !shown.known;
    const bool title = all || facts.name != row->GetFilterText() || facts.stateText != shown.stateText;
    const bool download = all || facts.downloadRateText != shown.downloadRateText;
    const bool upload = all || facts.uploadRateText != shown.uploadRateText;
    row->SetFilterText(facts.name.c_str());
    // The name is outside input: never markup of its own.
    if (title) {
        static std::wstring markup; // this thread's, kept from row to row
        AssignTitleMarkup(markup, MarkupParser::Escape(facts.name), facts.stateText);
        row->SetTitle(markup.c_str());
    }
    row->SetProgressText(facts.progressText.c_str());
    if (download || upload)
        row->SetRatesText(FormatString(IDS_ROW_RATES, {facts.downloadRateText, facts.uploadRateText}).c_str());
    // Lines 3 and 7 are the source's texts as they are: compared, not made.
    const bool lines[8] = {all || facts.totalDone != shown.totalDone || facts.totalWanted != shown.totalWanted,
                           all || facts.remainingText != shown.remainingText,
                           all || facts.allTimeUpload != shown.allTimeUpload,
                           true,
                           download,
                           all || !(facts.shareRatio == shown.shareRatio),
                           upload,
                           true};
    for (int line = 0; line < 8; ++line) {
        if (line == 3 || line == 7)
            row->SetDetailText(line, (line == 3 ? facts.peersText : facts.seedsText).c_str());
        else if (lines[line])
            row->SetDetailText(line, DetailText(line, facts).c_str());
    }
    shown.stateText = facts.stateText;
    shown.downloadRateText = facts.downloadRateText;
    shown.uploadRateText = facts.uploadRateText;
    shown.remainingText = facts.remainingText;
    shown.totalDone = facts.totalDone;
    shown.totalWanted = facts.totalWanted;
    shown.allTimeUpload = facts.allTimeUpload;
    shown.shareRatio = facts.shareRatio;
    shown.known = true;
}

CTorrentListView::TDetailTexts CDlgTorrents::LongestDetailTexts()
{
    // Four digits and the widest unit; rates with a limit; a remaining time
    // of days and hours; five-digit swarms.
    const int64_t size = int64_t{1000} << 20;
    const int rate = 1000 << 20;
    TTorrentRowFacts facts;
    facts.totalDone = facts.totalWanted = facts.allTimeUpload = size;
    facts.downloadRateText = facts.uploadRateText = RateText(size, rate);
    facts.remainingText = FormatDuration(999 * 86400 + 23 * 3600, TranslateString(IDS_DAYS), TranslateString(IDS_HOURS));
    facts.peersText = PeersText(9999, 99999, 0, 99999, 0);
    facts.seedsText = SeedsText(9999, 99999, 0);
    facts.shareRatio = 999.999;
    return DetailTexts(facts);
}

void CDlgTorrents::RefreshNow()
{
    KillTimer(kRefreshTimer);
    const double start = NowMs();
    m_rowsRead = 0;
    Refresh();
    // The repaint the refresh causes belongs to its time on this thread.
    if (m_host.m_hWnd)
        ::UpdateWindow(m_host.m_hWnd);
    // A debugger's trace line (how the scale benchmark reads the time); a
    // no-op without one.
    wchar_t line[128];
    std::swprintf(line, 128, L"refresh: %.2f ms, %d rows, %d read, %d behind\n", NowMs() - start,
                  m_listView.GetItemCount(), m_rowsRead, static_cast<int>(m_rowsBehind.size()));
    ::OutputDebugStringW(line);
    SetTimer(kRefreshTimer, kRefreshPeriodMs);
}

void CDlgTorrents::FilterNow(const wchar_t* text)
{
    const double start = NowMs();
    m_listView.SetFilter(text);
    // Rows the filter brings onto the screen may wait for their new facts.
    if (!m_rowsBehind.empty() || m_rowsUnwalked) {
        const auto [first, last] = m_listView.GetRowsOnScreen();
        for (int i = first; i < last; ++i)
            UpdateItem(i, m_listView.GetItem(i)->GetJobId());
    }
    if (m_host.m_hWnd)
        ::UpdateWindow(m_host.m_hWnd);
    const double elapsed = NowMs() - start;
    int shown = 0;
    for (int i = 0; i < m_listView.GetItemCount(); ++i)
        shown += m_listView.GetItem(i)->IsHiddenByFilter() ? 0 : 1;
    wchar_t line[96];
    std::swprintf(line, 96, L"filter: %.2f ms, %d rows\n", elapsed, shown);
    ::OutputDebugStringW(line);
}

void CDlgTorrents::Refresh()
{
    // Only a change goes to the window manager.
    const std::wstring caption = TranslateString(IDS_TORRENTS_CAPTION);
    wchar_t current[256] = L"";
    ::GetWindowTextW(m_hWnd, current, 256);
    if (caption != current)
        SetWindowText(caption.c_str());
    m_freeSpaceThisRefresh.clear();
    m_diskThisRefresh.clear();
    if (!m_freeSpaceOncePerRefresh)
        m_freeSpaceOncePerRefresh = [this](const std::wstring& root) {
            auto it = m_freeSpaceThisRefresh.find(root);
            if (it == m_freeSpaceThisRefresh.end())
                it = m_freeSpaceThisRefresh.emplace(root, m_freeSpace(root)).first;
            return it->second;
        };
    try {
        // The widgets whose values changed invalidate themselves (a new or
        // removed row relayouts and repaints the whole host): an unchanged
        // list repaints nothing.
        SyncItems(m_source.GetJobOrder());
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
    // Ten thousand unchanged rows are not looked at one by one every second:
    // only when the list's version changed, or the disk of a running row
    // (checked once per save path) is low.
    const uint64_t listVersion = m_source.GetListVersion();
    const bool diskLow = std::any_of(m_runningSavePaths.begin(), m_runningSavePaths.end(),
                                     [this](const std::wstring& path) { return CheckRowDiskSpace(false, false, path).low; });
    const bool rowsWait = !m_rowsBehind.empty() || m_rowsUnwalked;
    if (listVersion != 0 && listVersion == m_syncedListVersion && !diskLow && !m_rowsToCreate && !rowsWait)
        return;
    // One relayout at the end, also when an exception leaves early.
    struct TBatch {
        CTorrentListView& view;
        explicit TBatch(CTorrentListView& v) : view(v) { view.BeginUpdate(); }
        ~TBatch() { view.EndUpdate(); }
    } batch(m_listView);
    // Nothing changed since the walk that left rows behind: only those.
    if (listVersion != 0 && listVersion == m_walkedListVersion && !diskLow && !m_rowsToCreate && !m_slicing &&
        !m_rowsUnwalked && UpdateRowsBehind()) {
        FinishSync(listVersion);
        return;
    }
    m_syncedListVersion = 0; // until every row is filled below
    m_walkedListVersion = 0;
    bool changed = false;
    // The ids of the rows kept, sorted below: which jobs have no row yet.
    std::vector<unsigned> shown;
    shown.reserve(static_cast<size_t>(m_listView.GetItemCount()));
    bool filterChecked = false;
    // The rows on the screen show their new facts now; of the others, a
    // slice's worth (thousands change at once when all are paused), the rest
    // at the next refreshes.
    const auto [first, last] = m_listView.GetRowsOnScreen();
    int removed = 0;
    m_rowsBehind.clear();
    m_rowsUnwalked = false;
    m_offScreenReads = 0;
    // Every row's version in one read, not a look-up in the snapshot per row.
    std::vector<uint64_t> rowVersions;
    if (!m_slicing) {
        std::vector<unsigned> rowIds;
        rowIds.reserve(m_listView.GetItemCount());
        for (int i = 0; i < m_listView.GetItemCount(); ++i)
            rowIds.push_back(m_listView.GetItem(i)->GetJobId());
        rowVersions = m_source.GetRowVersions(rowIds);
    }
    // The slice's time is that of the rows, not of the read above.
    m_offScreenStart = NowMs();
    for (int i = 0; i < m_listView.GetItemCount();) {
        CTorrentListView::TItem* row = m_listView.GetItem(i);
        if (m_slicing) {
            // The next slice only creates: the rows there were refreshed a moment ago.
            shown.push_back(row->GetJobId());
            m_rowsUnwalked = true; // until the next refresh walks them
            ++i;
            continue;
        }
        // A version says the job is there: no look-up for each of thousands.
        const uint64_t version = rowVersions[i + removed];
        if (version == 0 && !m_source.HasJob(row->GetJobId())) {
            RemoveRow(row);
            changed = true;
            ++removed;
            continue;
        }
        shown.push_back(row->GetJobId());
        if (i + removed >= first && i + removed < last)
            UpdateItem(i, row->GetJobId(), version);
        else if (UpdateItemOffScreen(i, row->GetJobId(), version))
            m_rowsBehind.push_back({i, row->GetJobId()});
        ++i;
    }
    // Thousands of new rows come in slices, the window answering between
    // them: at least a slice's rows, then until the time is used up.
    const double start = NowMs();
    int created = 0;
    m_rowsToCreate = false;
    if (!std::is_sorted(shown.begin(), shown.end()))
        std::sort(shown.begin(), shown.end());
    std::unordered_set<unsigned> createdIds;
    for (size_t position = 0; position < order.size(); ++position) {
        const unsigned id = order[position];
        if (std::binary_search(shown.begin(), shown.end(), id) || createdIds.count(id) != 0 || !m_source.HasJob(id))
            continue;
        if (created >= m_rowSlice.rows && NowMs() - start >= m_rowSlice.milliseconds) {
            m_rowsToCreate = true;
            break;
        }
        const int index = std::min(static_cast<int>(position), m_listView.GetItemCount());
        auto row = std::make_unique<CTorrentListView::TItem>(&m_listView, index);
        CTorrentListView::TItem* added = row.get();
        m_rows.push_back(std::move(row));
        if (m_host.m_hWnd)
            added->CreateTooltips(m_host.m_hWnd);
        added->SetJobId(id);
        createdIds.insert(id);
        changed = true;
        ++created;
        UpdateItem(added->GetIndex(), id);
        // Once: the text is empty after the first new row.
        if (!filterChecked && m_hWnd && ::GetWindowTextLengthW(GetDlgItem(IDC_MAIN_FILTER)) > 0)
            SetDlgItemText(IDC_MAIN_FILTER, L"");
        filterChecked = true;
    }
    if (m_rowsToCreate && !m_nextSlicePosted && m_hWnd)
        m_nextSlicePosted = PostMessageW(kNextSliceMessage) != FALSE;
    if (changed)
        m_listView.RequestLayout();
    // New rows may have moved those behind: UpdateRowsBehind finds out.
    if (!m_rowsToCreate && !m_rowsUnwalked)
        m_walkedListVersion = listVersion;
    FinishSync(listVersion);
}

void CDlgTorrents::FinishSync(uint64_t listVersion)
{
    bool filled = !m_rowsToCreate;
    m_runningSavePaths.clear();
    const std::wstring* lastPath = nullptr; // rows share a few save paths
    for (int i = 0; i < m_listView.GetItemCount(); ++i) {
        const CTorrentListView::TItem* row = m_listView.GetItem(i);
        filled = filled && row->GetFactsVersion() != 0;
        if (row->IsRunning() && !row->IsFinished() && (!lastPath || *lastPath != row->GetSavePath())) {
            lastPath = &row->GetSavePath();
            m_runningSavePaths.insert(*lastPath);
        }
    }
    if (filled)
        m_syncedListVersion = listVersion;
}

bool CDlgTorrents::UpdateRowsBehind()
{
    std::vector<unsigned> ids;
    ids.reserve(m_rowsBehind.size());
    for (const TRowBehind& behind : m_rowsBehind) {
        if (behind.index >= m_listView.GetItemCount() || m_listView.GetItem(behind.index)->GetJobId() != behind.id)
            return false;
        ids.push_back(behind.id);
    }
    const std::vector<uint64_t> versions = m_source.GetRowVersions(ids);
    const auto [first, last] = m_listView.GetRowsOnScreen();
    m_offScreenReads = 0;
    m_offScreenStart = NowMs();
    std::vector<TRowBehind> still;
    for (size_t k = 0; k < m_rowsBehind.size(); ++k) {
        const TRowBehind behind = m_rowsBehind[k];
        if (behind.index >= first && behind.index < last)
            UpdateItem(behind.index, behind.id, versions[k]);
        else if (UpdateItemOffScreen(behind.index, behind.id, versions[k]))
            still.push_back(behind);
    }
    m_rowsBehind = std::move(still);
    return true;
}

bool CDlgTorrents::ShowsEveryJob()
{
    if (!m_rowsToCreate) {
        std::unordered_set<unsigned> rows;
        for (int i = 0; i < m_listView.GetItemCount(); ++i)
            rows.insert(m_listView.GetItem(i)->GetJobId());
        bool every = true;
        for (const unsigned id : m_source.GetJobOrder())
            every = every && rows.count(id) != 0;
        if (every)
            return true;
    }
    // The missing rows come with the next slice, soon.
    m_rowsToCreate = true;
    if (!m_nextSlicePosted && m_hWnd)
        m_nextSlicePosted = PostMessageW(kNextSliceMessage) != FALSE;
    return false;
}

LRESULT CDlgTorrents::OnNextSlice(UINT, WPARAM, LPARAM, BOOL&)
{
    m_nextSlicePosted = false;
    if (m_rowsToCreate) {
        m_slicing = true;
        RefreshNow(); // never throws: Refresh logs
        m_slicing = false;
    }
    // Also when a refresh in between created the last ones.
    if (!m_rowsToCreate && m_onEveryJobShown)
        m_onEveryJobShown();
    return 0;
}

bool CDlgTorrents::UpdateItemOffScreen(int index, unsigned id, uint64_t version)
{
    CTorrentListView::TItem* row = m_listView.GetItem(index);
    // Unchanged (or a source that cannot tell): as any row. Changed facts
    // may have it running again: a low disk reads them at once.
    const auto withinSlice = [this] {
        if (m_offScreenReads < 0)
            return false; // used up: no clock read for each of thousands of rows
        if (m_offScreenReads++ < m_rowSlice.rows || NowMs() - m_offScreenStart < m_rowSlice.milliseconds)
            return true;
        m_offScreenReads = -1;
        return false;
    };
    if (version != 0 && version == row->GetFactsVersion() &&
        !CheckRowDiskSpace(!row->IsRunning(), row->IsFinished(), row->GetSavePath()).low)
        return false; // as UpdateItem would, without asking for the version again
    if (version == 0 || row->GetFactsVersion() == 0 || version == row->GetFactsVersion() || withinSlice() ||
        CheckRowDiskSpace(false, false, row->GetSavePath()).low) {
        UpdateItem(index, id, version);
        return false;
    }
    return true;
}

void CDlgTorrents::UpdateItem(int index, unsigned id)
{
    UpdateItem(index, id, m_source.GetRowVersion(id));
}

void CDlgTorrents::UpdateItem(int index, unsigned id, uint64_t version)
{
    CTorrentListView::TItem* row = m_listView.GetItem(index);
    // A row whose facts did not change is neither read nor formatted again;
    // the disk check still runs every refresh.
    if (version != 0 && version == row->GetFactsVersion() &&
        !CheckRowDiskSpace(!row->IsRunning(), row->IsFinished(), row->GetSavePath()).low)
        return;
    TTorrentRowFacts& facts = m_factsRead;
    ++m_rowsRead;
    if (!m_source.GetRowFacts(id, facts)) {
        // No status yet (a torrent added a moment ago): its own state shows.
        if (m_source.GetJobState(id, facts.state))
            UpdateItemState(row, facts.state);
        return;
    }
    const TLowDiskSpace disk = CheckRowDiskSpace(facts.paused, facts.finished, facts.savePath);
    if (disk.low && m_source.HasJob(id)) {
        m_source.Pause(id);
        m_source.ShowTrayBalloon(
            FormatString(IDS_LOW_DISK_SPACE, {disk.rootName, FormatSize(disk.freeBytes), facts.name}));
        facts.paused = true;
    }
    row->SetSavePath(facts.savePath);
    row->SetRunning(!facts.paused);
    row->SetFinished(facts.finished);
    row->SetProgress(facts.progress);
    SetRowTexts(row, facts);
    UpdateItemState(row, facts.state);
    // Last: a text that threw leaves the row to be filled again.
    row->SetFactsVersion(version);
}

void CDlgTorrents::UpdateItemState(CTorrentListView::TItem* row, const TorrentState& state)
{
    const int option = state.seeding_option == 1 || state.seeding_option == 2 ? static_cast<int>(state.seeding_option) : 0;
    if (option != row->GetSeedingOption())
        row->SetSeedingOption(option);
    row->SetRemoveAfterSharing(state.remove_when_done);
    const int64_t hours = state.time / 3600;
    row->SetHours(static_cast<unsigned>(std::clamp<int64_t>(hours, 0, CTorrentListView::TEdit::kMaxValue)));
    row->SetRatio(state.ratio);
}

TLowDiskSpace CDlgTorrents::CheckRowDiskSpace(bool paused, bool finished, const std::wstring& savePath)
{
    if (paused || finished)
        return TLowDiskSpace{};
    // Ten thousand rows share a few save paths.
    if (const auto it = m_diskThisRefresh.find(savePath); it != m_diskThisRefresh.end())
        return it->second;
    const FreeSpaceFunction& freeSpace = m_freeSpaceOncePerRefresh ? m_freeSpaceOncePerRefresh : m_freeSpace;
    try {
        const TLowDiskSpace disk = CheckLowDiskSpace(paused, finished, savePath, freeSpace);
        m_freeSpaceFailures.erase(savePath);
        m_diskThisRefresh.emplace(savePath, disk);
        return disk;
    } catch (...) {
        if (m_freeSpaceFailures.insert(savePath).second)
            platform::LogCurrentException((L"Free space of " + savePath).c_str());
        return TLowDiskSpace{};
    }
}

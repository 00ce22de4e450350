// The main window: the one-second refresh of the rows and the status bar.
#include "ui/DlgTorrents.h"

#include <commctrl.h>
#include <cwchar>

#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "ui/CenteredFileDialog.h"
#include "ui/TorrentListViewItem.h"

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

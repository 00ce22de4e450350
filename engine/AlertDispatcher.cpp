#include "engine/AlertDispatcher.h"

#include <ctime>
#include <mutex>
#include <vector>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>

#include "core/Log.h"
#include "core/InfoHash.h"
#include "engine/JobLock.h"
#include "engine/JobManager.h"
#include "engine/Statistic.h"
#include "platform/StringConv.h"

namespace {

std::wstring Number(int value)
{
    return std::to_wstring(value);
}

} // namespace

const wchar_t* AnnounceEventWord(int event)
{
    static const wchar_t* const kWords[] = {L"none", L"completed", L"started", L"stopped", L"paused"};
    return event >= 0 && event < 5 ? kWords[event] : L"";
}

const wchar_t* StateChangeWord(int state)
{
    static const wchar_t* const kWords[] = {L"Checking (q)", L"Checking",  L"Download metadata", L"Downloading",
                                            L"Finished",     L"Seeding",   L"Allocating",        L"Checking (r)"};
    return state >= 0 && state < 8 ? kWords[state] : L"";
}

void CAlertDispatcher::DispatchPendingAlerts(lt::session& session)
{
    CLog& log = m_manager.GetLog();
    try {
        if (!session.wait_for_alert(lt::seconds(1)))
            return;
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts); // the session owns them until the next pop
        log.BeginBatch();
        m_batching = true;
        for (const lt::alert* alert : alerts)
            DispatchAlert(alert);
    } catch (...) {
    }
    if (m_batching) {
        m_batching = false;
        try {
            m_jobLines.Flush();
        } catch (...) {
        }
        log.EndBatch();
    }
}

void CAlertDispatcher::FlushLines()
{
    try {
        m_jobLines.Flush();
    } catch (...) {
    }
    CLog& log = m_manager.GetLog();
    log.EndBatch();
    log.BeginBatch();
}

const std::wstring& CAlertDispatcher::TimeOfDay()
{
    // Thousands of lines a second share one text per second.
    const std::time_t now = std::time(nullptr);
    if (static_cast<long long>(now) != m_clockSecond) {
        std::tm local = {};
        localtime_s(&local, &now);
        wchar_t text[16];
        std::wcsftime(text, 16, L"%H:%M:%S", &local);
        m_clockText = text;
        m_clockSecond = static_cast<long long>(now);
    }
    return m_clockText;
}

void CAlertDispatcher::WriteGlobalLine(const wchar_t* prefix, const lt::alert* alert)
{
    m_manager.GetLog().Write((prefix + platform::Utf8ToWide(alert->message())).c_str());
}

void CAlertDispatcher::WriteJobLine(const lt::torrent_alert* alert, const std::wstring& text, bool addToReport,
                                    const std::function<void(TJob&)>& then)
{
    const std::wstring line = L"[" + TimeOfDay() + L"] " + text;
    std::wstring path;
    bool found = false;
    OnJob(alert, [&](TJob& job) {
        found = true;
        if (addToReport)
            job.AddReportLine(line);
        path = job.GetLogFilePath();
        if (then)
            then(job);
    });
    if (!found)
        return;
    // The file is written without the job lock.
    if (m_batching)
        m_jobLines.Add(path, line + L"\n");
    else
        AppendLogLine(path, line + L"\n");
}

void CAlertDispatcher::OnJob(const lt::torrent_alert* alert, const std::function<void(TJob&)>& then)
{
    const lt::sha1_hash hash = TorrentHash(alert->handle.info_hashes());
    std::lock_guard<std::mutex> guard(GetJobLock());
    auto it = m_manager.FindJobByInfoHash(hash);
    if (it != m_manager.GetJobs().end())
        then(it->second);
}

void CAlertDispatcher::DispatchAlert(const lt::alert* alert)
{
    try {
        switch (alert->type()) {
        case lt::dht_reply_alert::alert_type:
            WriteGlobalLine(L"DHT: ", alert);
            break;
        case lt::save_resume_data_alert::alert_type:
            WriteGlobalLine(L"S&R: ", alert);
            OnSaveResumeData(static_cast<const lt::save_resume_data_alert*>(alert));
            break;
        case lt::save_resume_data_failed_alert::alert_type: {
            WriteGlobalLine(L"Alert: ", alert);
            auto* failed = static_cast<const lt::save_resume_data_failed_alert*>(alert);
            m_manager.OnResumeDataWritten(TorrentHash(failed->handle.info_hashes()));
            break;
        }
        case lt::torrent_paused_alert::alert_type: {
            WriteGlobalLine(L"Paused: ", alert);
            auto* paused = static_cast<const lt::torrent_paused_alert*>(alert);
            paused->handle.save_resume_data();
            WriteJobLine(paused, L"Paused", true);
            break;
        }
        case lt::block_downloading_alert::alert_type: {
            WriteGlobalLine(L"", alert);
            auto* block = static_cast<const lt::block_downloading_alert*>(alert);
            WriteJobLine(block,
                         L"requested block ( piece: " + Number(static_cast<int>(block->piece_index)) +
                             L" block: " + Number(block->block_index) + L" )",
                         false);
            break;
        }
        case lt::block_finished_alert::alert_type: {
            WriteGlobalLine(L"", alert);
            auto* block = static_cast<const lt::block_finished_alert*>(alert);
            WriteJobLine(block,
                         L"block finished downloading ( piece: " + Number(static_cast<int>(block->piece_index)) +
                             L" block: " + Number(block->block_index) + L" )",
                         false);
            break;
        }
        case lt::piece_finished_alert::alert_type: {
            WriteGlobalLine(L"", alert);
            auto* piece = static_cast<const lt::piece_finished_alert*>(alert);
            WriteJobLine(piece, L"piece " + Number(static_cast<int>(piece->piece_index)) + L" finished downloading",
                         true);
            break;
        }
        case lt::torrent_checked_alert::alert_type:
            WriteGlobalLine(L"Checked: ", alert);
            break;
        case lt::tracker_reply_alert::alert_type:
            WriteGlobalLine(L"Tracker reply: ", alert);
            OnTrackerReply(static_cast<const lt::tracker_reply_alert*>(alert));
            break;
        case lt::tracker_error_alert::alert_type:
            WriteGlobalLine(L"Tracker error: ", alert);
            WriteJobLine(static_cast<const lt::torrent_alert*>(alert),
                         L"Failed to receive the response from the tracker", true);
            break;
        case lt::scrape_reply_alert::alert_type:
            OnJob(static_cast<const lt::torrent_alert*>(alert),
                  [](TJob& job) { job.OnScrapeReply(::GetTickCount64()); });
            break;
        case lt::tracker_announce_alert::alert_type: {
            WriteGlobalLine(L"Announce: ", alert);
            auto* announce = static_cast<const lt::tracker_announce_alert*>(alert);
            WriteJobLine(announce,
                         std::wstring(L"Sending announce ") + AnnounceEventWord(static_cast<int>(announce->event)),
                         true);
            break;
        }
        case lt::torrent_resumed_alert::alert_type:
            WriteGlobalLine(L"Resumed: ", alert);
            WriteJobLine(static_cast<const lt::torrent_alert*>(alert), L"Resumed", true);
            break;
        case lt::state_changed_alert::alert_type:
            WriteGlobalLine(L"Changed: ", alert);
            OnStateChanged(static_cast<const lt::state_changed_alert*>(alert));
            break;
        case lt::torrent_finished_alert::alert_type:
            WriteGlobalLine(L"Finished: ", alert);
            OnTorrentFinished(static_cast<const lt::torrent_finished_alert*>(alert));
            break;
        case lt::session_stats_alert::alert_type: {
            // Asked for every second: no line, only the totals.
            const auto totals = SessionTotalsFromCounters(static_cast<const lt::session_stats_alert*>(alert)->counters());
            m_manager.OnSessionStats(totals.first, totals.second);
            break;
        }
        default:
            WriteGlobalLine(L"Alert: ", alert);
            break;
        }
    } catch (...) {
    }
}

void CAlertDispatcher::OnSaveResumeData(const lt::save_resume_data_alert* alert)
{
    const lt::sha1_hash hash = TorrentHash(alert->handle.info_hashes());
    m_manager.WriteFastResume(hash, alert->params);
    m_manager.OnResumeDataWritten(hash);
}

void CAlertDispatcher::OnTrackerReply(const lt::tracker_reply_alert* alert)
{
    WriteJobLine(alert, L"Received response from the tracker successfully", true,
                 [](TJob& job) {
                     job.SetTrackerReplied(true);
                     job.OnTrackerReply(::GetTickCount64());
                 });
}

void CAlertDispatcher::OnStateChanged(const lt::state_changed_alert* alert)
{
    m_manager.UpdateTrayTooltip();
    WriteJobLine(alert, StateChangeWord(static_cast<int>(alert->state)), true,
                 [](TJob& job) { job.OnStateChanged(); });
}

void CAlertDispatcher::OnTorrentFinished(const lt::torrent_finished_alert* alert)
{
    const lt::sha1_hash hash = TorrentHash(alert->handle.info_hashes());
    unsigned id = 0;
    {
        std::lock_guard<std::mutex> guard(GetJobLock());
        auto it = m_manager.FindJobByInfoHash(hash);
        if (it != m_manager.GetJobs().end())
            id = it->first;
    }
    if (id) {
        if (m_batching)
            FlushLines(); // the finished handling finds every earlier line in the files
        m_manager.SendTorrentFinished(id); // the lock is released: the user-interface thread may take it
    }
}

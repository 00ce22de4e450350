// Times the main window's one-second refresh with 1,000 jobs on the
// user-interface thread: the first refresh (rows created), then steady
// refreshes, each followed by the whole-host repaint it causes, then the
// closing. Prints the times; not a pass/fail test.
//   refresh_bench.exe [fake|session [jobs [rounds]]]
//   refresh_bench.exe          fake jobs (FakeJobSource), one changed value per row
//   refresh_bench.exe rows     what one row costs: its making, its texts and its
//                              first layout in a hosted list, in time and bytes
//   refresh_bench.exe session  a real job manager on a hermetic session with
//                              1,000 small seeding torrents (no peers), read
//                              through CJobManagerJobSource; the manager's own
//                              one-second timer runs between the refreshes;
//                              then every torrent paused and resumed from the
//                              tray's command, refreshed each second until
//                              every row shows it
#include <windows.h>

#include <algorithm>
#include <commctrl.h>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <vector>

#include <fstream>
#include <psapi.h>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_flags.hpp>

#include "engine/JobManager.h"
#include "engine/JobManagerJobSource.h"
#include "platform/AppModule.h"
#include "resources/resource.h"
#include "ui/DlgTorrents.h"
#include "toolkit/qbxUiWindowsHoster.h"
#include "ui/TorrentListViewItem.h"
#include "../FakeJobSource.h"
#include "../../engine/FakeJobManagerUi.h"
#include "../../engine/HermeticSession.h"
#include "../../engine/PumpMessages.h"
#include "../../engine/TestTorrent.h"
#include "../../BenchClock.h"

namespace {

int kJobs = 1000;
int kRounds = 30;

// Milliseconds.
double Now()
{
    return 1000.0 * BenchSeconds();
}

// The process's private bytes; under Wine, which reports none, its working
// set (what the scale benchmark reads for CRV.exe too).
double PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof(counters));
    return static_cast<double>(counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.WorkingSetSize);
}

// The first refresh, then kRounds steady ones; `between` runs before each
// steady refresh, outside the timing.
void TimeRefreshes(const char* mode, ITorrentJobSource& source, const std::function<void(int)>& between,
                   const std::function<void(CDlgTorrents&)>& after = {})
{
    auto owned = std::make_unique<CDlgTorrents>(source);
    CDlgTorrents& dialog = *owned;
    dialog.SetFreeSpaceFunction([](const std::wstring&) { return 1ull << 40; });
    if (!dialog.Create(nullptr)) {
        std::printf("%s: the main window was not created\n", mode);
        return;
    }
    ::SetWindowPos(dialog.m_hWnd, nullptr, 0, 0, 760, 900, SWP_NOZORDER);
    dialog.ShowWindow(SW_SHOW);

    // Every row at once (the window's own refreshes create them in slices).
    dialog.SetRowSlice({kJobs, 0.0});
    const double bytes = PrivateBytes();
    double start = Now();
    dialog.Refresh();
    ::UpdateWindow(dialog.GetHost().m_hWnd);
    std::printf("%s: first refresh, %d rows created and painted: %.1f ms, %.0f bytes a row\n", mode, kJobs,
                Now() - start, (PrivateBytes() - bytes) / kJobs);
    dialog.SetRowSlice(CDlgTorrents::TRowSlice{});
    // Scrolled to the middle, as the scale benchmark looks at it.
    ::SendMessageW(dialog.GetHost().m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
    for (int i = 0; i < kJobs / 2; ++i)
        ::SendMessageW(dialog.GetHost().m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA * 4)), 0);
    ::UpdateWindow(dialog.GetHost().m_hWnd);

    std::vector<double> totals;
    double refresh = 0, paint = 0;
    for (int round = 0; round < kRounds; ++round) {
        between(round);
        start = Now();
        dialog.Refresh();
        const double middle = Now();
        ::UpdateWindow(dialog.GetHost().m_hWnd);
        const double end = Now();
        refresh += middle - start;
        paint += end - middle;
        totals.push_back(end - start);
    }
    std::sort(totals.begin(), totals.end());
    std::printf("%s: steady refresh of %d rows: %.1f ms sync + %.1f ms repaint on average (%d rounds)\n", mode,
                kJobs, refresh / kRounds, paint / kRounds, kRounds);
    std::printf("%s: median %.1f ms, worst %.1f ms\n", mode, totals[totals.size() / 2], totals.back());
    if (after)
        after(dialog);
    // Closing, as the close box closes it, in its three parts: off the
    // screen (under Wine without a window manager, as on Xvfb, hiding any
    // top-level window waits 2 s for a withdrawn state nobody sets), the
    // window and its children destroyed, the rows deleted.
    start = Now();
    dialog.ShowWindow(SW_HIDE);
    const double hidden = Now();
    dialog.DestroyWindow();
    const double destroyed = Now();
    owned.reset();
    const double end = Now();
    std::printf("%s: close of %d rows: %.1f ms (hide %.1f ms, window %.1f ms, rows %.1f ms)\n", mode, kJobs,
                end - start, hidden - start, destroyed - hidden, end - destroyed);
}

// A small v1 torrent of folder\name, hashed in memory: a thousand of them
// take a moment, not the thread start-up of set_piece_hashes each.
std::shared_ptr<lt::torrent_info> MakeSmallTorrent(const std::string& folder, const std::string& name, int size)
{
    std::vector<char> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(i * 7 + i / 251 + size);
    std::ofstream(folder + "\\" + name, std::ios::binary).write(bytes.data(), size);
    constexpr int kPiece = 16 * 1024;
    lt::file_storage files;
    files.add_file(name, size);
    files.set_piece_length(kPiece);
    files.set_num_pieces((size + kPiece - 1) / kPiece);
    lt::create_torrent creator(files, kPiece, lt::create_torrent::v1_only);
    creator.add_tracker("http://127.0.0.1:6969/announce");
    for (int piece = 0; piece < creator.num_pieces(); ++piece) {
        const int offset = piece * kPiece;
        const int length = std::min(kPiece, size - offset);
        creator.set_hash(lt::piece_index_t(piece), lt::hasher(bytes.data() + offset, length).final());
    }
    std::vector<char> buffer;
    lt::bencode(std::back_inserter(buffer), creator.generate());
    return LoadTestTorrent(buffer);
}

// kJobs rows in a list hosted by a window, step by step: made (with the
// tooltips a refresh gives them), their texts set as a refresh sets them,
// laid out, painted; each step's time and bytes per row.
int RunRowCost()
{
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"rows", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 760, 900, nullptr,
                                    nullptr, nullptr, nullptr);
    qbxUiWindowsHoster host;
    CTorrentListView view;
    host.Create(parent);
    ::MoveWindow(host.m_hWnd, 0, 0, 740, 860, TRUE);
    host.SetRoot(&view);
    std::vector<std::unique_ptr<CTorrentListView::TItem>> rows;
    rows.reserve(static_cast<size_t>(kJobs));
    TTorrentRowFacts facts;
    facts.name = L"torrent number 12345";
    facts.stateText = L"Seeding";
    facts.progressText = L"100.0% done";
    facts.downloadRateText = facts.uploadRateText = L"0 B/s";
    facts.remainingText = L"0 seconds";
    facts.peersText = L"Peers: 0 (0 in swarm)";
    facts.seedsText = L"Seeds: 0 (0 in swarm)";
    facts.totalDone = facts.totalWanted = 123456789;
    auto step = [&](const char* name, const std::function<void()>& work) {
        const double bytes = PrivateBytes();
        const double start = Now();
        work();
        const double ms = Now() - start;
        std::printf("row %s: %.1f us, %.0f bytes (%d rows: %.1f ms)\n", name, 1000.0 * ms / kJobs,
                    (PrivateBytes() - bytes) / kJobs, kJobs, ms);
    };
    view.BeginUpdate();
    step("made", [&] {
        for (int i = 0; i < kJobs; ++i) {
            rows.push_back(std::make_unique<CTorrentListView::TItem>(&view, i));
            rows.back()->CreateTooltips(host.m_hWnd);
        }
    });
    step("texts", [&] {
        for (auto& row : rows) {
            row->SetTitle((L"<b>" + facts.name + L"</b> " + facts.stateText).c_str());
            row->SetProgressText(facts.progressText.c_str());
            row->SetRatesText(facts.downloadRateText.c_str());
            row->SetDetailTexts(CDlgTorrents::DetailTexts(facts));
            row->SetRatio(1.5);
            row->SetHours(24);
        }
    });
    step("first layout", [&] { view.EndUpdate(); });
    step("painted", [&] { ::UpdateWindow(host.m_hWnd); });
    step("deleted", [&] {
        view.RemoveAllItems();
        rows.clear();
    });
    ::DestroyWindow(host.m_hWnd);
    ::DestroyWindow(parent);
    return 0;
}

// One refresh of the user-interface thread after a change, with its repaint.
double TimeRefresh(CDlgTorrents& dialog)
{
    const double start = Now();
    dialog.Refresh();
    ::UpdateWindow(dialog.GetHost().m_hWnd);
    return Now() - start;
}

int RunFake()
{
    FakeJobSource source;
    uint64_t version = 1;
    for (int i = 1; i <= kJobs; ++i) {
        source.Add(static_cast<unsigned>(i), L"torrent number " + std::to_wstring(i)).savePath = L"C:\\downloads";
        source.versions[static_cast<unsigned>(i)] = version;
    }
    source.listVersion = version;
    TimeRefreshes(
        "fake", source,
        [&](int round) {
            // Every row changes, as with the versions of a source that cannot tell.
            ++version;
            for (auto& [id, job] : source.jobs) {
                job.progress = (round % 10) / 10.0;
                job.downloadRateText = std::to_wstring(round) + L" kB/s";
                source.versions[id] = version;
            }
            source.listVersion = version;
        },
        [&](CDlgTorrents& dialog) {
            // The rows left behind by the last change caught up, then the
            // list unchanged: nothing to look at.
            for (int i = 0, reads = -1; i < 1000 && reads != source.factsReads; ++i) {
                reads = source.factsReads;
                dialog.Refresh();
            }
            std::printf("fake: unchanged list of %d rows: %.1f ms\n", kJobs, TimeRefresh(dialog));
            // A key typed into the filter box, then taken back.
            double start = Now();
            dialog.FilterNow(L"5");
            const double typed = Now() - start;
            start = Now();
            dialog.FilterNow(L"");
            std::printf("filter %d torrents: %.1f ms (taken back %.1f ms)\n", kJobs, typed, Now() - start);
            // One job removed.
            source.Erase(static_cast<unsigned>(kJobs / 2));
            source.listVersion = ++version;
            std::printf("remove %d torrents: %.1f ms\n", kJobs, TimeRefresh(dialog));
            // Every job paused, then resumed: the rows off the screen follow
            // in slices at the next refreshes.
            for (const bool paused : {true, false}) {
                ++version;
                for (auto& [id, job] : source.jobs) {
                    job.paused = paused;
                    source.versions[id] = version;
                }
                source.listVersion = version;
                const double first = TimeRefresh(dialog);
                double worst = first;
                int refreshes = 1;
                auto allShown = [&] {
                    CTorrentListView& view = dialog.GetListView();
                    for (int i = 0; i < view.GetItemCount(); ++i) {
                        if (view.GetItem(i)->IsRunning() == paused)
                            return false;
                    }
                    return true;
                };
                for (; !allShown() && refreshes < 1000; ++refreshes)
                    worst = std::max(worst, TimeRefresh(dialog));
                std::printf("%s all %d torrents: %.1f ms\n  (every row after %d refreshes, worst %.1f ms)\n",
                            paused ? "pause" : "resume", kJobs, first, refreshes, worst);
            }
        });
    return 0;
}

// The user-interface thread's CPU so far, in milliseconds.
double ThreadCpuMs()
{
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    auto ms = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

// The job manager's source, counting its row reads and their time: what a
// changed row costs before the window formats it.
class CCountingJobSource : public CJobManagerJobSource {
public:
    int reads = 0;
    double readMs = 0;
    bool GetRowFacts(unsigned id, TTorrentRowFacts& facts) override
    {
        const double start = Now();
        const bool read = CJobManagerJobSource::GetRowFacts(id, facts);
        readMs += Now() - start;
        ++reads;
        return read;
    }
};

// The tray's pause/resume command, then a refresh each second (the manager's
// messages pumped between) until one reads no row: the refreshes' time, the
// thread's CPU from the command on, and the rows read.
void TimePauseResumeAll(CJobManager& manager, CCountingJobSource& source, CDlgTorrents& dialog)
{
    for (const char* name : {"pause", "resume"}) {
        PumpMessages(1000);
        source.reads = 0;
        source.readMs = 0;
        const double cpu = ThreadCpuMs();
        manager.PostCommand(ID_PAUSE_RESUME_ALL);
        PumpMessages(50);
        double refreshes = 0, worst = 0;
        int count = 0;
        for (int reads = -1; count < 120 && reads != source.reads; ++count) {
            reads = source.reads;
            const double ms = TimeRefresh(dialog);
            refreshes += ms;
            worst = std::max(worst, ms);
            PumpMessages(1000);
        }
        std::printf("session: %s all %d torrents: %.0f ms of refreshes, %d of them, worst %.1f ms; "
                    "thread %.0f ms; %d rows read in %.1f ms\n",
                    name, kJobs, refreshes, count, worst, ThreadCpuMs() - cpu, source.reads, source.readMs);
    }
}

int RunSession()
{
    FakeJobManagerUi ui;
    auto* manager = new CJobManager([] { return MakeHermeticSession(); });
    if (!manager->GetSession()) {
        std::printf("session: no session\n");
        return 1;
    }
    const double made = Now();
    const std::string folder = MakeTestFolder("refresh-bench");
    for (int i = 1; i <= kJobs; ++i) {
        const std::string name = "payload-" + std::to_string(i) + ".bin";
        lt::add_torrent_params params;
        params.ti = MakeSmallTorrent(folder, name, 16 * 1024 + i);
        params.save_path = folder;
        // The files are whole: no checking, every torrent seeds at once.
        params.flags |= lt::torrent_flags::seed_mode;
        params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
        lt::error_code ec;
        const lt::torrent_handle handle = manager->GetSession()->add_torrent(std::move(params), ec);
        if (ec) {
            std::printf("session: adding torrent %d failed: %s\n", i, ec.message().c_str());
            return 1;
        }
        manager->InsertJob(handle, TorrentState{});
        if (i % 100 == 0)
            std::printf("session: %d torrents added after %.0f ms\n", i, Now() - made);
    }
    std::printf("session: %d torrents made and added in %.0f ms\n", kJobs, Now() - made);
    std::fflush(stdout);
    manager->EnsureTrayIcon();
    PumpMessages(2000); // the torrents start; the first statuses arrive

    CCountingJobSource source;
    TimeRefreshes("session", source, [](int) { PumpMessages(1000); },
                  [&](CDlgTorrents& dialog) { TimePauseResumeAll(*manager, source, dialog); });

    // The tray tooltip, also on the user-interface thread every second.
    std::vector<double> tray;
    for (int round = 0; round < 10; ++round) {
        PumpMessages(100);
        const double start = Now();
        manager->UpdateTrayTooltip();
        tray.push_back(Now() - start);
    }
    std::sort(tray.begin(), tray.end());
    std::printf("tray tooltip%s: median %.2f ms, worst %.2f ms\n", manager->GetTrayIconId() ? "" : " (no tray icon)",
                tray[tray.size() / 2], tray.back());
    manager->Shutdown();
    DeleteJobManager();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0); // lines as they come, also into a pipe
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    platform::AppModule().Init(::GetModuleHandleW(nullptr));
    // Optional: the number of jobs and of steady rounds.
    if (argc > 2)
        kJobs = std::max(1, _wtoi(argv[2]));
    if (argc > 3)
        kRounds = std::max(1, _wtoi(argv[3]));
    if (argc > 1 && std::wcscmp(argv[1], L"session") == 0)
        return RunSession();
    if (argc > 1 && std::wcscmp(argv[1], L"rows") == 0)
        return RunRowCost();
    return RunFake();
}

// Downloads one torrent with libtorrent alone, for the download benchmark
// (not shipped): the library build, session settings and disk back end of
// CRV.exe, without its windows, alerts or logs, so that a run under Wine
// shows how much of CRV.exe's time is the library's there.
//   ltleech TORRENT SAVE_FOLDER [SECONDS]
// Prints the wall-clock time (seconds since 1970) at which every piece was
// checked and exits 0; exits 1 when it did not finish within SECONDS (600
// unless given), 2 for a torrent that cannot be read.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "engine/SessionSetup.h"
#include "platform/StringConv.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: ltleech TORRENT SAVE_FOLDER [SECONDS]\n");
        return 2;
    }
    lt::error_code ec;
    auto info = std::make_shared<lt::torrent_info>(platform::WideToUtf8(argv[1]), ec);
    if (ec) {
        std::fprintf(stderr, "%s\n", ec.message().c_str());
        return 2;
    }
    NetworkFeatures off;
    off.dht = off.lsd = off.upnp = off.natpmp = false;
    lt::settings_pack pack = BuildSessionSettings(0, off);
    // as the native leg: nothing reads alerts
    pack.set_int(lt::settings_pack::alert_mask, 0);
    lt::session_params params(std::move(pack));
    params.disk_io_constructor = lt::posix_disk_io_constructor;
    lt::session session(std::move(params));

    lt::add_torrent_params torrent;
    torrent.ti = std::move(info);
    torrent.save_path = platform::WideToUtf8(argv[2]);
    lt::torrent_handle handle = session.add_torrent(std::move(torrent));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(argc > 3 ? _wtoi(argv[3]) : 600);
    while (std::chrono::steady_clock::now() < deadline) {
        if (handle.status({}).is_seeding) {
            const std::chrono::duration<double> now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("%.6f\n", now.count());
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 1;
}

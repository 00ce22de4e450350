#include "engine/SessionSetup.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <utility>
#include <random>
#include <vector>

#include <libtorrent/alert.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/fingerprint.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/version.hpp>

#include "platform/ExceptionLog.h"
#include "core/Application.h"
#include "core/RegistrySettings.h"
#include "core/TraceLog.h"
#include "core/AtomicFile.h"
#include "engine/SessionState.h"
#include "platform/Hresult.h"

namespace {

constexpr char kDhtRouters[] = "router.bittorrent.com:6881,router.utorrent.com:6881,dht.transmissionbt.com:6881";

std::string& DhtRouters()
{
    static std::string routers = kDhtRouters;
    return routers;
}

// A feature's value: missing values start it and are written back as true;
// a value of the wrong type leaves the feature on, as libtorrent's default.
bool ReadFeature(const wchar_t* name, uint16_t traceEvent)
{
    bool value = true;
    const HRESULT hr = GetSettings()->GetBool(L"Options", name, &value);
    TraceScope event = TraceEvent(traceEvent);
    TraceAddInt32(event.record, hr);
    TraceAddBool(event.record, value);
    TraceEventCommit(event);
    if (hr == platform::kNotFound)
        GetSettings()->SetBool(L"Options", name, true);
    return FAILED(hr) ? true : value;
}

// The saved DHT state; a damaged file gives none.
lt::dht::dht_state LoadDhtState()
{
    std::string content;
    if (FAILED(ReadWholeFile(DhtStatePath(), content, 8u << 20)) || content.empty())
        return {};
    try {
        lt::error_code ec;
        const lt::bdecode_node node = lt::bdecode(lt::span<const char>(content.data(), content.size()), ec);
        if (ec)
            return {};
        return lt::read_session_params(node, lt::session::save_dht_state).dht_state;
    } catch (...) {
        platform::LogCurrentException(L"DHT state");
        return {};
    }
}

} // namespace

std::wstring DhtStatePath()
{
    return GetSettings()->GetDataFolder() + L"session.dht";
}

uint16_t RandomListenPort()
{
    static std::mt19937 generator(static_cast<unsigned>(std::time(nullptr)) ^ ::GetCurrentProcessId());
    return static_cast<uint16_t>(std::uniform_int_distribution<int>(10001, 65534)(generator));
}

uint16_t ReadListenPort()
{
    uint16_t port = RandomListenPort();
    bool randomize = false;
    GetSettings()->GetBool(L"Options", L"RandomizePort", &randomize);
    if (!randomize) {
        DWORD stored = port;
        if (SUCCEEDED(GetSettings()->GetDword(L"Options", L"ListeningPort", &stored)))
            port = static_cast<uint16_t>(stored & 0xFFFF);
    }
    return port;
}

NetworkFeatures ReadNetworkFeatures()
{
    NetworkFeatures features;
    features.dht = ReadFeature(L"EnableDHT", 7);
    features.lsd = ReadFeature(L"EnableLSD", 11);
    features.upnp = ReadFeature(L"EnableUPnP", 12);
    features.natpmp = ReadFeature(L"EnableNAT-PMP", 13);
    return features;
}

lt::settings_pack BuildSessionSettings(uint16_t port, const NetworkFeatures& features)
{
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::peer_fingerprint,
                 lt::generate_fingerprint("LT", LIBTORRENT_VERSION_MAJOR, LIBTORRENT_VERSION_MINOR,
                                          LIBTORRENT_VERSION_TINY));
    pack.set_str(lt::settings_pack::user_agent, GetUserAgent());
    const std::string p = std::to_string(port);
    pack.set_str(lt::settings_pack::listen_interfaces, "0.0.0.0:" + p + ",[::]:" + p);
    pack.set_bool(lt::settings_pack::listen_system_port_fallback, false);
    lt::alert_category_t mask = lt::alert_category::error | lt::alert_category::storage |
                                lt::alert_category::tracker | lt::alert_category::status |
                                lt::alert_category::piece_progress | lt::alert_category::block_progress;
    if (features.dht)
        mask |= lt::alert_category::dht;
    pack.set_int(lt::settings_pack::alert_mask, static_cast<int>(static_cast<std::uint32_t>(mask)));
    pack.set_int(lt::settings_pack::alert_queue_size, 10000);
    pack.set_bool(lt::settings_pack::enable_dht, features.dht);
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, features.dht ? DhtRouters() : std::string());
    pack.set_bool(lt::settings_pack::enable_lsd, features.lsd);
    pack.set_bool(lt::settings_pack::enable_upnp, features.upnp);
    pack.set_bool(lt::settings_pack::enable_natpmp, features.natpmp);
    pack.set_int(lt::settings_pack::active_seeds, -1);
    pack.set_int(lt::settings_pack::active_limit, -1);
    pack.set_bool(lt::settings_pack::use_dht_as_fallback, false);
    // Peers are told apart by address and port: peers sharing an address (one
    // NAT, one machine) each get a connection, and reaching one of our own
    // listen sockets through a tracker's list bans that endpoint, not the
    // whole address with every other peer behind it.
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    // At exit the session waits for the trackers' replies to "stopped": a
    // second at most, not the library's five.
    pack.set_int(lt::settings_pack::stop_tracker_timeout, 1);
    // Peers are reached over TCP, which every peer speaks. The library would
    // try uTP first and fall back to TCP only after the uTP connect time-out
    // (3 s), so each peer without uTP started that much later. Peers that
    // connect to us over uTP are still accepted.
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    // What is queued for a peer's socket (sent or being read from disk): under
    // Wine a send's completion comes back later than natively, and the
    // library's targets (10 KiB at first, 500 KiB at most) let the socket run
    // dry between sends. The peer's own requests still bound it.
    pack.set_int(lt::settings_pack::send_buffer_low_watermark, 512 * 1024);
    pack.set_int(lt::settings_pack::send_buffer_watermark, 1024 * 1024);
    return pack;
}

void TraceExtensionStep(int32_t step)
{
    TraceScope event = TraceEvent(6);
    TraceAddInt32(event.record, step);
    TraceEventCommit(event);
}

// The library's default extensions (ut_pex, ut_metadata, smart_ban) taken in
// one by one, each step in the trace log: 0, then one before each extension
// (1 stands where the separate metadata extension of old went, now part of
// ut_metadata), and 4 after the last.
void AddTracedExtensions(lt::session_params& params)
{
    std::vector<std::shared_ptr<lt::plugin>> extensions;
    extensions.swap(params.extensions);
    int32_t step = 0;
    TraceExtensionStep(step++);
    for (std::shared_ptr<lt::plugin>& extension : extensions) {
        TraceExtensionStep(step++);
        params.extensions.push_back(std::move(extension));
    }
    TraceExtensionStep(step);
}

std::unique_ptr<lt::session> CreateSession()
{
    TraceScope creation = TraceEnter(3);
    TraceAddString(creation.record, "LT", 2);
    TraceAddInt32(creation.record, LIBTORRENT_VERSION_MAJOR);
    TraceAddInt32(creation.record, LIBTORRENT_VERSION_MINOR);
    TraceAddInt32(creation.record, LIBTORRENT_VERSION_TINY);
    TraceAddInt32(creation.record, 0);
    TraceEventCommit(creation);

    const uint16_t port = ReadListenPort();
    {
        TraceScope event = TraceEvent(5);
        TraceAddUInt32(event.record, port);
        TraceEventCommit(event);
    }
    const NetworkFeatures features = ReadNetworkFeatures();

    lt::session_params params(BuildSessionSettings(port, features));
    // The memory-mapped disk back end corrupts the heap under Wine. The portable
    // one is built patched (scripts/libtorrent-posix-files-open.patch): it keeps
    // files open between blocks and hashes pieces as they are written.
    params.disk_io_constructor = lt::posix_disk_io_constructor;
    AddTracedExtensions(params);
    if (features.dht)
        params.dht_state = LoadDhtState();
    auto session = std::make_unique<lt::session>(std::move(params));

    GetSettings()->SetDword(L"Options", L"ListeningPort", session->listen_port());
    LoadSessionState(*session);
    TraceLeave(creation);
    return session;
}

bool StartDht(lt::session& session)
{
    TraceScope scope = TraceEnter(8);
    TraceEventCommit(scope);
    bool running = false;
    try {
        lt::settings_pack pack;
        pack.set_str(lt::settings_pack::dht_bootstrap_nodes, DhtRouters());
        pack.set_bool(lt::settings_pack::enable_dht, true);
        pack.set_int(lt::settings_pack::alert_mask,
                     session.get_settings().get_int(lt::settings_pack::alert_mask) |
                         static_cast<int>(static_cast<std::uint32_t>(lt::alert_category::dht)));
        session.set_dht_state(LoadDhtState());
        session.apply_settings(std::move(pack));
        // Asked after the settings on the network thread, so it tells their outcome.
        running = session.is_dht_running();
    } catch (...) {
        platform::LogCurrentException(L"Start DHT");
    }
    {
        TraceScope event = TraceEvent(9);
        TraceAddBool(event.record, running);
        TraceEventCommit(event);
    }
    TraceLeave(scope);
    return running;
}

void StopDht(lt::session& session)
{
    TraceScope scope = TraceEnter(10);
    TraceEventCommit(scope);
    lt::settings_pack pack;
    pack.set_bool(lt::settings_pack::enable_dht, false);
    session.apply_settings(std::move(pack));
    TraceLeave(scope);
}

void SaveDhtState(lt::session& session)
{
    const std::vector<char> buffer =
        lt::write_session_params_buf(session.session_state(lt::session::save_dht_state), lt::session::save_dht_state);
    WriteFileAtomically(DhtStatePath(), std::string(buffer.begin(), buffer.end()));
}

uint16_t ListenOn(lt::session& session, uint16_t port)
{
    {
        TraceScope event = TraceEvent(5);
        TraceAddUInt32(event.record, port);
        TraceEventCommit(event);
    }
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces,
                 WithListenPort(session.get_settings().get_str(lt::settings_pack::listen_interfaces), port));
    session.apply_settings(std::move(pack));
    // Answered after the sockets were reopened: the port listened on now.
    return session.listen_port();
}

void SetNetworkFeature(lt::session& session, NetworkFeature feature, bool on)
{
    lt::settings_pack pack;
    switch (feature) {
    case NetworkFeature::lsd:
        pack.set_bool(lt::settings_pack::enable_lsd, on);
        break;
    case NetworkFeature::upnp:
        pack.set_bool(lt::settings_pack::enable_upnp, on);
        break;
    case NetworkFeature::natpmp:
        pack.set_bool(lt::settings_pack::enable_natpmp, on);
        break;
    }
    session.apply_settings(std::move(pack));
}

std::string WithListenPort(const std::string& interfaces, uint16_t port)
{
    std::string result;
    size_t start = 0;
    while (start <= interfaces.size()) {
        size_t end = interfaces.find(',', start);
        if (end == std::string::npos)
            end = interfaces.size();
        std::string entry = interfaces.substr(start, end - start);
        const size_t colon = entry.rfind(':');
        const size_t bracket = entry.rfind(']');
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
            size_t digits = colon + 1;
            while (digits < entry.size() && entry[digits] >= '0' && entry[digits] <= '9')
                ++digits;
            entry = entry.substr(0, colon + 1) + std::to_string(port) + entry.substr(digits); // keeps an "s" flag
            if (!result.empty())
                result += ',';
            result += entry;
        }
        start = end + 1;
    }
    if (result.empty())
        result = "0.0.0.0:" + std::to_string(port) + ",[::]:" + std::to_string(port);
    return result;
}

std::string SetDhtRouters(std::string routers)
{
    return std::exchange(DhtRouters(), std::move(routers));
}

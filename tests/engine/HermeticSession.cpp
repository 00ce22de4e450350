#include "HermeticSession.h"

#include <libtorrent/alert.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session_params.hpp>

lt::settings_pack HermeticSettings()
{
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::listen_system_port_fallback, false);
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, "");
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    // A peer whose connection closed may be connected again a second later
    // (the library's wait is a minute, once a peer's two quick reconnects are
    // spent): a test that connects its sessions again reaches the peer.
    pack.set_int(lt::settings_pack::min_reconnect_time, 1);
    pack.set_int(lt::settings_pack::alert_mask,
                 lt::alert_category::error | lt::alert_category::status | lt::alert_category::storage);
    return pack;
}

std::unique_ptr<lt::session> MakeHermeticSession(lt::settings_pack settings)
{
    lt::session_params params(std::move(settings));
    params.disk_io_constructor = lt::posix_disk_io_constructor;
    return std::make_unique<lt::session>(std::move(params));
}

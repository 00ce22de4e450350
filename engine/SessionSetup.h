#pragma once
// The libtorrent session of the program: every setting is decided from the
// registry before the session exists, so a network feature the user turned
// off is never started, not even for a moment. User-interface thread.
#include <cstdint>
#include <memory>
#include <string>

#include <libtorrent/fwd.hpp>
#include <libtorrent/settings_pack.hpp>

struct NetworkFeatures {
    bool dht = true;
    bool lsd = true;
    bool upnp = true;
    bool natpmp = true;
};

// A port from 10001 to 65534, every value equally likely.
uint16_t RandomListenPort();

// "RandomizePort"/"ListeningPort", and the four features with their defaults
// written back when missing.
uint16_t ReadListenPort();
NetworkFeatures ReadNetworkFeatures();

lt::settings_pack BuildSessionSettings(uint16_t port, const NetworkFeatures& features);

// Creates the session, stores the port it listens on in "ListeningPort" and
// applies "session.state".
std::unique_ptr<lt::session> CreateSession();

// The DHT with its routers and saved state; true when it runs afterwards.
bool StartDht(lt::session& session);
void StopDht(lt::session& session);
void SaveDhtState(lt::session& session);

// Listens on the port (0: the system chooses) on the interfaces the session
// listens on; the port listened on afterwards (0 when none could be opened).
uint16_t ListenOn(lt::session& session, uint16_t port);
// "listen_interfaces" with every entry's port replaced; every interface when
// it names none.
std::string WithListenPort(const std::string& interfaces, uint16_t port);

// The DHT's bootstrap routers, "host:port,..."; tests set none. The previous back.
std::string SetDhtRouters(std::string routers);

enum class NetworkFeature { lsd, upnp, natpmp };
void SetNetworkFeature(lt::session& session, NetworkFeature feature, bool on);

std::wstring DhtStatePath();

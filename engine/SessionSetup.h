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

bool StartDht(lt::session& session);
void StopDht(lt::session& session);
void SaveDhtState(lt::session& session);

std::wstring DhtStatePath();

#pragma once
// A libtorrent session for tests: 127.0.0.1 only; DHT, local discovery,
// UPnP, NAT-PMP and bootstrap nodes off; the posix disk back end (the
// memory-mapped one corrupts the heap under Wine).
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <memory>

lt::settings_pack HermeticSettings();
std::unique_ptr<lt::session> MakeHermeticSession(lt::settings_pack settings = HermeticSettings());

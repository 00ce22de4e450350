#pragma once
// A libtorrent session for tests: 127.0.0.1 only; DHT, local discovery,
// UPnP, NAT-PMP and bootstrap nodes off; the posix disk back end (the
// memory-mapped one corrupts the heap under Wine).
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <libtorrent/alert.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

lt::settings_pack HermeticSettings();
std::unique_ptr<lt::session> MakeHermeticSession(lt::settings_pack settings = HermeticSettings());

// Pops the session's alerts until one of type T answers `match` (at most 30 s).
template <class T>
bool WaitForAlert(lt::session& session, const std::function<bool(const T&)>& match)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        session.wait_for_alert(std::chrono::milliseconds(100));
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts);
        for (lt::alert* a : alerts)
            if (const T* t = lt::alert_cast<T>(a); t && match(*t))
                return true;
    }
    return false;
}

// The job manager: the options dialog and the network settings it applies.
#include "engine/JobManager.h"

#include <libtorrent/session.hpp>

#include "core/RegistrySettings.h"
#include "platform/ExceptionLog.h"

bool CJobManager::StartDht()
{
    // The :: is needed: unqualified, the name would find this method instead of the free function.
    // Without a session the result is false.
    const bool running = m_session && ::StartDht(*m_session);
    GetJobManagerUi().RefreshMainWindow();
    return running;
}

void CJobManager::StopDht()
{
    if (m_session)
        ::StopDht(*m_session);
    GetJobManagerUi().RefreshMainWindow();
}

uint16_t CJobManager::ApplyListenPort(uint16_t port)
{
    if (!m_session)
        return 0;
    // The port ListenOn returns is stored and returned, not the one asked for. Without a session
    // the stored port stays as it was.
    const uint16_t listening = ListenOn(*m_session, port);
    GetSettings()->SetDword(L"Options", L"ListeningPort", listening);
    return listening;
}

void CJobManager::ApplyNetworkFeatures(const NetworkFeatures& features)
{
    // Stored also without a session: the next start takes them.
    CRegistrySettings* settings = GetSettings();
    if (settings->SetBool(L"Options", L"EnableDHT", features.dht) == S_OK && m_session) {
        if (features.dht)
            settings->SetBool(L"Options", L"EnableDHT", StartDht());
        else
            StopDht();
    }
    const std::pair<const wchar_t*, std::pair<NetworkFeature, bool>> others[] = {
        {L"EnableLSD", {NetworkFeature::lsd, features.lsd}},
        {L"EnableUPnP", {NetworkFeature::upnp, features.upnp}},
        {L"EnableNAT-PMP", {NetworkFeature::natpmp, features.natpmp}},
    };
    // A value that could not be stored is not applied to the session either.
    for (const auto& [name, feature] : others)
        if (settings->SetBool(L"Options", name, feature.second) == S_OK && m_session)
            SetNetworkFeature(*m_session, feature.first, feature.second);
}

void CJobManager::OnOptions()
{
    // The dialog's modal loop still dispatches messages, so a second options command can arrive
    // while the first is open.
    if (ExitBoxIsOpen() || m_optionsOpen)
        return;
    m_optionsOpen = true;
    try {
        IJobManagerUi& ui = GetJobManagerUi();
        ui.ShowOptions(::GetActiveWindow(), ui.GetMainWindow() == nullptr);
    } catch (...) {
        platform::LogCurrentException(L"Options dialog");
    }
    // Reached after an exception too; otherwise the dialog could not be opened again.
    m_optionsOpen = false;
    RepostQuitAfterModalLoop();
}

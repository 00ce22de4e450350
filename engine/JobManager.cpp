#include "engine/JobManager.h"

#include <cstring>
#include <objbase.h>

#include <libtorrent/session.hpp>

#include "core/RegistrySettings.h"
#include "engine/SessionSetup.h"
#include "engine/SessionState.h"
#include "platform/AppModule.h"
#include "resources/resource.h"

namespace {

CJobManager* g_jobManager = nullptr;

} // namespace

CJobManager* GetJobManager()
{
    if (!g_jobManager)
        new CJobManager; // the constructor stores the singleton before creating the window
    return g_jobManager;
}

void DeleteJobManager()
{
    delete g_jobManager;
    g_jobManager = nullptr;
}

platform::WndClassInfo& CJobManager::GetWndClassInfo()
{
    static platform::WndClassInfo info = [] {
        platform::WndClassInfo i;
        i.className = kJobManagerWindowClass;
        i.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        i.background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        i.cursor = IDC_ARROW;
        return i;
    }();
    return info;
}

CJobManager::CJobManager()
{
    m_stopEvent.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    m_readyEvent.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_jobManager = this;
    try {
        m_session = CreateSession();
    } catch (const std::exception& e) {
        m_log.Write((L"Session: " + std::wstring(e.what(), e.what() + std::strlen(e.what()))).c_str());
    }
    if (Create(nullptr, nullptr, nullptr, 0, 0))
        ShowWindow(SW_HIDE);
}

CJobManager::~CJobManager()
{
    if (IsWindow())
        DestroyWindow();
    if (g_jobManager == this)
        g_jobManager = nullptr;
}

void CJobManager::SetReady(bool autorun)
{
    m_autorun = autorun;
    if (m_readyEvent)
        ::SetEvent(m_readyEvent.Get());
}

void CJobManager::Shutdown()
{
    try {
        bool dht = false;
        if (m_session && SUCCEEDED(GetSettings()->GetBool(L"Options", L"EnableDHT", &dht)) && dht)
            SaveDhtState(*m_session);
    } catch (...) {
    }
    try {
        if (IsWindow())
            DestroyWindow();
    } catch (...) {
    }
    try {
        if (m_session) {
            // The proxy keeps the session's threads until they have stopped.
            lt::session_proxy proxy = m_session->abort();
            m_session.reset();
        }
    } catch (...) {
    }
    m_session.reset();
}

void CJobManager::PostQuit()
{
    PostMessage(WM_JM_QUIT);
}

BOOL CJobManager::OnIdle()
{
    ::CoFreeUnusedLibraries();
    return FALSE;
}

LRESULT CJobManager::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    if (platform::CMessageLoop* loop = platform::AppModule().GetMessageLoop())
        loop->AddIdleHandler(this);
    HINSTANCE instance = platform::AppModule().GetResourceInstance();
    auto loadIcon = [instance](int cx, int cy) {
        return static_cast<HICON>(
            ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
    };
    SetIcon(loadIcon(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)), TRUE);
    SetIcon(loadIcon(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON)), FALSE);
    SetTimer(kSaveTimer, kSaveTimerPeriodMs);
    return 0;
}

LRESULT CJobManager::OnTimer(UINT, WPARAM id, LPARAM, BOOL&)
{
    if (id == kSaveTimer)
        OnSaveTimer();
    return 0;
}

void CJobManager::OnSaveTimer()
{
    // Killed while it works and armed again after: a slow round delays the
    // next one instead of queueing timer messages.
    KillTimer(kSaveTimer);
    if (m_session)
        SaveSessionState(*m_session);
    SetTimer(kSaveTimer, kSaveTimerPeriodMs);
}

LRESULT CJobManager::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    if (platform::CMessageLoop* loop = platform::AppModule().GetMessageLoop())
        loop->RemoveIdleHandler(this);
    if (m_stopEvent)
        ::SetEvent(m_stopEvent.Get());
    m_stopEvent.Reset();
    return 1;
}

LRESULT CJobManager::OnQuit(UINT, WPARAM, LPARAM, BOOL&)
{
    ::PostQuitMessage(0);
    return TRUE;
}

LRESULT CJobManager::OnPing(UINT, WPARAM, LPARAM, BOOL&)
{
    return static_cast<LRESULT>(::GetCurrentProcessId());
}

LRESULT CJobManager::OnShowMainWindow(UINT, WPARAM, LPARAM, BOOL&)
{
    // The main window comes with the user interface; until then there is nothing to show.
    return 0;
}

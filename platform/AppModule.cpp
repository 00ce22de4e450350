/*
 * Holds the instance handle, a map from thread id to message loop and the functions to run at
 * termination. One mutex guards the map and the function list; the loops are not owned.
 */
#include "platform/AppModule.h"

namespace platform {

CAppModule& AppModule()
{
    static CAppModule module;
    return module;
}

HRESULT CAppModule::Init(HINSTANCE instance)
{
    m_instance = instance;
    return S_OK;
}

void CAppModule::Term()
{
    std::vector<std::function<void()>> funcs;
    {
        // The list is taken under the lock but run after its release, so a term function may call
        // the module without deadlocking; one added meanwhile waits for another Term.
        std::lock_guard<std::mutex> guard(m_lock);
        funcs.swap(m_termFuncs);
        m_loops.clear();
    }
    for (auto it = funcs.rbegin(); it != funcs.rend(); ++it)
        (*it)();
}

HINSTANCE CAppModule::GetModuleInstance() const
{
    // Tests use the module without Init: the executable's own instance serves.
    return m_instance ? m_instance : ::GetModuleHandleW(nullptr);
}

bool CAppModule::AddMessageLoop(CMessageLoop* loop)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An existing entry stays, so a second loop for the same thread yields false.
    return m_loops.emplace(::GetCurrentThreadId(), loop).second;
}

bool CAppModule::RemoveMessageLoop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loops.erase(::GetCurrentThreadId()) != 0;
}

CMessageLoop* CAppModule::GetMessageLoop(DWORD threadId) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_loops.find(threadId);
    return it == m_loops.end() ? nullptr : it->second;
}

void CAppModule::AddTermFunc(std::function<void()> func)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_termFuncs.push_back(std::move(func));
}

} // namespace platform

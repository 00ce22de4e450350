#pragma once
// The application module: instance handle, the message loop of each thread,
// functions to run at termination.
#include <functional>
#include <map>
#include <mutex>
#include <vector>
#include <windows.h>

namespace platform {

class CMessageLoop;

class CAppModule {
public:
    HRESULT Init(HINSTANCE instance);
    // Runs the registered term functions (newest first) and forgets the loops.
    void Term();

    HINSTANCE GetModuleInstance() const;
    HINSTANCE GetResourceInstance() const { return GetModuleInstance(); }

    bool AddMessageLoop(CMessageLoop* loop);      // for the calling thread
    bool RemoveMessageLoop();                     // the calling thread's entry
    CMessageLoop* GetMessageLoop(DWORD threadId = ::GetCurrentThreadId()) const;

    void AddTermFunc(std::function<void()> func);

private:
    HINSTANCE m_instance = nullptr;
    mutable std::mutex m_lock;
    std::map<DWORD, CMessageLoop*> m_loops;
    std::vector<std::function<void()>> m_termFuncs;
};

// The process-wide module object.
CAppModule& AppModule();

} // namespace platform

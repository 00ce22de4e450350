#pragma once
// The job manager: one per process, created on first use on the
// user-interface thread. Its hidden top-level window is how the rest of the
// program and a second instance talk to it.
#include <memory>
#include <windows.h>

#include <libtorrent/fwd.hpp>

#include "core/Log.h"
#include "engine/JobManagerMessages.h"
#include "platform/Handle.h"
#include "platform/MessageLoop.h"
#include "platform/WindowImpl.h"

constexpr UINT_PTR kSaveTimer = 2008;     // every 10 s: resume data, session state
constexpr UINT kSaveTimerPeriodMs = 10000;

class CJobManager : public platform::CWindowImpl<CJobManager>, public platform::CIdleHandler {
public:
    CJobManager();
    ~CJobManager() override;

    static platform::WndClassInfo& GetWndClassInfo();

    // Stores the autorun flag, then signals the ready event.
    void SetReady(bool autorun);
    // After the message loop: destroys the hidden window. Swallows every exception.
    void Shutdown();

    void PostQuit();
    bool IsAutorun() const { return m_autorun; }
    CLog& GetLog() { return m_log; }
    // Created with the manager, before its window; null after Shutdown.
    lt::session* GetSession() { return m_session.get(); }
    HANDLE GetReadyEvent() const { return m_readyEvent.Get(); }

    BOOL OnIdle() override;

    BEGIN_MSG_MAP(CJobManager)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_JM_QUIT, OnQuit)
        MESSAGE_HANDLER(WM_JM_PING, OnPing)
        MESSAGE_HANDLER(WM_JM_SHOW_MAIN_WINDOW, OnShowMainWindow)
        MESSAGE_HANDLER(WM_QUERYENDSESSION, OnQueryEndSession)
    END_MSG_MAP()

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnTimer(UINT, WPARAM id, LPARAM, BOOL&);
    void OnSaveTimer();
    LRESULT OnQuit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPing(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowMainWindow(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnQueryEndSession(UINT, WPARAM, LPARAM, BOOL&) { return TRUE; }

    CLog m_log;
    std::unique_ptr<lt::session> m_session;
    platform::CHandle m_stopEvent;
    platform::CHandle m_readyEvent;
    bool m_autorun = false;
};

// The manager, constructed on the first call (user-interface thread only).
CJobManager* GetJobManager();
void DeleteJobManager();

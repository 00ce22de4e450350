#pragma once
// The user-interface thread's message loop with message filters and idle handlers.
#include <vector>
#include <windows.h>

namespace platform {

class CMessageFilter {
public:
    virtual BOOL PreTranslateMessage(MSG* msg) = 0;

protected:
    ~CMessageFilter() = default;
};

class CIdleHandler {
public:
    virtual BOOL OnIdle() = 0;

protected:
    ~CIdleHandler() = default;
};

// Order of one round: message filters (newest first), then IsDialogMessage
// for the registered modeless dialogs, then translate and dispatch; idle
// handlers run whenever the queue is empty after a non-idle message.
// Filters, dialogs and idle handlers may be added or removed from inside
// their own calls.
class CMessageLoop {
public:
    virtual ~CMessageLoop() = default;

    void AddMessageFilter(CMessageFilter* filter);
    void RemoveMessageFilter(CMessageFilter* filter);
    void AddIdleHandler(CIdleHandler* handler);
    void RemoveIdleHandler(CIdleHandler* handler);
    void AddDialog(HWND dialog);
    void RemoveDialog(HWND dialog);

    // Runs until WM_QUIT; returns its exit code.
    int Run();

    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnIdle(int idleCount);

protected:
    static bool IsIdleMessage(const MSG& msg);

    MSG m_msg{};

private:
    std::vector<CMessageFilter*> m_filters;
    std::vector<CIdleHandler*> m_idleHandlers;
    std::vector<HWND> m_dialogs;
};

} // namespace platform

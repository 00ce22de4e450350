/*
 * Tracks the messages a window object is handling and runs OnFinalMessage when none is left. Each
 * scope holds its own MSG and the pointer to the previous one, so leaving a nested message brings
 * the outer one back.
 */
#include "platform/WindowObjectRoot.h"

#include <cstdio>
#include <string>

#include "platform/ExceptionLog.h"

namespace platform {

CWindowObjectRoot::CurrentMessageScope::CurrentMessageScope(CWindowObjectRoot& owner, HWND window, UINT message,
                                                            WPARAM wParam, LPARAM lParam)
    : m_owner(owner), m_saved(owner.m_currentMsg)
{
    m_message.hwnd = window;
    m_message.message = message;
    m_message.wParam = wParam;
    m_message.lParam = lParam;
    m_owner.m_currentMsg = &m_message;
    ++m_owner.m_depth;
}

CWindowObjectRoot::CurrentMessageScope::~CurrentMessageScope()
{
    --m_owner.m_depth;
    m_owner.m_currentMsg = m_saved;
}

void CWindowObjectRoot::LogHandlerException(const wchar_t* kind, UINT message)
{
    wchar_t number[16];
    // The text's 11 characters, four hex digits and the null fill the 16 exactly.
    std::swprintf(number, 16, L" message 0x%04X", message);
    LogCurrentException((std::wstring(kind) + number).c_str());
}

bool CWindowObjectRoot::RunFinalMessageIfDue(HWND window, const wchar_t* where)
{
    // If a handler at depth 1 destroys the window, WM_NCDESTROY runs at depth 2 and returns to 1,
    // so the call waits until the outer handler is done.
    if (m_depth != 0 || !m_finalPending)
        return false;
    // Both members are reset before the call, since the object may not exist after it.
    m_finalPending = false;
    m_hWnd = nullptr;
    try {
        OnFinalMessage(window); // may delete this
    } catch (...) {
        LogCurrentException(where);
    }
    return true;
}

} // namespace platform

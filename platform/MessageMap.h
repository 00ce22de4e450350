#pragma once
// Message maps: a class lists its handlers between BEGIN_MSG_MAP and
// END_MSG_MAP; the list becomes its ProcessWindowMessage. A handler clears
// bHandled to let the message go on down the list. Mix-ins are chained with
// CHAIN_MSG_MAP. What no entry handles goes to the default procedure.
#include <windows.h>

namespace platform {

class CMessageMap {
public:
    virtual BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result, DWORD mapId = 0) = 0;

protected:
    ~CMessageMap() = default;
};

} // namespace platform

// The opening both map kinds share; `overriding` is override or nothing.
#define CRV_OPEN_MSG_MAP_(overriding)                                                                \
public:                                                                                              \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                              DWORD dwMsgMapID = 0) overriding                                       \
    {                                                                                                \
        BOOL bHandled = TRUE;                                                                        \
        (void)hWnd;                                                                                  \
        (void)bHandled;                                                                              \
        switch (dwMsgMapID) {                                                                        \
        case 0:

#define BEGIN_MSG_MAP(theClass) CRV_OPEN_MSG_MAP_(override)

// Same as BEGIN_MSG_MAP for mix-ins that are not themselves a CMessageMap.
#define BEGIN_MSG_MAP_MIXIN(theClass) CRV_OPEN_MSG_MAP_()

// Every handler entry: when `condition` holds, `call` gives the result, and a
// handler that leaves bHandled set ends the map.
#define CRV_HANDLE_IF_(condition, call) \
    if (condition) {                    \
        bHandled = TRUE;                \
        lResult = call;                 \
        if (bHandled)                   \
            return TRUE;                \
    }

#define CRV_COMMAND_CALL_(func) func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled)
#define CRV_NOTIFY_CALL_(func) func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled)

#define MESSAGE_HANDLER(msg, func) CRV_HANDLE_IF_(uMsg == (msg), func(uMsg, wParam, lParam, bHandled))

#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func) \
    CRV_HANDLE_IF_(uMsg >= (msgFirst) && uMsg <= (msgLast), func(uMsg, wParam, lParam, bHandled))

// WM_TIMER of one timer only; the others go on down the map.
#define TIMER_ID_HANDLER(timerId, func) \
    CRV_HANDLE_IF_(uMsg == WM_TIMER && wParam == (timerId), func(uMsg, wParam, lParam, bHandled))

#define COMMAND_ID_HANDLER(id, func) \
    CRV_HANDLE_IF_(uMsg == WM_COMMAND && LOWORD(wParam) == (id), CRV_COMMAND_CALL_(func))

#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                 \
    CRV_HANDLE_IF_(uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast), \
                   CRV_COMMAND_CALL_(func))

#define NOTIFY_HANDLER(id, notifyCode, func)                                                   \
    CRV_HANDLE_IF_(uMsg == WM_NOTIFY &&                                                        \
                       reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id) && \
                       reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(notifyCode), \
                   CRV_NOTIFY_CALL_(func))

#define NOTIFY_CODE_HANDLER(notifyCode, func)                                                          \
    CRV_HANDLE_IF_(uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(notifyCode), \
                   CRV_NOTIFY_CALL_(func))

#define CHAIN_MSG_MAP(theChainClass)                                                        \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))           \
        return TRUE;

#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))         \
        return TRUE;

#define ALT_MSG_MAP(msgMapID) \
    break;                    \
    case msgMapID:

#define END_MSG_MAP() \
    break;            \
    default:          \
        break;        \
        }             \
        return FALSE; \
    }

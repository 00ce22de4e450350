/*
 * Pumps the thread's messages, offering them to the filters and dialogs before dispatch, and calls
 * the idle handlers once when a burst has been worked off. The three lists hold plain pointers and
 * window handles without owning them, so a filter or idle handler must be removed before it is
 * destroyed.
 */
#include "platform/MessageLoop.h"

#include <algorithm>

namespace platform {
namespace {

// Ignores null and repeated registrations, so one Remove undoes any number of adds.
template <class T>
void AddUnique(std::vector<T>& items, T item)
{
    if (item && std::find(items.begin(), items.end(), item) == items.end())
        items.push_back(item);
}

template <class T>
void Remove(std::vector<T>& items, T item)
{
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

} // namespace

void CMessageLoop::AddMessageFilter(CMessageFilter* filter) { AddUnique(m_filters, filter); }
void CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) { Remove(m_filters, filter); }
void CMessageLoop::AddIdleHandler(CIdleHandler* handler) { AddUnique(m_idleHandlers, handler); }
void CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) { Remove(m_idleHandlers, handler); }
void CMessageLoop::AddDialog(HWND dialog) { AddUnique(m_dialogs, dialog); }
void CMessageLoop::RemoveDialog(HWND dialog) { Remove(m_dialogs, dialog); }

BOOL CMessageLoop::PreTranslateMessage(MSG* msg)
{
    // Work on copies: a filter may remove itself or others.
    const std::vector<CMessageFilter*> filters = m_filters;
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
        // The live list is searched again so that a filter removed by an earlier one, and perhaps
        // destroyed, is not called.
        if (std::find(m_filters.begin(), m_filters.end(), *it) != m_filters.end() && (*it)->PreTranslateMessage(msg))
            return TRUE;
    }
    const std::vector<HWND> dialogs = m_dialogs;
    for (HWND dialog : dialogs) {
        // A true result means the dialog has already processed the message, so Run must not
        // dispatch it again.
        if (::IsWindow(dialog) && ::IsDialogMessageW(dialog, msg))
            return TRUE;
    }
    return FALSE;
}

BOOL CMessageLoop::OnIdle(int /*idleCount*/)
{
    const std::vector<CIdleHandler*> handlers = m_idleHandlers;
    for (CIdleHandler* handler : handlers) {
        if (std::find(m_idleHandlers.begin(), m_idleHandlers.end(), handler) != m_idleHandlers.end())
            handler->OnIdle();
    }
    return FALSE; // one idle round per burst of messages
}

bool CMessageLoop::IsIdleMessage(const MSG& msg)
{
    // Mouse moves and caret blinks arrive constantly; they do not end idleness.
    switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case 0x0118: // WM_SYSTIMER (caret blink)
        return false;
    default:
        return true;
    }
}

int CMessageLoop::Run()
{
    bool doIdle = true;
    int idleCount = 0;
    for (;;) {
        // A key press, for example, sets doIdle; once the queue is empty OnIdle runs once, its
        // FALSE clears doIdle, and GetMessageW blocks. A mouse move then wakes the loop without
        // another idle round.
        while (doIdle && !::PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                doIdle = false;
        }
        const BOOL got = ::GetMessageW(&m_msg, nullptr, 0, 0);
        if (got == -1)
            continue;
        if (!got)
            break;
        if (!PreTranslateMessage(&m_msg)) {
            ::TranslateMessage(&m_msg);
            ::DispatchMessageW(&m_msg);
        }
        if (IsIdleMessage(m_msg)) {
            doIdle = true;
            idleCount = 0;
        }
    }
    return static_cast<int>(m_msg.wParam);
}

} // namespace platform

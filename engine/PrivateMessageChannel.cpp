#include "engine/PrivateMessageChannel.h"

#include "core/JobManagerMessages.h"

WPARAM CPrivateMessageChannel::Add(const Request& request)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const WPARAM ticket = static_cast<WPARAM>(++m_lastTicket);
    m_pending.emplace(ticket, request);
    return ticket;
}

void CPrivateMessageChannel::Drop(WPARAM ticket)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending.erase(ticket);
}

bool CPrivateMessageChannel::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return false; // PostMessageW would post to the thread instead
    const WPARAM ticket = Add({message, wParam, lParam});
    if (::PostMessageW(window, WM_JM_PRIVATE, ticket, 0))
        return true;
    Drop(ticket);
    return false;
}

LRESULT CPrivateMessageChannel::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WPARAM ticket = Add({message, wParam, lParam});
    const LRESULT result = ::SendMessageW(window, WM_JM_PRIVATE, ticket, 0);
    Drop(ticket); // not taken when the window was gone
    return result;
}

bool CPrivateMessageChannel::Take(WPARAM ticket, Request& request)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_pending.find(ticket);
    if (it == m_pending.end())
        return false;
    request = it->second;
    m_pending.erase(it);
    return true;
}

size_t CPrivateMessageChannel::PendingCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pending.size();
}

#include "engine/PrivateMessageChannel.h"

#include <bcrypt.h>

#include "core/JobManagerMessages.h"

namespace {

// From the system's generator: a process that sees one ticket learns
// nothing about the next, so it cannot take a request by guessing.
WPARAM RandomTicket()
{
    WPARAM ticket = 0;
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&ticket), sizeof(ticket),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return 0;
    return ticket;
}

} // namespace

WPARAM CPrivateMessageChannel::Add(const Request& request)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // 0 names nothing; a ticket already pending is drawn again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const WPARAM ticket = RandomTicket();
        if (ticket != 0 && m_pending.emplace(ticket, request).second)
            return ticket;
    }
    return 0; // the generator failed: nothing is kept or sent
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
    if (ticket == 0)
        return false;
    if (::PostMessageW(window, WM_JM_PRIVATE, ticket, 0))
        return true;
    Drop(ticket);
    return false;
}

LRESULT CPrivateMessageChannel::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WPARAM ticket = Add({message, wParam, lParam});
    if (ticket == 0)
        return 0;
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

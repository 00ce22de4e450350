#pragma once
// Messages of the program's own threads to a window that other processes can
// find. Such a message may carry a pointer or ask to delete data, so it never
// travels in the window message itself: the request stays in this process and
// the window only receives WM_JM_PRIVATE with a random ticket. A message
// another process forges names no request: its numbers and pointers are never
// read, and a pending ticket cannot be guessed.
#include <cstdint>
#include <map>
#include <mutex>
#include <windows.h>

class CPrivateMessageChannel {
public:
    struct Request {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };

    // PostMessageW of the ticket; false (nothing kept) when the post failed.
    bool Post(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // SendMessageW of the ticket: the handler's result, 0 when it never ran.
    LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The request of a WM_JM_PRIVATE ticket, taken once; false for a ticket
    // this channel never gave or already handed out.
    bool Take(WPARAM ticket, Request& request);

    size_t PendingCount() const;

private:
    WPARAM Add(const Request& request);
    void Drop(WPARAM ticket);

    mutable std::mutex m_lock;
    std::map<WPARAM, Request> m_pending;
};

#pragma once
// A text that may change while it is read (a worker's status, a growing log),
// read whole in one call. Any thread.
#include <cstddef>
#include <string>

// `read(buffer, room)` copies at most room - 1 characters and a terminating
// null and returns how many it copied. A read that leaves room unused got the
// whole text of that moment; one that filled the buffer is repeated with twice
// the room. `length` (the text's length as last asked) is only the first guess:
// asking for the length, then reading that many, cuts a text that grew between.
template <class Read>
std::wstring WholeText(std::size_t length, Read read)
{
    std::wstring text;
    for (std::size_t room = length + 2;; room *= 2) {
        text.assign(room, L'\0');
        const std::size_t got = read(text.data(), room);
        if (got + 1 < room) {
            text.resize(got);
            return text;
        }
    }
}

/*
 * Grows a boundary until it no longer occurs in the data given to Scan. Each growth only lengthens
 * the old boundary, so data already found free of the shorter one needs no second look. Boundary()
 * is final only after the whole body has been scanned.
 */
#include "crash/BoundaryBuilder.h"

#include <cctype>
#include <cstdlib>

namespace halyard::crash {

char BoundaryBuilder::RandomCharacter()
{
    // Scales a 15-bit rand() value to 0..35: 16384 gives 18, which becomes 'i'. The final
    // remainder keeps larger values in range.
    const int value = static_cast<int>(static_cast<long long>(std::rand()) * 36 / 32768) % 36;
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

BoundaryBuilder::BoundaryBuilder()
{
    m_boundary = "--";
    for (int i = 0; i < 6; ++i)
        m_boundary += RandomCharacter();
}

BoundaryBuilder::BoundaryBuilder(std::string initial) : m_boundary(std::move(initial)) {}

void BoundaryBuilder::Scan(const char* data, size_t length)
{
    std::string text = m_recent;
    text.append(data, length);
    for (size_t at = 0; at + m_boundary.size() <= text.size();) {
        bool match = true;
        for (size_t i = 0; i < m_boundary.size(); ++i) {
            // Only the text is lowered, so a boundary passed to the constructor must be lower-case
            // already.
            if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
                static_cast<unsigned char>(m_boundary[i])) {
                match = false;
                break;
            }
        }
        if (!match) {
            ++at;
            continue;
        }
        const size_t next = at + m_boundary.size();
        // The added character must differ from the one after the match, or the boundary would
        // still occur here. At the end of the text there is none, and -1 rules nothing out.
        const int following = next < text.size() ? std::tolower(static_cast<unsigned char>(text[next])) : -1;
        char added;
        do
            added = RandomCharacter();
        while (added == following);
        m_boundary += added; // the same position is checked again
    }
    // Uses the grown length: after growth to 9 characters, 8 are kept, so a match at the very end
    // is checked again with the next data.
    const size_t keep = m_boundary.size() - 1;
    m_recent = text.size() > keep ? text.substr(text.size() - keep) : text;
}

} // namespace halyard::crash

/*
 * Makes new fuzz inputs by applying one to four random edits to a copy of an existing one. Each
 * choice, from the kind of edit to the position and length, draws on Next through Below, so the
 * order of the draws is part of the result: adding or moving one changes what a given seed
 * produces. The tables hold values near the limits of integer types and characters that text
 * formats give a meaning.
 */
#include "Mutator.h"

#include <algorithm>
#include <utility>

namespace {

const uint8_t kInterestingBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, '0', '9', ':', 'e', 'i', 'd', 'l',
                                     '-', '<', '>', '/', '\\', '.', '=', '"', '\'', ' ', '\r', '\n', '%'};
// Narrower writes keep the low bytes, so 0x8000 written one byte wide becomes 0x00.
const uint32_t kInterestingIntegers[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                                         0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 74, 264, 0x40};
// Several of these sit on either side of a limit: 255 and 256 for 8 bits, 2147483647 and
// 2147483648 for signed 32 bits. "00" and "-0" are odd spellings of zero.
const char* const kInterestingNumbers[] = {"0", "1", "-1", "00", "-0", "255", "256", "65536", "2147483647",
                                           "2147483648", "-2147483648", "4294967295", "4294967296",
                                           "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                                           "99999999999999999999", "18446744073709551616"};

} // namespace

// A seed of 0 gives the same stream as the constant that replaces it.
CMutator::CMutator(uint64_t seed, std::vector<std::string> dictionary, size_t maxLength)
    : m_state(seed ? seed : 0x9E3779B97F4A7C15ull), m_dictionary(std::move(dictionary)), m_maxLength(maxLength)
{
}

uint64_t CMutator::Next()
{
    // splitmix64: good enough spread, no state beyond one word.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The length limit is applied after the last round, so data may exceed it between rounds. An edit
// may also change nothing, so the result can equal base.
std::string CMutator::Mutate(const std::string& base, const std::string& other)
{
    std::string data = base;
    const size_t rounds = 1 + Below(4);
    for (size_t i = 0; i < rounds; ++i)
        MutateOnce(data, other);
    if (data.size() > m_maxLength)
        data.resize(m_maxLength);
    return data;
}

// The size is read once, before the edit, and bounds the positions below. Cases 6 and 7 share one
// body, which makes a token edit twice as likely as another kind.
void CMutator::MutateOnce(std::string& data, const std::string& other)
{
    const size_t size = data.size();
    switch (Below(13)) {
    case 0: // flip a bit
        if (size)
            data[Below(size)] ^= static_cast<char>(1u << Below(8));
        break;
    case 1: // an interesting byte
        if (size)
            data[Below(size)] = static_cast<char>(kInterestingBytes[Below(sizeof(kInterestingBytes))]);
        break;
    case 2: { // an interesting integer, little or big endian, 1, 2 or 4 bytes
        const size_t width = size_t{1} << Below(3);
        if (size < width)
            break;
        const uint32_t value = kInterestingIntegers[Below(sizeof(kInterestingIntegers) / sizeof(uint32_t))];
        const size_t at = Below(size - width + 1);
        const bool big = Below(2) == 0;
        // The value 0x100 at width 2 becomes 00 01 in little endian and 01 00 in big endian.
        for (size_t i = 0; i < width; ++i)
            data[at + (big ? width - 1 - i : i)] = static_cast<char>(value >> (8 * i));
        break;
    }
    case 3: { // random bytes inserted
        const size_t count = 1 + Below(8);
        std::string bytes;
        for (size_t i = 0; i < count; ++i)
            bytes += static_cast<char>(Next());
        data.insert(Below(size + 1), bytes);
        break;
    }
    case 4: // a range deleted
        if (size) {
            const size_t at = Below(size);
            // The length is at least 1 and at most what remains after the position, with 64 as the
            // ceiling.
            data.erase(at, 1 + Below(std::min<size_t>(size - at, 64)));
        }
        break;
    case 5: // a range copied elsewhere
        if (size) {
            const size_t at = Below(size);
            const std::string piece = data.substr(at, 1 + Below(std::min<size_t>(size - at, 64)));
            data.insert(Below(size + 1), piece);
        }
        break;
    case 6: // a dictionary token inserted
    case 7: // or written over the bytes
        if (!m_dictionary.empty()) {
            const std::string& token = m_dictionary[Below(m_dictionary.size())];
            // The position may equal the size, which appends. An overwrite removes no more bytes
            // than remain: a 3-byte token at position 4 of 5 bytes removes 1 and leaves 7.
            const size_t at = Below(size + 1);
            if (Below(2) == 0)
                data.insert(at, token);
            else
                data.replace(at, std::min(token.size(), size - at), token);
        }
        break;
    case 8: // spliced: our front, the other's back
        if (!other.empty()) {
            const size_t cut = Below(size + 1);
            data = data.substr(0, cut) + other.substr(Below(other.size()));
        }
        break;
    case 9: // cut short
        if (size)
            data.resize(Below(size));
        break;
    case 10: { // a piece repeated many times: long lines, deep nesting
        if (!size)
            break;
        const size_t at = Below(size);
        const std::string piece = data.substr(at, 1 + Below(std::min<size_t>(size - at, 8)));
        // This keeps the repeated text to about half the limit: with a limit of 4096, an 8-byte
        // piece is repeated at most 1 + 4096 / 17 = 241 times, 1928 bytes.
        const size_t times = 1 + Below(1 + m_maxLength / (piece.size() * 2 + 1));
        std::string repeated;
        for (size_t i = 0; i < times && repeated.size() < m_maxLength; ++i)
            repeated += piece;
        data.insert(at, repeated);
        break;
    }
    case 11: { // a decimal number rewritten (bencode lengths and integers)
        std::vector<size_t> starts;
        // A number starts at a digit with no digit before it, so "12:ab3" has starts 0 and 5. A
        // minus sign stays outside the number: "i-5e" rewritten with "-1" becomes "i--1e".
        for (size_t i = 0; i < size; ++i)
            if (data[i] >= '0' && data[i] <= '9' && (i == 0 || data[i - 1] < '0' || data[i - 1] > '9'))
                starts.push_back(i);
        if (starts.empty())
            break;
        const size_t at = starts[Below(starts.size())];
        size_t end = at;
        while (end < size && data[end] >= '0' && data[end] <= '9')
            ++end;
        const std::string number = Below(2) ? kInterestingNumbers[Below(sizeof(kInterestingNumbers) / sizeof(char*))]
                                            : std::to_string(Below(1000));
        data.replace(at, end - at, number);
        break;
    }
    default: { // two bytes swapped
        if (size < 2)
            break;
        // Both positions may be the same, which leaves the data as it was.
        std::swap(data[Below(size)], data[Below(size)]);
        break;
    }
    }
}

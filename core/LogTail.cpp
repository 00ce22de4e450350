/*
 * Turns the bytes appended to a log file into text for display. Poll reads one block at
 * m_readPosition, joins it to m_pending, lets FindLogLineCut decide how much may go and decodes
 * that part with FromOem. m_readPosition also counts the bytes still pending, so a cut never
 * causes a second read of them. Poll sets the restart flag and TakeRestarted clears it, so ask
 * after each Poll.
 */
#include "core/LogTail.h"

#include <vector>
#include <windows.h>

namespace {

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

std::wstring FromOem(const std::string& bytes)
{
    if (bytes.empty())
        return std::wstring();
    const int length = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

} // namespace

size_t FindLogLineCut(const std::string& bytes)
{
    size_t cut = 0;
    bool seenText = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!IsLineBreak(bytes[i])) {
            seenText = true;
            continue;
        }
        // seenText implies i > 0, so bytes[i - 1] exists. For "a\r\nb\r\n" the cut moves to 1,
        // then to 4: "a\r\nb" goes out and the last "\r\n" stays.
        if (seenText && !IsLineBreak(bytes[i - 1]))
            cut = i; // a run of line breaks begins after text
    }
    return cut;
}

bool CLogTail::TakeRestarted()
{
    const bool restarted = m_restarted;
    m_restarted = false;
    return restarted;
}

std::wstring CLogTail::Poll()
{
    HANDLE file = ::CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::wstring();
    LARGE_INTEGER size{};
    std::vector<char> block;
    if (::GetFileSizeEx(file, &size)) {
        if (static_cast<uint64_t>(size.QuadPart) < m_readPosition) {
            m_readPosition = 0; // a new file under the old name
            // The held bytes came from the old content and must not be joined to the new.
            m_pending.clear();
            m_restarted = true;
        }
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(m_readPosition);
        block.resize(kReadBytes);
        DWORD read = 0;
        if (::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
            ::ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &read, nullptr))
            block.resize(read);
        else
            block.clear();
    }
    ::CloseHandle(file);
    if (block.empty())
        return std::wstring();
    m_readPosition += block.size();
    m_pending.append(block.data(), block.size());
    size_t cut = FindLogLineCut(m_pending);
    if (cut == 0) {
        if (m_pending.size() < kMaxPendingBytes)
            return std::wstring(); // the line's end comes with a later read
        cut = m_pending.size();    // one endless line: shown as it is
        // Never between the two bytes of a double-byte character.
        while (cut > 0 && ::IsDBCSLeadByteEx(CP_OEMCP, static_cast<BYTE>(m_pending[cut - 1])))
            --cut;
        // If every byte has a lead byte's value, the loop backs down to 0; taking everything keeps
        // m_pending from growing further.
        if (cut == 0)
            cut = m_pending.size();
    }
    const std::string shown = m_pending.substr(0, cut);
    m_pending.erase(0, cut);
    return FromOem(shown);
}

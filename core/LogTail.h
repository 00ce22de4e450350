#pragma once
// Follows a text log file as it grows, like "tail -f": each Poll reads what
// was appended since (at most kReadBytes) and hands out the complete lines,
// decoded from the OEM code page the log is written in. A line still being
// written waits for its line break, however many reads it spans (bounded:
// kMaxPendingBytes without a break are handed out as they are). A file that
// became shorter than what was read (deleted and begun anew) is read again
// from its start. The file is read through its own handle, shared with the
// writer; no lock of the log is taken. One thread at a time.
#include <cstdint>
#include <string>

class CLogTail {
public:
    static constexpr size_t kReadBytes = 10240;
    static constexpr size_t kMaxPendingBytes = 1 << 20;

    explicit CLogTail(std::wstring path) : m_path(std::move(path)) {}

    // The text of the lines completed since the last call; empty when none
    // (also when the file cannot be opened: it is tried again next time).
    // The line break that ends the last line handed out is kept back and
    // begins the next text, so a line is never shown half.
    std::wstring Poll();
    // Bytes of the file handed out so far.
    uint64_t GetShownBytes() const { return m_readPosition - m_pending.size(); }
    // True once after the file was found shorter and read from its start.
    bool TakeRestarted();

private:
    std::wstring m_path;
    uint64_t m_readPosition = 0; // bytes read from the file
    std::string m_pending;       // read but not handed out: a line without its end
    bool m_restarted = false;
};

// Where a block of log text is cut so that only complete lines go: the
// offset of the first character of the last run of CR and LF characters that
// follows some other character; 0 when there is none (line breaks at the very
// start do not count).
size_t FindLogLineCut(const std::string& bytes);

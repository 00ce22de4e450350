#pragma once
// The program's text log: one numbered line per call, the lines of the last
// four seconds in memory, "CRV.log" in TEMP while file logging is on, and a
// time-stamped copy of every line in "c:\Crvapp.log". Files are opened and
// closed per line, or once per batch between BeginBatch and EndBatch. Write
// may be called from any thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/LogFileBatch.h"

class CLog {
public:
    // The lines written within one second, in order, each with its "\n":
    // UTF-8, half the memory of UTF-16 for the ASCII lines the alerts give.
    struct TEntry {
        int64_t time; // seconds since 1970-01-01 UTC
        std::string text;
    };
    using Clock = std::function<int64_t()>;

    CLog();
    // For tests: other files and another clock.
    CLog(std::wstring logFilePath, std::wstring debugFilePath, Clock clock);

    void Write(const wchar_t* text);
    void Write(std::wstring_view text);
    // Until the matching EndBatch (calls nest), the files' lines from every
    // thread are held in order; EndBatch appends them, one open per file.
    void BeginBatch();
    void EndBatch();
    // Switches file logging; returns the lines still in the window in `recent`
    // and whether there is at least one.
    bool SetStoreToFile(std::wstring& recent, bool store);
    // The same switch for a caller that has no use for the lines: nothing is
    // copied (the window may hold tens of thousands of lines).
    bool SetStoreToFile(bool store);

    const std::wstring& GetLogFilePath() const { return m_logFilePath; }

private:
    void Prune();
    // The local time of day of the debug copy, "hh:mm:ss"; under the lock.
    const std::wstring& DebugClock();
    // "[head] text\n" appended to the file, or held while batching.
    void AppendToFile(const std::wstring& path, std::wstring_view head, std::wstring_view text);
    void Remember(int64_t now, std::wstring_view head, std::wstring_view text);

    bool m_storeToFile = false;
    std::wstring m_logFilePath;
    std::deque<TEntry> m_entries;
    std::string m_lineBytes; // a line's bytes outside a batch
    std::wstring m_number;   // a line's number
    int32_t m_sequence = 0;
    std::wstring m_debugFilePath;
    Clock m_clock;
    int64_t m_debugSecond = -1;
    std::wstring m_debugClock;
    std::recursive_mutex m_lock;
    int m_batchDepth = 0;
    CLogFileBatch m_batch;
};

// Cuts the query part of every web address in a text (tracker passkeys):
// "http://t/announce?passkey=1 ok" gives "http://t/announce ok".
std::wstring StripUrlQueries(const std::wstring& text);

// Appends one line (or several) in text mode (LF becomes CR LF), in the OEM code page of
// the runtime locale; characters without a mapping become '?'. A file that
// cannot be opened skips the line.
void AppendLogLine(const std::wstring& path, const std::wstring& line);
// Appends `text` to `bytes` encoded as AppendLogLine writes it.
void EncodeLogText(std::wstring_view text, std::string& bytes);
// Appends encoded bytes to the file (created if missing) with one write;
// false when it cannot be opened. Others may read, write or delete the file
// meanwhile.
bool AppendLogBytes(const std::wstring& path, const std::string& bytes);

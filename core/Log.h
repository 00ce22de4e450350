#pragma once
// The program's text log: one numbered line per call, the lines of the last
// four seconds in memory, "CRV.log" in TEMP while file logging is on, and a
// time-stamped copy of every line in "c:\Crvapp.log". Files are opened and
// closed per line, or once per batch between BeginBatch and EndBatch. Write
// may be called from any thread.
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>

#include "core/LogFileBatch.h"

class CLog {
public:
    struct TEntry {
        int64_t time; // seconds since 1970-01-01 UTC
        std::wstring text;
    };
    using Clock = std::function<int64_t()>;

    CLog();
    // For tests: other files and another clock.
    CLog(std::wstring logFilePath, std::wstring debugFilePath, Clock clock);

    void Write(const wchar_t* text);
    // Until the matching EndBatch (calls nest), the files' lines from every
    // thread are held in order; EndBatch appends them, one open per file.
    void BeginBatch();
    void EndBatch();
    // Switches file logging; returns the lines still in the window in `recent`
    // and whether there is at least one.
    bool SetStoreToFile(std::wstring& recent, bool store);

    const std::wstring& GetLogFilePath() const { return m_logFilePath; }

private:
    void Prune();
    void WriteDebugCopy(const std::wstring& text);
    // The local time of day of the debug copy, "hh:mm:ss"; under the lock.
    const std::wstring& DebugClock();
    void AppendToFile(const std::wstring& path, const std::wstring& line);

    bool m_storeToFile = false;
    std::wstring m_logFilePath;
    std::list<TEntry> m_entries;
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
void EncodeLogText(const std::wstring& text, std::string& bytes);
// Appends encoded bytes to the file (created if missing) with one write;
// false when it cannot be opened. Others may read, write or delete the file
// meanwhile.
bool AppendLogBytes(const std::wstring& path, const std::string& bytes);

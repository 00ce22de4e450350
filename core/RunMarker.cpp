/*
 * Keeps a list of running process ids in a file, so that a start can notice a predecessor that
 * never removed its own. RegisterRunMarker adds this process through UpdateRunMarker, which also
 * drops the ids of ended processes; UnregisterRunMarker removes the id again and frees the record.
 * Each update reads the whole file and rewrites it under a named mutex. OnCrashReportDone can
 * remove the id earlier, and it blocks later registration through g_skipRegistration.
 */
#include "core/RunMarker.h"

#include <windows.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <new>

#include "core/Application.h"

namespace {

RunMarkerRecord* g_record = nullptr;
bool g_skipRegistration = false;

std::wstring ModuleBaseName()
{
    wchar_t path[MAX_PATH] = L"";
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off, so no name is derived from it.
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    std::wstring name(path, length);
    const size_t slash = name.find_last_of(L"\\:");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    // Only the last extension goes: "C:\App\a.b.exe" becomes "a.b".
    const size_t dot = name.find_last_of(L".:");
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

// Serialises two processes of the same module name rewriting the file. A
// holder that hangs costs us at most the wait; the file is then rewritten
// unserialised, as without the lock.
class MarkerLock {
public:
    explicit MarkerLock(const std::wstring& baseName)
    {
        const std::wstring name = L"Local\\CRV-RunMarker-" + baseName;
        m_mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
        if (m_mutex) {
            const DWORD wait = ::WaitForSingleObject(m_mutex, 5000);
            // An abandoned mutex also belongs to the waiter, so it must be released too. After a
            // timeout m_owned stays false, because a thread may not release a mutex it does not
            // own.
            m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        }
    }
    ~MarkerLock()
    {
        if (m_owned)
            ::ReleaseMutex(m_mutex);
        if (m_mutex)
            ::CloseHandle(m_mutex);
    }
    MarkerLock(const MarkerLock&) = delete;
    MarkerLock& operator=(const MarkerLock&) = delete;

private:
    HANDLE m_mutex = nullptr;
    bool m_owned = false;
};

bool ProcessHasEnded(long id)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(id));
    // An invalid-parameter error means that no process has this id. Other errors, such as denied
    // access, prove nothing, so the process counts as running and its line is kept.
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

// A line of a number and nothing but white space after it.
bool ReadId(const char* line, long* id)
{
    char* end = nullptr;
    // strtol reports overflow only through errno and does not clear it, so an older ERANGE would
    // reject a good line.
    errno = 0;
    *id = std::strtol(line, &end, 10);
    if (end == line || errno == ERANGE)
        return false;
    for (; *end; ++end)
        if (!std::isspace(static_cast<unsigned char>(*end)))
            return false;
    return true;
}

} // namespace

std::wstring GetRunMarkerPath()
{
    std::wstring path;
    wchar_t temp[MAX_PATH] = L"";
    const DWORD length = ::GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        path = temp;
    const std::wstring name = ModuleBaseName();
    if (name.empty())
        return path;
    return path + L"\\" + name + L"$$$.run";
}

bool UpdateRunMarker(bool add, bool* flag)
{
    bool localFlag = false;
    if (!flag)
        flag = &localFlag;
    const std::wstring path = GetRunMarkerPath();
    // Declared before the file is opened and released on return, after the file is closed, so the
    // lock covers the whole read and rewrite.
    MarkerLock lock(ModuleBaseName());

    FILE* file = nullptr;
    if (!ModuleBaseName().empty()) {
        file = ::_wfopen(path.c_str(), L"r+b");
        if (!file) {
            // "r+b" cannot create a file. Append mode creates it without truncating, so lines that
            // another process wrote in between survive.
            if (FILE* created = ::_wfopen(path.c_str(), L"a+"))
                std::fclose(created);
            file = ::_wfopen(path.c_str(), L"r+b");
        }
    }
    if (!file) {
        *flag = false;
        return false;
    }
    *flag = !add;
    ::_lock_file(file);

    const long self = static_cast<long>(::GetCurrentProcessId());
    std::string contents;
    char line[32];
    while (std::fgets(line, sizeof(line), file)) {
        const size_t length = std::strlen(line);
        // The buffer takes 31 characters and a NUL. An overlong or unreadable line ends the
        // reading, and it and everything after it are left out of the rewrite.
        if (length == sizeof(line) - 1 && line[length - 1] != '\n')
            break; // a line that fills the buffer
        long id = 0;
        if (!ReadId(line, &id))
            break;
        bool keep = true;
        if (add) {
            if (ProcessHasEnded(id)) {
                *flag = true;
                keep = false;
            }
        } else if (id == self && *flag) {
            *flag = false;
            keep = false;
        }
        if (keep)
            contents += std::to_string(id) + "\n";
    }
    if (add)
        contents += std::to_string(self) + "\n";

    // The stream must be repositioned between reading and writing.
    std::fseek(file, 0, SEEK_SET);
    const bool result = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    // The buffered text must reach the file before its length is cut to the write position.
    // Without the cut, shrinking from 10 to 5 bytes would leave 5 old bytes at the end.
    std::fflush(file);
    ::_chsize(::_fileno(file), std::ftell(file));
    ::_unlock_file(file);
    std::fclose(file);
    if (!result)
        *flag = false;
    return result;
}

RunMarkerRecord* RegisterRunMarker(bool* uncleanExit)
{
    if (uncleanExit)
        *uncleanExit = false;
    // A repeated call returns the existing record and does not enter the id twice.
    if (g_skipRegistration || g_record)
        return g_record;
    g_record = new (std::nothrow) RunMarkerRecord;
    if (!g_record)
        return nullptr;
    bool unclean = false;
    g_record->registered = UpdateRunMarker(true, &unclean);
    // A flag from an update that failed is not passed on.
    if (uncleanExit)
        *uncleanExit = g_record->registered && unclean;
    return g_record;
}

void UnregisterRunMarker()
{
    if (!g_record)
        return;
    UpdateRunMarker(false, nullptr);
    g_record->registered = false;
    delete g_record;
    g_record = nullptr;
}

std::wstring GetCrashDumpFolder()
{
    return std::wstring();
}

std::wstring GetCrashVersionString()
{
    return GetVersionString();
}

void OnCrashReportDone(bool reportSent)
{
    // Without a sent report the id stays in the file, so a later start can still detect the crash.
    // The record itself is left for UnregisterRunMarker to free.
    if (reportSent && g_record) {
        UpdateRunMarker(false, nullptr);
        g_record->registered = false;
    }
    g_skipRegistration = true;
}

bool IsRunMarkerRegistrationSkipped()
{
    return g_skipRegistration;
}

#pragma once
// Helpers of the crash reporter's tests: a fresh folder, files, and a
// status sink that records what the upload told it.
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crash/HTTPUpload.h"

class CrashTestFolder {
public:
    CrashTestFolder()
    {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        static int counter = 0;
        m_path = std::wstring(temp) + L"crvcrash-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
        ::CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~CrashTestFolder()
    {
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW((m_path + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do
                ::DeleteFileW((m_path + L"\\" + data.cFileName).c_str());
            while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(m_path.c_str());
    }
    const std::wstring& Path() const { return m_path; }  // without a trailing backslash
    std::wstring File(const wchar_t* name) const { return m_path + L"\\" + name; }
    std::wstring Write(const wchar_t* name, const std::string& bytes) const
    {
        std::ofstream(File(name).c_str(), std::ios::binary) << bytes;
        return File(name);
    }

private:
    std::wstring m_path;
};

inline std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records every call; answers false from the call numbered cancelAt on
// (counted over all calls), or from the first progress call in a state at
// least cancelInState, after cancelAfterProgress such calls.
class RecordingSink : public halyard::crash::THTTPUpload::TStatusInfo {
public:
    bool OnState(int state) override
    {
        states.push_back(state);
        current = state;
        return Answer();
    }
    bool OnPart(const wchar_t* name) override
    {
        parts.push_back(name ? name : L"(end)");
        return Answer();
    }
    bool OnProgress(uint64_t done, uint64_t total) override
    {
        lastSent = done;
        lastTotal = total;
        if (current >= cancelInState && ++progressInState > cancelAfterProgress)
            cancelled = true;
        return Answer();
    }

    std::vector<int> states;
    std::vector<std::wstring> parts;
    uint64_t lastSent = 0, lastTotal = 0;
    int current = -1;
    int calls = 0;
    int cancelAt = 1 << 30;
    int cancelInState = 1 << 30;
    int cancelAfterProgress = 0;
    int progressInState = 0;
    bool cancelled = false;

private:
    bool Answer()
    {
        if (++calls >= cancelAt)
            cancelled = true;
        return !cancelled;
    }
};

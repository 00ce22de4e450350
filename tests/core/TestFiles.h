/*
 * Gives tests a temporary folder and helpers to look at the files in it. A TestFolder creates its
 * folder on construction and clears it on destruction, and File() builds full paths from the
 * folder's path.
 */
#pragma once
// A fresh folder under TEMP for one test, removed afterwards.
#include <fstream>
#include <iterator>
#include <string>
#include <windows.h>

class TestFolder {
public:
    TestFolder()
    {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        static int counter = 0;
        // The process ID keeps concurrent runs apart and the counter keeps the folders of one run
        // apart. The closing backslash lets File() simply append a name.
        m_path = std::wstring(temp) + L"crvtest-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter) + L"\\";
        ::CreateDirectoryW(m_path.c_str(), nullptr);
    }
    // Deletes only files directly inside, so a test must remove its own subfolders first, or
    // RemoveDirectoryW fails and the folder stays.
    ~TestFolder()
    {
        std::wstring pattern = m_path + L"*";
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW(pattern.c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                ::SetFileAttributesW((m_path + data.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW((m_path + data.cFileName).c_str());
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(m_path.c_str());
    }
    const std::wstring& Path() const { return m_path; }
    std::wstring File(const wchar_t* name) const { return m_path + name; }

private:
    std::wstring m_path;
};

inline std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

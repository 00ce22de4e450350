/*
 * Lists and deletes folder trees through the Win32 find calls, and gives each fuzzer a scratch
 * folder of its own. ForEachName does the walking, and the listing and removing functions pass it
 * a visitor that may recurse. Folders given to it must end with a backslash, since "*" and the
 * names are appended directly. A folder that cannot be opened looks empty.
 */
#include "FuzzFolder.h"

#include <algorithm>
#include <windows.h>

namespace {

template <class Visit>
void ForEachName(const std::wstring& folder, Visit visit)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        // Without this test the recursive visitors would enter the same folder again and climb
        // into its parent.
        if (name != L"." && name != L"..")
            visit(name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

} // namespace

std::wstring TempFolder()
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp, length);
}

std::wstring CurrentFolder()
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, folder);
    std::wstring path(folder, length);
    // Windows ends the current folder with a backslash only at a root such as C:\.
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    return path;
}

std::vector<std::wstring> ListNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    ForEachName(folder, [&names](const std::wstring& name, bool) { names.push_back(name); });
    std::sort(names.begin(), names.end());
    return names;
}

void ListTree(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out)
{
    ForEachName(folder, [&](const std::wstring& name, bool isFolder) {
        if (isFolder) {
            out.push_back(prefix + name + L"\\");
            ListTree(folder + name + L"\\", prefix + name + L"\\", out);
        } else {
            out.push_back(prefix + name);
        }
    });
}

void RemoveTree(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Accepts the path with or without the backslash. The contents go first, as
        // RemoveDirectoryW takes only an empty folder.
        const std::wstring folder = path.back() == L'\\' ? path : path + L"\\";
        ForEachName(folder, [&folder](const std::wstring& name, bool) { RemoveTree(folder + name); });
        ::RemoveDirectoryW(path.c_str());
    } else {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
    }
}

CFuzzFolder::CFuzzFolder()
{
    // The process id separates test processes running side by side, the counter the folders within
    // one.
    static int counter = 0;
    m_path = TempFolder() + L"crvfuzz-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(++counter) + L"\\";
    ::CreateDirectoryW(m_path.c_str(), nullptr);
}

CFuzzFolder::~CFuzzFolder()
{
    RemoveTree(m_path);
}

std::vector<std::wstring> CFuzzFolder::List() const
{
    std::vector<std::wstring> out;
    ListTree(m_path, L"", out);
    // The order of the find calls depends on the file system, and callers compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

void CFuzzFolder::Clear() const
{
    for (const std::wstring& name : ListNames(m_path))
        RemoveTree(m_path + name);
}

#pragma once
// Folders of the fuzzers: a fresh one under TEMP per fuzzer, emptied between
// inputs and removed at the end, and listings to find what an input wrote
// where it should not. One thread.
#include <string>
#include <vector>

class CFuzzFolder {
public:
    CFuzzFolder();
    ~CFuzzFolder();
    CFuzzFolder(const CFuzzFolder&) = delete;
    CFuzzFolder& operator=(const CFuzzFolder&) = delete;

    // Ends with a backslash.
    const std::wstring& Path() const { return m_path; }
    std::wstring File(const std::wstring& name) const { return m_path + name; }
    // Everything below the folder, relative, sorted; folders end with "\".
    std::vector<std::wstring> List() const;
    // Removes everything below the folder.
    void Clear() const;

private:
    std::wstring m_path;
};

// The names directly in `folder` (ending with a backslash), sorted.
std::vector<std::wstring> ListNames(const std::wstring& folder);
// Every file and folder below `folder`, relative to `prefix`.
void ListTree(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out);
// Removes a file or a folder with all below it.
void RemoveTree(const std::wstring& path);
std::wstring TempFolder();
std::wstring CurrentFolder();

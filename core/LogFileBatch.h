#pragma once
// Lines held for log files, one text per file in the order they came:
// Flush appends each file's text with one open, one write and one close.
#include <string>
#include <utility>
#include <vector>

class CLogFileBatch {
public:
    // `line` carries its own "\n".
    void Add(const std::wstring& path, const std::wstring& line);
    // Appends every held text (AppendLogLine) and forgets them.
    void Flush();
    bool IsEmpty() const { return m_files.empty(); }

private:
    std::vector<std::pair<std::wstring, std::wstring>> m_files;
};

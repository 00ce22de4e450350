#include "core/LogFileBatch.h"

#include "core/Log.h"

void CLogFileBatch::Add(const std::wstring& path, const std::wstring& line)
{
    for (auto& file : m_files) {
        if (file.first == path) {
            file.second += line;
            return;
        }
    }
    m_files.emplace_back(path, line);
}

void CLogFileBatch::Flush()
{
    std::vector<std::pair<std::wstring, std::wstring>> files;
    files.swap(m_files);
    for (const auto& file : files)
        AppendLogLine(file.first, file.second);
}

/*
 * Collects encoded log text per path and writes each path's share in one append. Slots below
 * m_used belong to the current batch; later ones only keep their buffers for reuse. Nothing locks
 * here: CLog makes its calls under its own lock.
 */
#include "core/LogFileBatch.h"

#include "core/Log.h"

namespace {

// What a buffer may keep between batches, and how many buffers are kept.
constexpr size_t kKeptBytes = 4u << 20;
constexpr size_t kKeptFiles = 16;

} // namespace

void CLogFileBatch::Add(const std::wstring& path, const std::wstring& line)
{
    EncodeLogText(line, Bytes(path));
}

std::string& CLogFileBatch::Bytes(const std::wstring& path)
{
    for (size_t i = 0; i < m_used; ++i) {
        if (m_files[i].path == path)
            return m_files[i].bytes;
    }
    // Growth may move the slots, so a reference returned earlier must not be used after a call
    // with a new path.
    if (m_used == m_files.size())
        m_files.emplace_back();
    TFile& file = m_files[m_used++];
    file.path = path;
    file.bytes.clear();
    return file.bytes;
}

void CLogFileBatch::Flush()
{
    const size_t used = m_used;
    m_used = 0;
    for (size_t i = 0; i < used; ++i) {
        TFile& file = m_files[i];
        AppendLogBytes(file.path, file.bytes);
        file.bytes.clear();
        // clear() keeps the capacity; the swap releases it.
        if (file.bytes.capacity() > kKeptBytes)
            std::string().swap(file.bytes);
    }
    if (m_files.size() > kKeptFiles)
        m_files.resize(kKeptFiles);
}

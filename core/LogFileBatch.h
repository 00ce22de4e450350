#pragma once
// Lines held for log files, one text per file in the order they came:
// Flush appends each file's text with one open, one write and one close.
// The buffers are kept from one batch to the next.
#include <string>
#include <vector>

class CLogFileBatch {
public:
    // `line` carries its own "\n".
    void Add(const std::wstring& path, const std::wstring& line);
    // The file's held bytes, to append encoded text to (EncodeLogText).
    std::string& Bytes(const std::wstring& path);
    // Appends every held text (as AppendLogLine writes it) and forgets them.
    void Flush();
    bool IsEmpty() const { return m_used == 0; }

private:
    struct TFile {
        std::wstring path;
        std::string bytes; // encoded already
    };
    std::vector<TFile> m_files; // the first m_used hold this batch's files
    size_t m_used = 0;
};

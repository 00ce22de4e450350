#include "core/Log.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <windows.h>

#include "core/DecimalText.h"
#include "core/Paths.h"
#include "platform/StringConv.h"
#include "platform/SystemClock.h"

namespace {

int64_t NowSeconds()
{
    return platform::UnixSecondsNow();
}

std::wstring DefaultLogFilePath()
{
    std::wstring folder;
    if (const wchar_t* temp = _wgetenv(L"TEMP"))
        folder = temp;
    else
        GetTempPathBuffer(MAX_PATH, folder);
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return (boost::wformat(L"%1%\\CRV.log") % folder).str();
}

// The schemes are ASCII, and no other character lower-cases to one of their
// letters: an ASCII fold is enough, and far cheaper than the runtime's
// towlower (a locale lookup per character under Wine), which every log line
// would pay for each of its characters.
bool StartsWithNoCase(const std::wstring& text, size_t at, const wchar_t* prefix)
{
    for (size_t i = 0; prefix[i]; ++i) {
        if (at + i >= text.size())
            return false;
        const wchar_t c = text[at + i];
        if ((c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c) != prefix[i])
            return false;
    }
    return true;
}

bool EndsUrl(wchar_t c)
{
    return std::iswspace(c) || c == L'"' || c == L'\'' || c == L'<' || c == L'>' || c == L')' || c == L']';
}

// Narrows the text's leading ASCII characters onto bytes, with a CR before
// every LF when crlf is set; returns how many there were. Sized once and
// copied in a plain loop: two lines of every downloaded block come through
// here, and a character at a time through the string's += cost most of it.
size_t AppendAsciiPrefix(std::wstring_view text, std::string& bytes, bool crlf)
{
    size_t ascii = 0;
    size_t lines = 0;
    for (; ascii < text.size() && text[ascii] < 0x80; ++ascii)
        lines += text[ascii] == L'\n' ? 1 : 0;
    if (!crlf)
        lines = 0;
    const size_t at = bytes.size();
    bytes.resize(at + ascii + lines);
    char* out = &bytes[at];
    if (lines == 0) {
        for (size_t i = 0; i < ascii; ++i)
            out[i] = static_cast<char>(text[i]);
        return ascii;
    }
    for (size_t i = 0; i < ascii; ++i) {
        if (text[i] == L'\n')
            *out++ = '\r';
        *out++ = static_cast<char>(text[i]);
    }
    return ascii;
}

} // namespace

void EncodeLogText(std::wstring_view text, std::string& bytes)
{
    // ASCII is the same bytes in every OEM code page: copied as it is, which
    // the alerts' lines nearly always are; the rest goes through the code page.
    text.remove_prefix(AppendAsciiPrefix(text, bytes, true));
    if (text.empty())
        return;
    const int count =
        ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return;
    const size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(count));
    ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), &bytes[start], count, nullptr,
                          nullptr);
    // A text-mode stream's CR before every LF (one before "\r\n" too),
    // widened in place from the back.
    const size_t lines = static_cast<size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                                        bytes.end(), '\n'));
    if (lines == 0)
        return;
    size_t from = bytes.size();
    bytes.resize(bytes.size() + lines);
    size_t to = bytes.size();
    while (from > start) {
        const char c = bytes[--from];
        bytes[--to] = c;
        if (c == '\n')
            bytes[--to] = '\r';
    }
}

bool AppendLogBytes(const std::wstring& path, const std::string& bytes)
{
    // Append-only access: every write lands at the end, whoever else writes.
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            break;
        done += written;
    }
    ::CloseHandle(file);
    return true;
}

void AppendLogLine(const std::wstring& path, const std::wstring& line)
{
    std::string bytes;
    EncodeLogText(line, bytes);
    AppendLogBytes(path, bytes);
}

std::wstring StripUrlQueries(const std::wstring& text)
{
    static const wchar_t* const kSchemes[] = {L"http://", L"https://", L"udp://"};
    // Most lines hold no address at all.
    if (text.find(L"://") == std::wstring::npos)
        return text;
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        bool isUrl = false;
        for (const wchar_t* scheme : kSchemes) {
            if (StartsWithNoCase(text, i, scheme)) {
                isUrl = true;
                break;
            }
        }
        if (!isUrl) {
            out += text[i++];
            continue;
        }
        // Copy the address up to its query, skip the query to the address' end.
        while (i < text.size() && !EndsUrl(text[i]) && text[i] != L'?')
            out += text[i++];
        while (i < text.size() && !EndsUrl(text[i]))
            ++i;
    }
    return out;
}

CLog::CLog() : CLog(DefaultLogFilePath(), L"c:\\Crvapp.log", NowSeconds) {}

CLog::CLog(std::wstring logFilePath, std::wstring debugFilePath, Clock clock)
    : m_logFilePath(std::move(logFilePath)), m_debugFilePath(std::move(debugFilePath)), m_clock(std::move(clock))
{
    if (FILE* file = _wfopen(m_debugFilePath.c_str(), L"wt"))
        std::fclose(file);
}

void CLog::Write(const wchar_t* text)
{
    Write(std::wstring_view(text ? text : L""));
}

void CLog::Write(std::wstring_view text)
{
    // Tracker addresses carry private passkeys in their query: never store them.
    std::wstring stripped;
    if (text.find(L"://") != std::wstring_view::npos) {
        stripped = StripUrlQueries(std::wstring(text));
        text = stripped;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    AppendToFile(m_debugFilePath, DebugClock(), text);
    const int64_t now = m_clock();
    const int32_t number = m_sequence++;
    m_number.clear();
    AppendDecimal(m_number, number);
    const std::wstring_view head = m_number;
    Prune();
    if (m_storeToFile)
        AppendToFile(m_logFilePath, head, text);
    Remember(now, head, text);
}

void CLog::Remember(int64_t now, std::wstring_view head, std::wstring_view text)
{
    if (m_entries.empty() || m_entries.back().time != now) {
        // Sized after the second before, so a busy second grows it rarely.
        const size_t before = m_entries.empty() ? 0 : m_entries.back().text.size();
        m_entries.push_back(TEntry{now, std::string()});
        m_entries.back().text.reserve(before + before / 8);
    }
    std::string& bytes = m_entries.back().text;
    const auto add = [&bytes](std::wstring_view part) {
        const size_t ascii = AppendAsciiPrefix(part, bytes, false);
        if (ascii < part.size())
            bytes += platform::WideToUtf8(part.substr(ascii));
    };
    bytes += '[';
    add(head);
    bytes += "] ";
    add(text);
    bytes += '\n';
}

void CLog::BeginBatch()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    ++m_batchDepth;
}

void CLog::EndBatch()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        m_batch.Flush();
}

void CLog::AppendToFile(const std::wstring& path, std::wstring_view head, std::wstring_view text)
{
    std::string& bytes = m_batchDepth > 0 ? m_batch.Bytes(path) : m_lineBytes;
    bytes += '[';
    EncodeLogText(head, bytes);
    bytes += "] ";
    EncodeLogText(text, bytes);
    bytes += "\r\n";
    if (m_batchDepth == 0) {
        AppendLogBytes(path, bytes);
        bytes.clear();
    }
}

bool CLog::SetStoreToFile(std::wstring& recent, bool store)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_storeToFile = store;
    recent.clear();
    Prune();
    for (const TEntry& entry : m_entries)
        recent += platform::Utf8ToWide(entry.text);
    return !m_entries.empty();
}

bool CLog::SetStoreToFile(bool store)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_storeToFile = store;
    Prune();
    return !m_entries.empty();
}

void CLog::Prune()
{
    const int64_t now = m_clock();
    while (!m_entries.empty() && now - m_entries.front().time > 3)
        m_entries.pop_front();
}

const std::wstring& CLog::DebugClock()
{
    // The system clock is cheap to read; the local time is not (Wine checks
    // the time-zone file on every GetLocalTime), so it is taken once per
    // second. Time zones are whole minutes: the local second turns with the
    // system one.
    const int64_t second = platform::UnixSecondsNow();
    if (second != m_debugSecond) {
        SYSTEMTIME local{};
        ::GetLocalTime(&local);
        wchar_t clock[16];
        std::swprintf(clock, 16, L"%02u:%02u:%02u", local.wHour, local.wMinute, local.wSecond);
        m_debugClock = clock;
        m_debugSecond = second;
    }
    return m_debugClock;
}

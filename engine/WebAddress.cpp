#include "engine/WebAddress.h"

#include <cwchar>

#include "engine/UrlCharacters.h"
#include "platform/ExceptionLog.h"
#include "platform/StringConv.h"

// The accepted language, read as a regular expression:
//   (ht|f)tps?://A([-.\w]*A)*(:(0-9)*)*/?[F]*
// A is an ASCII letter or digit, \w a word character of the Win32 locale and
// F the tail set below. It is matched by one left-to-right pass instead of a
// backtracking engine, whose run time and stack depth grow without bound.
namespace {

// The characters after the host and port.
bool IsTailChar(wchar_t c)
{
    return IsAsciiAlnum(c) || (c != 0 && std::wcschr(L"-.?,'/\\+&;%$#_", c) != nullptr);
}

bool Matches(const std::wstring& text)
{
    static const wchar_t* const schemes[] = {L"http://", L"https://", L"ftp://", L"ftps://"};
    const wchar_t* p = nullptr;
    for (const wchar_t* scheme : schemes)
        if (text.compare(0, std::wcslen(scheme), scheme) == 0)
            p = text.c_str() + std::wcslen(scheme);
    const wchar_t* const end = text.c_str() + text.size();
    if (!p || p == end || !IsAsciiAlnum(*p))
        return false;
    ++p; // past the host's first character

    // A colon can only open the port groups: before it lies the host's rest
    // (host characters, ending in A when not empty); from it to the last
    // colon only ":" and "0-9" pieces; after that only tail characters.
    const wchar_t* firstColon = std::wmemchr(p, L':', end - p);
    if (firstColon) {
        if (!AllOf(p, firstColon, IsHostChar) || (firstColon != p && !IsAsciiAlnum(firstColon[-1])))
            return false;
        const wchar_t* lastColon = firstColon;
        for (const wchar_t* q = firstColon; q != end; ++q)
            if (*q == L':')
                lastColon = q;
        for (const wchar_t* q = firstColon; q <= lastColon;) {
            if (*q == L':')
                ++q;
            else if (end - q >= 3 && q[0] == L'0' && q[1] == L'-' && q[2] == L'9')
                q += 3;
            else
                return false;
        }
        return AllOf(lastColon + 1, end, IsTailChar);
    }

    // No port: a host character outside the tail set must lie in the host's
    // rest, so everything up to the last such character is host characters,
    // and after it the host runs on through "-", "." or "_" to an A.
    const wchar_t* lastHostOnly = nullptr;
    for (const wchar_t* q = p; q != end; ++q)
        if (!IsTailChar(*q) && IsHostChar(*q))
            lastHostOnly = q;
    if (!lastHostOnly)
        return AllOf(p, end, IsTailChar);
    if (!AllOf(p, lastHostOnly, IsHostChar) || !AllOf(lastHostOnly + 1, end, IsTailChar))
        return false;
    const wchar_t* q = lastHostOnly + 1;
    while (q != end && IsHostChar(*q) && !IsAsciiAlnum(*q))
        ++q;
    return q != end && IsAsciiAlnum(*q);
}

const wchar_t kBlanks[] = L" \t\r\n";

std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The clipboard text of one format, read no further than its memory block.
template <typename Char>
bool ReadClipboardText(UINT format, std::basic_string<Char>& out)
{
    HANDLE data = GetClipboardData(format);
    if (!data)
        return false;
    const auto* chars = static_cast<const Char*>(GlobalLock(data));
    if (!chars)
        return false;
    const size_t capacity = GlobalSize(data) / sizeof(Char);
    size_t length = 0;
    while (length < capacity && chars[length] != 0)
        ++length;
    out.assign(chars, length);
    GlobalUnlock(data);
    return true;
}

class ClipboardOpen {
public:
    explicit ClipboardOpen(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    ~ClipboardOpen()
    {
        if (open_)
            CloseClipboard();
    }
    ClipboardOpen(const ClipboardOpen&) = delete;
    ClipboardOpen& operator=(const ClipboardOpen&) = delete;
    bool IsOpen() const { return open_; }

private:
    bool open_;
};

} // namespace

bool IsUrl(const std::wstring& text) noexcept
{
    if (text.size() > kMaxUrlLength)
        return false;
    try {
        return Matches(text);
    } catch (...) {
        platform::LogCurrentException(L"Web address match");
        return false;
    }
}

std::wstring GetClipboardUrl(HWND owner) noexcept
{
    try {
        ClipboardOpen clipboard(owner);
        if (!clipboard.IsOpen())
            return std::wstring();
        std::wstring wide;
        if (ReadClipboardText(CF_UNICODETEXT, wide)) {
            wide = Trimmed(wide);
            if (IsUrl(wide))
                return wide;
        }
        std::string ansi;
        if (ReadClipboardText(CF_TEXT, ansi)) {
            wide = Trimmed(platform::AnsiToWide(ansi));
            if (IsUrl(wide))
                return wide;
        }
    } catch (...) {
        platform::LogCurrentException(L"Clipboard address");
    }
    return std::wstring();
}

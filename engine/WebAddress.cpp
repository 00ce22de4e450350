/*
 * Decides whether a text is a web address and fetches one from the clipboard. Both public
 * functions apply the same length limit and scanner table; clipboard text is trimmed first, and
 * the ANSI format is tried when the Unicode one is missing or holds no address. Exceptions are
 * logged and become false or an empty text, since neither function may throw.
 */
#include "engine/WebAddress.h"

#include <iterator>

#include "engine/UrlScanner.h"
#include "platform/ExceptionLog.h"
#include "platform/StringConv.h"

// The accepted language, read as a regular expression (see UrlScanner.h):
//   (ht|f)tps?://A([-.\w]*A)*(:(0-9)*)*/?[F]*
namespace {

const wchar_t* const kSchemes[] = {L"http://", L"https://", L"ftp://", L"ftps://"};
// The marks after the host and port besides ASCII letters and digits.
constexpr UrlScanner kWebAddress(kSchemes, std::size(kSchemes), L"-.?,'/\\+&;%$#_", UrlScanner::ZeroDashNinePiece);

const wchar_t kBlanks[] = L" \t\r\n";

std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring::npos)
        return std::wstring();
    // A non-blank exists here, so the second search finds one: for " ab " first is 1 and the last
    // is 2, giving a count of 2.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The clipboard text of one format, read no further than its memory block.
template <typename Char>
bool ReadClipboardText(UINT format, std::basic_string<Char>& out)
{
    // The clipboard keeps ownership of this handle, so it is unlocked below but not freed.
    HANDLE data = GetClipboardData(format);
    if (!data)
        return false;
    const auto* chars = static_cast<const Char*>(GlobalLock(data));
    if (!chars)
        return false;
    // GlobalSize counts bytes; the quotient bounds the scan when the block holds no terminating
    // null.
    const size_t capacity = GlobalSize(data) / sizeof(Char);
    size_t length = 0;
    while (length < capacity && chars[length] != 0)
        ++length;
    // Copied before the unlock, because the pointer holds only while the block is locked.
    out.assign(chars, length);
    GlobalUnlock(data);
    return true;
}

// Closes the clipboard on every way out, early returns and exceptions included, but only if this
// object opened it.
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
        return kWebAddress.Matches(text);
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

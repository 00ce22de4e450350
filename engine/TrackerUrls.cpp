#include "engine/TrackerUrls.h"

#include <iterator>

#include "core/Format.h"
#include "engine/UrlScanner.h"

// The accepted language, read as a regular expression (see UrlScanner.h):
//   https?://A([-.\w]*A)*(:[0-9]*)*/?[F]*
namespace {

const wchar_t* const kSchemes[] = {L"http://", L"https://"};
// The marks of the path and query besides ASCII letters and digits.
constexpr UrlScanner kTrackerUrl(kSchemes, std::size(kSchemes), L"-.?,'/\\+&%$#_", UrlScanner::DigitPiece);

} // namespace

std::vector<std::wstring> SplitTrackers(const std::wstring& text)
{
    std::vector<std::wstring> urls;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring piece = text.substr(start, end - start);
        TrimChars(piece, L" \r\n\t");
        if (!piece.empty())
            urls.push_back(std::move(piece));
        start = end + 2;
    }
    return urls;
}

bool IsTrackerUrl(const std::wstring& text) noexcept
{
    return kTrackerUrl.Matches(text);
}

bool AreTrackersValid(const std::vector<std::wstring>& urls) noexcept
{
    for (const auto& url : urls)
        if (!IsTrackerUrl(url))
            return false;
    return true;
}

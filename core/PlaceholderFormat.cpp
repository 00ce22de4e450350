/*
 * Fills message patterns with arguments, by position (%1%, %2$d) or in sequence (%s, %05d).
 * FormatPlaceholders scans the pattern once, ReadDirective parses what follows a percent sign, and
 * AppendArgument and NumberText produce the text. A pattern that does not match its arguments is
 * rejected as a whole, and FormatString relies on this to fall back from a translation to the
 * built-in string.
 */
#include "core/PlaceholderFormat.h"

#include <cmath>
#include <cwchar>
#include <windows.h>

#include "core/LanguageManager.h"
#include "platform/AppModule.h"
#include "platform/ResourceString.h"

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::wstring NumberText(const FormatArg& arg, wchar_t conversion, bool zeroPad, int width, int precision = -1)
{
    wchar_t buffer[64];
    switch (conversion) {
    case L'f':
        // Infinities and NaN get fixed texts, so neither the precision nor the C library's own
        // spelling affects them.
        if (arg.isReal && !std::isfinite(arg.real))
            std::swprintf(buffer, 64, L"%ls", std::isnan(arg.real) ? L"nan" : arg.real < 0 ? L"-inf" : L"inf");
        else
            std::swprintf(buffer, 64, L"%.*f", precision < 0 ? 6 : precision,
                          arg.isReal ? arg.real : static_cast<double>(arg.number));
        break;
    case L'd':
        std::swprintf(buffer, 64, L"%lld", static_cast<long long>(arg.number));
        break;
    case L'u':
        // Cut to 32 bits first: -1 is shown as 4294967295, and as ffffffff under x.
        std::swprintf(buffer, 64, L"%llu", static_cast<unsigned long long>(static_cast<uint32_t>(arg.number)));
        break;
    case L'x':
        std::swprintf(buffer, 64, L"%x", static_cast<unsigned>(static_cast<uint32_t>(arg.number)));
        break;
    default: // X
        std::swprintf(buffer, 64, L"%X", static_cast<unsigned>(static_cast<uint32_t>(arg.number)));
        break;
    }
    std::wstring text = buffer;
    // The width is a minimum: 7 with width 3 and zero padding gives "007", while longer text is
    // never cut.
    if (static_cast<int>(text.size()) < width)
        text.insert(text.begin(), static_cast<size_t>(width) - text.size(), zeroPad ? L'0' : L' ');
    return text;
}

bool IsConversion(wchar_t c)
{
    return c == L's' || c == L'd' || c == L'u' || c == L'x' || c == L'X' || c == L'f';
}

// "[0][width][.precision][l|h]" from `j`; false when no conversion follows.
bool ReadDirective(const std::wstring& pattern, size_t& j, bool& zeroPad, int& width, int& precision,
                   wchar_t& conversion)
{
    // On success j stays on the conversion character, and the caller resumes one past it. For
    // "05.2f" this gives zero padding, width 5 and precision 2.
    const size_t n = pattern.size();
    zeroPad = false;
    width = 0;
    precision = -1;
    if (j < n && pattern[j] == L'0') {
        zeroPad = true;
        ++j;
    }
    // At most two digits are read. In "123d" the width is 12, the 3 is no conversion, and the
    // directive is refused.
    for (int k = 0; k < 2 && j < n && IsDigit(pattern[j]); ++k)
        width = width * 10 + (pattern[j++] - L'0');
    if (j < n && pattern[j] == L'.') {
        ++j;
        precision = 0;
        for (int k = 0; k < 2 && j < n && IsDigit(pattern[j]); ++k)
            precision = precision * 10 + (pattern[j++] - L'0');
    }
    // One size letter is skipped without effect, since NumberText chooses the integer size by the
    // conversion alone.
    if (j < n && (pattern[j] == L'l' || pattern[j] == L'h'))
        ++j;
    conversion = j < n ? pattern[j] : L'\0';
    return IsConversion(conversion);
}

// A text argument is shown as it is; a number follows the directive.
bool AppendArgument(std::wstring& result, const FormatArg& arg, wchar_t conversion, bool zeroPad, int width,
                    int precision, bool textAllowed)
{
    if (conversion == L's' || !arg.isNumber) {
        // Text under a numeric conversion is a mismatch in a sequential directive. Numbered ones
        // pass textAllowed and show the text.
        if (!arg.isNumber && conversion != L's' && !textAllowed)
            return false;
        // Under %s a number ignores width and zero padding: 42 with %05s stays "42". A real number
        // still follows the precision.
        result += arg.isNumber ? NumberText(arg, arg.isReal ? L'f' : L'd', false, 0, precision) : arg.text;
        return true;
    }
    result += NumberText(arg, conversion, zeroPad, width, precision);
    return true;
}

} // namespace

bool FormatPlaceholders(const std::wstring& pattern, const std::vector<FormatArg>& args, std::wstring& out)
{
    std::wstring result;
    // Marks the arguments shown. A numbered one may appear several times, but each must appear at
    // least once.
    std::vector<bool> used(args.size(), false);
    size_t next = 0; // the argument of the next sequential directive
    const size_t n = pattern.size();
    for (size_t i = 0; i < n;) {
        const wchar_t c = pattern[i];
        // A percent sign at the very end of the pattern is copied as it is, so "100%" needs no
        // doubling.
        if (c != L'%' || i + 1 >= n) {
            result += c;
            ++i;
            continue;
        }
        const wchar_t d = pattern[i + 1];
        if (d == L'%') {
            result += L'%';
            i += 2;
            continue;
        }
        // Numbered: %N% or %N$directive, N from 1 to 99.
        if (IsDigit(d) && d != L'0') {
            // The digits may be an argument number or a width, and the character after them
            // decides. "%5%" and "%5$d" name argument 5; "%5d" falls through to the sequential
            // case, with width 5.
            size_t j = i + 1;
            unsigned index = 0;
            while (j < n && IsDigit(pattern[j]) && j < i + 3)
                index = index * 10 + static_cast<unsigned>(pattern[j++] - L'0');
            if (j < n && pattern[j] == L'%') {
                if (index == 0 || index > args.size())
                    return false;
                const FormatArg& arg = args[index - 1];
                AppendArgument(result, arg, arg.isReal ? L'f' : L'd', false, 0, -1, true);
                used[index - 1] = true;
                i = j + 1;
                continue;
            }
            if (j < n && pattern[j] == L'$') {
                size_t k = j + 1;
                bool zeroPad;
                int width, precision;
                wchar_t conversion;
                // A directive that cannot be read, as in "%1$q", is no error: the sequential parse
                // fails on it too, and the percent sign is copied.
                if (ReadDirective(pattern, k, zeroPad, width, precision, conversion)) {
                    if (index == 0 || index > args.size())
                        return false;
                    AppendArgument(result, args[index - 1], conversion, zeroPad, width, precision, true);
                    used[index - 1] = true;
                    i = k + 1;
                    continue;
                }
            }
        }
        // Sequential: %[0][width][.precision][l|h]conversion.
        size_t j = i + 1;
        bool zeroPad;
        int width, precision;
        wchar_t conversion;
        if (ReadDirective(pattern, j, zeroPad, width, precision, conversion)) {
            if (next >= args.size())
                return false;
            if (!AppendArgument(result, args[next], conversion, zeroPad, width, precision, false))
                return false;
            used[next++] = true;
            i = j + 1;
            continue;
        }
        result += c; // a lone percent sign
        ++i;
    }
    // An argument the pattern never shows is a failure, so a translation that lost a placeholder
    // is not used.
    for (bool u : used) {
        if (!u)
            return false;
    }
    // Written only on success; on failure the caller's text is untouched.
    out.swap(result);
    return true;
}

std::wstring FormatString(unsigned id, std::initializer_list<FormatArg> args)
{
    const std::vector<FormatArg> list(args);
    HINSTANCE module = platform::AppModule().GetResourceInstance();
    std::wstring text;
    std::wstring out;
    // The translation is used only if its placeholders fit the arguments; otherwise the built-in
    // string is tried.
    if (SUCCEEDED(GetLanguageManager()->Translate(module, id, text)) && FormatPlaceholders(text, list, out))
        return out;
    std::wstring builtIn;
    // With no built-in string to load, the translation is returned with its placeholders unfilled,
    // or whatever Translate left in the text.
    if (FAILED(platform::LoadStringResource(module, id, builtIn)))
        return text;
    if (FormatPlaceholders(builtIn, list, out))
        return out;
    // The built-in string does not fit the arguments either: it is shown unfilled, so the user
    // still gets a message.
    return builtIn;
}

#include "core/PlaceholderFormat.h"

#include <cwchar>
#include <windows.h>

#include "core/LanguageManager.h"
#include "platform/AppModule.h"
#include "platform/ResourceString.h"

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::wstring NumberText(const FormatArg& arg, wchar_t conversion, bool zeroPad, int width)
{
    wchar_t buffer[32];
    switch (conversion) {
    case L'd':
        std::swprintf(buffer, 32, L"%lld", static_cast<long long>(arg.number));
        break;
    case L'u':
        std::swprintf(buffer, 32, L"%llu", static_cast<unsigned long long>(static_cast<uint32_t>(arg.number)));
        break;
    case L'x':
        std::swprintf(buffer, 32, L"%x", static_cast<unsigned>(static_cast<uint32_t>(arg.number)));
        break;
    default: // X
        std::swprintf(buffer, 32, L"%X", static_cast<unsigned>(static_cast<uint32_t>(arg.number)));
        break;
    }
    std::wstring text = buffer;
    if (static_cast<int>(text.size()) < width)
        text.insert(text.begin(), static_cast<size_t>(width) - text.size(), zeroPad ? L'0' : L' ');
    return text;
}

} // namespace

bool FormatPlaceholders(const std::wstring& pattern, const std::vector<FormatArg>& args, std::wstring& out)
{
    std::wstring result;
    std::vector<bool> used(args.size(), false);
    size_t next = 0; // the argument of the next sequential directive
    const size_t n = pattern.size();
    for (size_t i = 0; i < n;) {
        const wchar_t c = pattern[i];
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
        // Numbered: %N% with N from 1 to 99.
        if (IsDigit(d) && d != L'0') {
            size_t j = i + 1;
            unsigned index = 0;
            while (j < n && IsDigit(pattern[j]) && j < i + 3)
                index = index * 10 + static_cast<unsigned>(pattern[j++] - L'0');
            if (j < n && pattern[j] == L'%') {
                if (index == 0 || index > args.size())
                    return false;
                const FormatArg& arg = args[index - 1];
                result += arg.isNumber ? NumberText(arg, L'd', false, 0) : arg.text;
                used[index - 1] = true;
                i = j + 1;
                continue;
            }
        }
        // Sequential: %[0][width][l|h]conversion.
        size_t j = i + 1;
        bool zeroPad = false;
        int width = 0;
        if (j < n && pattern[j] == L'0') {
            zeroPad = true;
            ++j;
        }
        for (int k = 0; k < 2 && j < n && IsDigit(pattern[j]); ++k)
            width = width * 10 + (pattern[j++] - L'0');
        if (j < n && (pattern[j] == L'l' || pattern[j] == L'h'))
            ++j;
        const wchar_t conversion = j < n ? pattern[j] : L'\0';
        if (conversion == L's' || conversion == L'd' || conversion == L'u' || conversion == L'x' ||
            conversion == L'X') {
            if (next >= args.size())
                return false;
            const FormatArg& arg = args[next];
            if (conversion == L's') {
                result += arg.isNumber ? NumberText(arg, L'd', false, 0) : arg.text;
            } else {
                if (!arg.isNumber)
                    return false;
                result += NumberText(arg, conversion, zeroPad, width);
            }
            used[next++] = true;
            i = j + 1;
            continue;
        }
        result += c; // a lone percent sign
        ++i;
    }
    for (bool u : used) {
        if (!u)
            return false;
    }
    out.swap(result);
    return true;
}

std::wstring FormatString(unsigned id, std::initializer_list<FormatArg> args)
{
    const std::vector<FormatArg> list(args);
    HINSTANCE module = platform::AppModule().GetResourceInstance();
    std::wstring text;
    std::wstring out;
    if (SUCCEEDED(GetLanguageManager()->Translate(module, id, text)) && FormatPlaceholders(text, list, out))
        return out;
    std::wstring builtIn;
    if (FAILED(platform::LoadStringResource(module, id, builtIn)))
        return text;
    if (FormatPlaceholders(builtIn, list, out))
        return out;
    return builtIn;
}

#pragma once
// Fills the placeholders of a (possibly translated) text. The text is data,
// never a printf format: "%1%".."%9%" take the numbered argument; "%s",
// "%ls", "%d", "%u", "%X", "%08X" (any width up to 2 digits, optional 0 flag)
// take the next argument in order; "%%" is one percent sign; any other "%"
// stays as it is. "%N$[0][width][.precision]conversion" takes the numbered
// argument with a printf-like directive ("%3$0.1f"); a text argument is shown
// as it is, whatever the directive. Never throws, never reads past the
// arguments.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct FormatArg {
    FormatArg(const std::wstring& value) : text(value) {}
    FormatArg(const wchar_t* value) : text(value ? value : L"") {}
    FormatArg(int value) : isNumber(true), number(value) {}
    FormatArg(long value) : isNumber(true), number(value) {}
    FormatArg(unsigned value) : isNumber(true), number(value) {}
    FormatArg(unsigned long value) : isNumber(true), number(value) {}
    FormatArg(long long value) : isNumber(true), number(value) {}
    FormatArg(unsigned long long value) : isNumber(true), number(static_cast<int64_t>(value)) {}
    FormatArg(double value) : isNumber(true), isReal(true), number(Truncate(value)), real(value) {}

    bool isNumber = false;
    bool isReal = false;
    std::wstring text;
    int64_t number = 0;
    double real = 0.0;

private:
    static int64_t Truncate(double value)
    {
        return value > -9.2e18 && value < 9.2e18 ? static_cast<int64_t>(value) : 0; // NaN gives 0
    }
};

// False (out untouched) when the text does not match the arguments: a
// placeholder without its argument, a number directive for a text argument,
// or an argument that no placeholder uses.
bool FormatPlaceholders(const std::wstring& pattern, const std::vector<FormatArg>& args, std::wstring& out);

// The text of a string id in the current language with its placeholders
// filled; a translation that does not match the arguments falls back to the
// built-in text, and a built-in text that does not match is returned as it is.
std::wstring FormatString(unsigned id, std::initializer_list<FormatArg> args);

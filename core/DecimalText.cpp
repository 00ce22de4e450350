#include "core/DecimalText.h"

bool ParseDecimal(const std::wstring& text, uint32_t max, uint32_t& value)
{
    if (text.empty())
        return false;
    uint64_t number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - L'0');
        if (number > max)
            return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

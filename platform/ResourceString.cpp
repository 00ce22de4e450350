#include "platform/ResourceString.h"

#include "platform/AppModule.h"

namespace platform {

std::wstring LoadResourceString(UINT id)
{
    const wchar_t* text = nullptr;
    // With a length of 0 LoadStringW returns a pointer into the resource itself.
    const int length = ::LoadStringW(AppModule().GetResourceInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr)
        return std::wstring();
    return std::wstring(text, static_cast<size_t>(length));
}

} // namespace platform

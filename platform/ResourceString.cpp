#include "platform/ResourceString.h"

#include "platform/AppModule.h"
#include "platform/Hresult.h"

namespace platform {

std::wstring LoadResourceString(UINT id)
{
    std::wstring text;
    LoadStringResource(AppModule().GetResourceInstance(), id, text);
    return text;
}

HRESULT LoadStringResource(HINSTANCE module, UINT id, std::wstring& out)
{
    // A stale error from an earlier call must not pass for this lookup's.
    ::SetLastError(ERROR_SUCCESS);
    HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id / 16 + 1), MAKEINTRESOURCEW(6) /* RT_STRING */);
    if (!info)
        return HResultFromLastError();
    HGLOBAL data = ::LoadResource(module, info);
    const DWORD size = ::SizeofResource(module, info);
    const auto* units = data ? static_cast<const WCHAR*>(::LockResource(data)) : nullptr;
    if (!units)
        return HResultFromLastError();
    // Sixteen entries, each a length followed by that many UTF-16 units;
    // every step is checked against the block's size.
    const size_t total = size / sizeof(WCHAR);
    size_t position = 0;
    for (UINT entry = 0; entry < id % 16; ++entry) {
        if (position >= total)
            return E_FAIL;
        position += 1 + units[position];
    }
    if (position >= total)
        return E_FAIL;
    const size_t length = units[position];
    if (length == 0 || position + 1 + length > total)
        return HResultFromLastError();
    out.assign(units + position + 1, length);
    return S_OK;
}

} // namespace platform

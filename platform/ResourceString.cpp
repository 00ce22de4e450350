#include "platform/ResourceString.h"

#include "platform/AppModule.h"
#include "platform/Hresult.h"

#include <mutex>
#include <map>
#include <utility>

namespace platform {

namespace {

HRESULT LoadStringFromModule(HINSTANCE module, UINT id, std::wstring& out);

} // namespace

std::wstring LoadResourceString(UINT id)
{
    std::wstring text;
    LoadStringResource(AppModule().GetResourceInstance(), id, text);
    return text;
}

HRESULT LoadStringResource(HINSTANCE module, UINT id, std::wstring& out)
{
    // The program's own strings do not change while it runs, and a refresh
    // of ten thousand rows asks for each a dozen times: kept once found.
    if (!module || module != AppModule().GetModuleInstance())
        return LoadStringFromModule(module, id, out);
    // Never destroyed: threads may still format texts while the process ends.
    static auto& lock = *new std::mutex;
    static auto& found = *new std::map<std::pair<HINSTANCE, UINT>, std::wstring>;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const auto it = found.find({module, id}); it != found.end()) {
            ::SetLastError(ERROR_SUCCESS);
            out = it->second;
            return S_OK;
        }
    }
    const HRESULT result = LoadStringFromModule(module, id, out);
    if (SUCCEEDED(result)) {
        std::lock_guard<std::mutex> guard(lock);
        found.emplace(std::make_pair(module, id), out);
    }
    return result;
}

namespace {

HRESULT LoadStringFromModule(HINSTANCE module, UINT id, std::wstring& out)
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

} // namespace

} // namespace platform

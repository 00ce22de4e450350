/*
 * Extracts file paths and link addresses from drag-and-drop data and appends them to the caller's
 * lists. The data-object overload for files fetches the CF_HDROP block and passes it to the HDROP
 * overload, which checks and reads it; links take their own path through a registered clipboard
 * format. Storage media obtained with S_OK are released before returning, while a drop handle
 * passed in directly stays the caller's to finish.
 */
#include "ui/DroppedData.h"

#include <cstring>
#include <vector>

#include "platform/DropFiles.h"
#include "platform/StringConv.h"

HRESULT GetDroppedFiles(HDROP drop, std::list<std::wstring>& files)
{
    if (!drop)
        return S_OK;
    // The check comes before the first query, because the queries below walk the list inside the
    // block.
    if (!platform::IsWellFormedDrop(drop))
        return E_INVALIDARG;
    const UINT count = platform::DroppedFileCount(drop);
    for (UINT i = 0; i < count; ++i) {
        // The length first: paths may be longer than MAX_PATH.
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0)
            continue;
        // One more than the length for the terminating NUL: a path of 300 characters needs 301.
        // The copy is kept only if its length is from 1 to the size announced.
        std::vector<wchar_t> path(static_cast<size_t>(length) + 1, L'\0');
        const UINT got = ::DragQueryFileW(drop, i, path.data(), length + 1);
        if (got > 0 && got <= length)
            files.emplace_back(path.data(), got);
    }
    return S_OK;
}

HRESULT GetDroppedFiles(IDataObject* data, std::list<std::wstring>& files)
{
    if (!data)
        return E_INVALIDARG;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    const HRESULT got = data->GetData(&format, &medium);
    // Success codes other than S_OK carry no data here, so they become DV_E_FORMATETC; otherwise a
    // caller testing SUCCEEDED would take them for a result.
    if (got != S_OK)
        return FAILED(got) ? got : DV_E_FORMATETC;
    HRESULT result = E_FAIL;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal)
        result = GetDroppedFiles(static_cast<HDROP>(medium.hGlobal), files);
    ::ReleaseStgMedium(&medium);
    return result;
}

HRESULT GetDroppedUrls(IDataObject* data, std::list<std::wstring>& urls)
{
    if (!data)
        return E_INVALIDARG;
    // Registering a name that exists already returns the existing number, so this matches the
    // format the drag source registered.
    const UINT urlFormat = ::RegisterClipboardFormatW(L"UniformResourceLocator");
    if (urlFormat == 0)
        return E_FAIL;
    FORMATETC format{static_cast<CLIPFORMAT>(urlFormat), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    HRESULT result = data->QueryGetData(&format);
    if (result != S_OK)
        return FAILED(result) ? result : DV_E_FORMATETC;
    STGMEDIUM medium{};
    result = data->GetData(&format, &medium);
    if (result != S_OK) {
        if (SUCCEEDED(result))
            ::ReleaseStgMedium(&medium);
        return FAILED(result) ? result : DV_E_FORMATETC;
    }
    result = E_FAIL;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        // Another process wrote the block: read up to its first NUL or its
        // end, whichever comes first.
        const SIZE_T size = ::GlobalSize(medium.hGlobal);
        if (const auto* text = static_cast<const char*>(::GlobalLock(medium.hGlobal))) {
            const void* nul = size > 0 ? std::memchr(text, 0, size) : nullptr;
            // With a block of 64 bytes and a NUL at offset 20 the length is 20; without a NUL it
            // is 64.
            const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
            // Converted while the block is still locked, because the view points straight into it.
            const std::wstring url = platform::AnsiToWide(std::string_view(text, length));
            ::GlobalUnlock(medium.hGlobal);
            // An empty text leaves E_FAIL in place and adds nothing to the list.
            if (!url.empty()) {
                urls.push_back(url);
                result = S_OK;
            }
        }
    }
    ::ReleaseStgMedium(&medium);
    return result;
}

/*
 * Lets a test offer drag data without a real drag source. The setters store plain bytes per
 * clipboard format, and GetData copies them into a new global block for each request, so a
 * consumer cannot change the stored data. Each block travels with a small owner object that frees
 * it and reports back. A test can then compare mediaOut with mediaBack, and refs with its start
 * value, to find leaks.
 */
#pragma once
// A data object as a drag source hands it over: formats with raw HGLOBAL
// bytes, a real reference count, and a count of the media it handed out and
// got back (ReleaseStgMedium calls the medium's pUnkForRelease).
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <objidl.h>
#include <shlobj.h>
#include <windows.h>

class FakeDataObject : public IDataObject {
public:
    std::map<CLIPFORMAT, std::string> formats;
    // Starts with the creator's own reference, so a consumer that balances its calls leaves it at
    // 1.
    LONG refs = 1;
    int mediaOut = 0;
    int mediaBack = 0;

    void Set(UINT format, const std::string& bytes) { formats[static_cast<CLIPFORMAT>(format)] = bytes; }
    // The text of the "UniformResourceLocator" format, with or without its NUL.
    void SetUrl(const std::string& text, bool terminated = true)
    {
        // The length size() + 1 takes in the NUL that c_str() guarantees: "abc" is stored as 4
        // bytes, or as 3 when not terminated.
        Set(::RegisterClipboardFormatW(L"UniformResourceLocator"), terminated ? std::string(text.c_str(), text.size() + 1) : text);
    }
    void SetFiles(const std::vector<std::wstring>& paths);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IDataObject)) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); } // on the stack: never deleted

    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        // Also rejects a null format, and makes sure the lookup below finds an entry instead of
        // inserting an empty one.
        const HRESULT offered = QueryGetData(format);
        if (offered != S_OK)
            return offered;
        const std::string& bytes = formats[format->cfFormat];
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        if (!memory)
            return E_OUTOFMEMORY;
        // A movable block of zero bytes has no memory to lock, so GlobalLock would give null here.
        if (!bytes.empty()) {
            std::memcpy(::GlobalLock(memory), bytes.data(), bytes.size());
            ::GlobalUnlock(memory);
        }
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With pUnkForRelease set, ReleaseStgMedium leaves hGlobal alone and calls Release on this
        // object, which must therefore free the block. It keeps a pointer to mediaBack, so the
        // data object has to outlive its media.
        medium->pUnkForRelease = new MediumOwner(memory, &mediaBack);
        ++mediaOut;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_INVALIDARG;
        if (formats.count(format->cfFormat) == 0)
            return DV_E_FORMATETC;
        // tymed is a bit mask: a caller that accepts HGLOBAL among other media is served.
        if (!(format->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        return S_OK;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    // Frees its block and counts when the medium is released.
    class MediumOwner final : public IUnknown {
    public:
        MediumOwner(HGLOBAL memory, int* back) : m_memory(memory), m_back(back) {}
        STDMETHODIMP QueryInterface(REFIID, void** out) override
        {
            if (out)
                *out = nullptr;
            return E_NOINTERFACE;
        }
        // Nothing is counted: the first Release ends the object.
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override
        {
            ::GlobalFree(m_memory);
            ++*m_back;
            delete this;
            return 0;
        }

    private:
        HGLOBAL m_memory;
        int* m_back;
    };
};

// A CF_HDROP block as the shell makes it (wide paths); the caller owns it.
inline HGLOBAL MakeDropBlock(const std::vector<std::wstring>& paths)
{
    // One extra character for the empty string that ends the list: "C:\a" and "C:\bc" need 1 + 5 +
    // 6 = 12.
    size_t chars = 1;
    for (const auto& p : paths)
        chars += p.size() + 1;
    // GHND zeroes the block, which supplies that last NUL; the loop below writes only each path's
    // own.
    HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    // Offset of the list from the start of the block, the same place as drop + 1 below.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* out = reinterpret_cast<wchar_t*>(drop + 1);
    for (const auto& p : paths) {
        std::memcpy(out, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
        out += p.size() + 1;
    }
    ::GlobalUnlock(memory);
    return memory;
}

// The bytes of a block, for a data object's CF_HDROP format.
inline std::string BlockBytes(HGLOBAL memory)
{
    const SIZE_T size = ::GlobalSize(memory);
    std::string bytes(static_cast<const char*>(::GlobalLock(memory)), size);
    ::GlobalUnlock(memory);
    return bytes;
}

inline void FakeDataObject::SetFiles(const std::vector<std::wstring>& paths)
{
    // The block is only a means to get the bytes; GetData allocates a new one for its caller.
    HGLOBAL block = MakeDropBlock(paths);
    Set(CF_HDROP, BlockBytes(block));
    ::GlobalFree(block);
}

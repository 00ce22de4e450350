/*
 * Closes a system handle when its owner goes away, with one template for the ownership rules and a
 * traits type for what differs: the handle type, the value meaning none, and the closing call.
 * Moves go through Detach, so the source is left empty and the handle is closed once. Receive
 * lends the emptied slot to functions that return a handle by pointer.
 */
#pragma once
// Move-only owners of kernel handles, registry keys and GDI objects.
#include <utility>
#include <windows.h>

namespace platform {

template <class Traits>
class CUniqueHandle {
public:
    using handle_type = typename Traits::handle_type;

    CUniqueHandle() = default;
    explicit CUniqueHandle(handle_type h) : m_h(h) {}
    CUniqueHandle(CUniqueHandle&& other) noexcept : m_h(other.Detach()) {}
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;
    ~CUniqueHandle() { Reset(); }

    handle_type Get() const { return m_h; }
    explicit operator bool() const { return m_h != Traits::Invalid(); }
    // Gives the handle up without closing it; the caller must then close it.
    handle_type Detach() { return std::exchange(m_h, Traits::Invalid()); }
    void Reset(handle_type h = Traits::Invalid())
    {
        if (m_h != Traits::Invalid())
            Traits::Close(m_h);
        m_h = h;
    }
    // For out-parameters of creating functions.
    handle_type* Receive()
    {
        // The callee overwrites the slot without closing what was there, so the old handle goes
        // first; if the callee writes nothing, the owner stays empty.
        Reset();
        return &m_h;
    }

private:
    handle_type m_h = Traits::Invalid();
};

struct KernelHandleTraits {
    using handle_type = HANDLE;
    static HANDLE Invalid() { return nullptr; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};

struct FileHandleTraits {
    using handle_type = HANDLE;
    // CreateFileW reports failure with this value and not with null, so a null test would take a
    // failed open for a file.
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};

struct RegKeyTraits {
    using handle_type = HKEY;
    static HKEY Invalid() { return nullptr; }
    static void Close(HKEY h) { ::RegCloseKey(h); }
};

struct GdiObjectTraits {
    using handle_type = HGDIOBJ;
    static HGDIOBJ Invalid() { return nullptr; }
    static void Close(HGDIOBJ h) { ::DeleteObject(h); }
};

struct IconTraits {
    using handle_type = HICON;
    static HICON Invalid() { return nullptr; }
    static void Close(HICON h) { ::DestroyIcon(h); }
};

using CHandle = CUniqueHandle<KernelHandleTraits>;     // events, mutexes, threads
using CFileHandle = CUniqueHandle<FileHandleTraits>;   // CreateFileW results
using CRegKey = CUniqueHandle<RegKeyTraits>;
using CGdiObject = CUniqueHandle<GdiObjectTraits>;
using CIcon = CUniqueHandle<IconTraits>;              // LoadImageW icons (not LR_SHARED)

} // namespace platform

/*
 * Two owners that tie a COM reference and a BSTR to C++ scope. Copying takes another reference or
 * allocates a new string, moving empties the source, and destruction gives back what is held. Null
 * is the empty state of both, and operator& drops the old value before handing out the raw
 * storage.
 */
#pragma once
// COM interface pointer and BSTR owners.
#include <oleauto.h>
#include <unknwn.h>
#include <utility>

namespace platform {

template <class T>
class CComPtr {
public:
    CComPtr() = default;
    // Takes a reference of its own, so the caller still has to release p; Attach takes over the
    // caller's reference instead.
    CComPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.m_p) {}
    CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    // The by-value parameter already holds its reference, so self-assignment cannot drop the
    // object early; the old pointer is released when other is destroyed.
    CComPtr& operator=(CComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~CComPtr() { Release(); }

    void Release()
    {
        // Cleared before the call, so code that runs during the object's Release finds this
        // pointer empty.
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    operator T*() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out-parameters: releases what is held first.
    T** operator&()
    {
        Release();
        return &m_p;
    }
    void Attach(T* p)
    {
        Release();
        m_p = p;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }

    HRESULT CoCreateInstance(REFCLSID clsid, DWORD context = CLSCTX_INPROC_SERVER)
    {
        Release();
        return ::CoCreateInstance(clsid, nullptr, context, __uuidof(T), reinterpret_cast<void**>(&m_p));
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const
    {
        return m_p ? m_p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out)) : E_POINTER;
    }

private:
    T* m_p = nullptr;
};

class CComBSTR {
public:
    CComBSTR() = default;
    explicit CComBSTR(const wchar_t* text) : m_str(text ? ::SysAllocString(text) : nullptr) {}
    // Copies by stored length, so embedded nulls survive; the text constructor stops at the first
    // one.
    CComBSTR(const CComBSTR& other) : m_str(other.m_str ? ::SysAllocStringLen(other.m_str, other.Length()) : nullptr) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    CComBSTR& operator=(CComBSTR other) noexcept
    {
        std::swap(m_str, other.m_str);
        return *this;
    }
    ~CComBSTR() { ::SysFreeString(m_str); }

    unsigned Length() const { return m_str ? ::SysStringLen(m_str) : 0; }
    operator BSTR() const { return m_str; }
    BSTR* operator&()
    {
        ::SysFreeString(m_str);
        m_str = nullptr;
        return &m_str;
    }
    BSTR Detach() { return std::exchange(m_str, nullptr); }

private:
    BSTR m_str = nullptr;
};

} // namespace platform

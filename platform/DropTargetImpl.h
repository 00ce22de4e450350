#pragma once
// An OLE drop target mixed into a window class T. The object is not counted:
// it lives as long as its window, which registers it with RegisterDragDrop
// and revokes it before it goes. T provides m_hWnd (the window the shell's
// drag image belongs to) and
//   bool HasDroppableText(IDataObject*)  - the data offers text T can take;
//   HRESULT OnDrop(IDataObject*, DWORD* effect) - the drop itself.
// Data offering CF_HDROP with at least one file, or text T accepts, is
// copied; anything else is refused. User-interface thread only.
#include <ole2.h>
#include <shellapi.h>
#include <shlguid.h>
#include <shobjidl.h>

#include "platform/ComPtr.h"
#include "platform/DropFiles.h"
#include "platform/ExceptionLog.h"

namespace platform {

template <class T>
class CDropTargetImpl : public IDropTarget {
public:
    CDropTargetImpl()
    {
        // Without the shell's helper (no COM on this thread) drags show no
        // image; the pointer stays null and is not used.
        m_dropHelper.CoCreateInstance(CLSID_DragDropHelper, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER);
    }
    virtual ~CDropTargetImpl() = default;
    CDropTargetImpl(const CDropTargetImpl&) = delete;
    CDropTargetImpl& operator=(const CDropTargetImpl&) = delete;

    IDropTarget* GetDropTarget() { return this; }
    IDropTargetHelper* GetDropHelper() const { return m_dropHelper.Get(); }
    // The data object of the drag in progress, null between drags.
    IDataObject* GetDragData() const { return m_dragData.Get(); }

    // True when the data offers CF_HDROP with at least one file.
    static bool HasDroppedFiles(IDataObject* data)
    {
        if (!data)
            return false;
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (data->GetData(&format, &medium) != S_OK)
            return false;
        bool any = false;
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal)
            any = DroppedFileCount(static_cast<HDROP>(medium.hGlobal)) > 0;
        ::ReleaseStgMedium(&medium);
        return any;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IDropTarget)) {
            *out = static_cast<IDropTarget*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) override
    {
        try {
            if (!data)
                return E_FAIL;
            if (!effect)
                return E_POINTER;
            if (m_dropHelper) {
                POINT at{point.x, point.y};
                m_dropHelper->DragEnter(Self()->m_hWnd, data, &at, *effect);
            }
            m_dragData = CComPtr<IDataObject>(data);
            *effect = DropEffect();
            return S_OK;
        } catch (...) {
            LogCurrentException(L"Drop target DragEnter");
            return E_UNEXPECTED;
        }
    }

    STDMETHODIMP DragOver(DWORD, POINTL point, DWORD* effect) override
    {
        try {
            if (!effect)
                return E_POINTER;
            if (m_dropHelper) {
                POINT at{point.x, point.y};
                m_dropHelper->DragOver(&at, *effect);
            }
            *effect = DropEffect();
            return S_OK;
        } catch (...) {
            LogCurrentException(L"Drop target DragOver");
            return E_UNEXPECTED;
        }
    }

    STDMETHODIMP DragLeave() override
    {
        try {
            if (m_dropHelper)
                m_dropHelper->DragLeave();
            m_dragData.Release();
            return S_OK;
        } catch (...) {
            LogCurrentException(L"Drop target DragLeave");
            return E_UNEXPECTED;
        }
    }

    STDMETHODIMP Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override
    {
        try {
            if (!data)
                return E_INVALIDARG;
            if (!effect)
                return E_POINTER;
            if (m_dropHelper) {
                POINT at{point.x, point.y};
                m_dropHelper->Drop(data, &at, *effect);
            }
            // The dropped object itself, also when no DragEnter kept one.
            const HRESULT result = Self()->OnDrop(data, effect);
            m_dragData.Release();
            return result;
        } catch (...) {
            LogCurrentException(L"Drop target Drop");
            m_dragData.Release();
            return E_UNEXPECTED;
        }
    }

private:
    T* Self() { return static_cast<T*>(this); }

    DWORD DropEffect()
    {
        IDataObject* data = m_dragData.Get();
        if (HasDroppedFiles(data) || (data && Self()->HasDroppableText(data)))
            return DROPEFFECT_COPY;
        return DROPEFFECT_NONE;
    }

    CComPtr<IDropTargetHelper> m_dropHelper;
    CComPtr<IDataObject> m_dragData;
};

} // namespace platform

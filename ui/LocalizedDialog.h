#pragma once
// The localization mix-in of dialogs: registered with the language manager
// from WM_INITDIALOG to WM_DESTROY, texts applied at the start when a
// language is loaded and again on every WM_LANGUAGE_CHANGED. T supplies
// Localize(); its message map chains to this one last.
#include <windows.h>

#include "core/LanguageManager.h"
#include "platform/MessageMap.h"

template <template <class> class TMixin, class T, class TBase>
class CLocalizedDialog : public TMixin<TBase> {
public:
    BEGIN_MSG_MAP_MIXIN(CLocalizedDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnLocalizedInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnLocalizedDestroy)
        MESSAGE_HANDLER(WM_LANGUAGE_CHANGED, OnLanguageChanged)
    END_MSG_MAP()

private:
    LRESULT OnLocalizedInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        GetLanguageManager()->RegisterWindow(this->m_hWnd);
        if (GetLanguageManager()->IsLanguageLoaded())
            static_cast<T*>(this)->Localize();
        handled = FALSE;
        return 0;
    }
    LRESULT OnLocalizedDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        GetLanguageManager()->UnregisterWindow(this->m_hWnd);
        handled = FALSE;
        return 0;
    }
    LRESULT OnLanguageChanged(UINT, WPARAM, LPARAM, BOOL&)
    {
        static_cast<T*>(this)->Localize();
        return 0;
    }
};

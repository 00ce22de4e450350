#pragma once
// A standard message box with a child dialog embedded below its text (a
// check box, or a check box with a link). The caller sets the child's state
// before MessageBox and reads it afterwards; the box object lives on the
// caller's stack for one question.
#include <string>
#include <windows.h>

#include "ui/CustomMessageBoxImpl.h"

namespace Common {

template <class TChild>
class CCustomMessageBox : public CCustomMessageBoxImpl<CCustomMessageBox<TChild>> {
public:
    TChild& Child() { return m_child; }

    int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type, HWND owner)
    {
        return CCustomMessageBoxRoot::MessageBox(text, caption, TChild::kForcedType ? TChild::kForcedType : type,
                                                 owner);
    }

    BEGIN_MSG_MAP(CCustomMessageBox)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        // The box lays itself out here (Wine does): embed after it has.
        const LRESULT result = this->CallOriginal(message, wParam, lParam);
        if (m_child.Create(this->m_hWnd)) {
            this->m_buttonRowTop = EmbedChildDialog(this->m_hWnd, m_child);
            ::ShowWindow(m_child, SW_SHOWNA);
            ::UpdateWindow(m_child);
        }
        this->CenterWindow(::GetParent(this->m_hWnd));
        return result;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
    {
        if (m_child.IsWindow())
            m_child.DestroyWindow();
        return 0;
    }

    TChild m_child;
};

} // namespace Common

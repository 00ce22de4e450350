/*
 * Puts the product name as caption on three kinds of box: the system's own, one with a shield and
 * one with an embedded check box. The overloads that take a string id only translate it and pass
 * on to the text overloads.
 */
#include "ui/MessageBoxes.h"

#include "core/LanguageManager.h"
#include "resources/resource.h"
#include "ui/CustomMessageBox.h"
#include "ui/DlgCheckAssociation.h"
#include "ui/ShieldMessageBox.h"

int ShowMessageBox(HWND owner, UINT stringId, UINT type)
{
    return ShowMessageBox(owner, TranslateString(stringId), type);
}

int ShowMessageBox(HWND owner, const std::wstring& text, UINT type)
{
    const std::wstring caption = TranslateString(IDS_PRODUCT_NAME);
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

int ShowShieldMessageBox(HWND owner, UINT stringId, UINT type)
{
    return ShowShieldMessageBox(owner, TranslateString(stringId), type);
}

int ShowShieldMessageBox(HWND owner, const std::wstring& text, UINT type)
{
    Common::CShieldMessageBox box(IDYES);
    return box.MessageBox(text, TranslateString(IDS_PRODUCT_NAME), type, owner);
}

int AskAssociationQuestion(HWND owner, const std::wstring& text, UINT type, bool& checked)
{
    Common::CCustomMessageBox<CDlgCheckAssociation> box;
    // The tick travels in the child dialog object, which belongs to the local box: set before the
    // modal call and still readable once the window is gone.
    box.Child().ticked = checked;
    const int answer = box.MessageBox(text, TranslateString(IDS_PRODUCT_NAME), type, owner);
    checked = box.Child().ticked;
    return answer;
}

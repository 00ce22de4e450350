/*
 * Opens an EDIT control over a button's caption on click and writes the typed text back when it is
 * committed. The button and the control point to each other, and either may go first: the button
 * detaches the control in its destructor, and the control clears the button's pointer in
 * OnFinalMessage. Close takes the text over and hides the window at once, but the window and its
 * object live on until the destroy timer fires.
 */
#include "toolkit/qbxUiEditWindow.h"

#include <cstring>

#include "platform/AppModule.h"

qbxUiEditWindow::qbxUiEditWindow() = default;

qbxUiEditWindow::~qbxUiEditWindow()
{
    if (TInPlaceEdit* edit = m_inPlaceEdit) {
        m_inPlaceEdit = nullptr;
        // Detaching before Close keeps the control from calling back into a half-destroyed owner.
        // The control then lives on by itself until its timer ends it.
        edit->DetachOwner();
        edit->Close(false);
    }
}

bool qbxUiEditWindow::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "qbxUiEditWindow") == 0)
        return true;
    return qbxUiButtonWindow::IsKindOf(className);
}

void qbxUiEditWindow::OnClick()
{
    // A closed edit may still wait for its destroy timer; it lets go of us.
    if (TInPlaceEdit* old = m_inPlaceEdit) {
        m_inPlaceEdit = nullptr;
        // Commit comes before detaching, because Close needs the owner to hand the text over.
        old->Close(true);
        old->DetachOwner();
    }
    m_inPlaceEdit = TInPlaceEdit::Open(this);
}

void qbxUiEditWindow::OnTextChanged() {}

qbxUiEditWindow::TInPlaceEdit* qbxUiEditWindow::TInPlaceEdit::Open(qbxUiEditWindow* owner)
{
    HWND parent = owner->GetHosterWindow();
    if (!parent)
        return nullptr;
    RECT r;
    owner->GetCaptionRect(&r);
    HWND window = ::CreateWindowExW(0, L"EDIT", nullptr, WS_CHILD | WS_VISIBLE | ES_CENTER | ES_WANTRETURN | ES_NUMBER,
                                    r.left, r.top, r.right - r.left, r.bottom - r.top, parent, nullptr,
                                    platform::AppModule().GetModuleInstance(), nullptr);
    if (!window)
        return nullptr;
    auto* edit = new TInPlaceEdit(owner);
    // Without a successful subclass the object is not tied to the window's end, so both are freed
    // by hand.
    if (!edit->SubclassWindow(window)) {
        delete edit;
        ::DestroyWindow(window);
        return nullptr;
    }
    edit->ShowWindow(SW_SHOWNORMAL);
    edit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(owner->GetFont()), TRUE);
    edit->SetWindowText(owner->GetText().c_str());
    ::SetCapture(window);
    ::SetFocus(window);
    return edit;
}

void qbxUiEditWindow::TInPlaceEdit::Close(bool commit)
{
    if (m_closed)
        return;
    // Set before anything else: ReleaseCapture below sends WM_CAPTURECHANGED, and OnCaptureChanged
    // would otherwise start a second Close.
    m_closed = true;
    if (commit && m_owner && FindAncestorOfKind(m_owner, "qbxUiButtonWindow")) {
        // GetWindowTextW counts the terminator, so at most 30 characters are taken and longer
        // input is cut. Empty input leaves the old caption in place.
        wchar_t text[kMaxTextLength + 2] = {};
        ::GetWindowTextW(m_hWnd, text, kMaxTextLength + 1);
        if (text[0] != L'\0') {
            m_owner->SetText(text);
            m_owner->OnTextChanged();
        }
        // OnTextChanged may have deleted the owner, which detaches us.
        if (m_owner)
            m_owner->Invalidate();
    }
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    // The window is just hidden here, since Close may be running inside one of its own message
    // handlers, and OnKeyDown still passes the key on afterwards.
    ShowWindow(SW_HIDE);
    SetTimer(kDestroyTimerId, kDestroyDelayMs);
}

void qbxUiEditWindow::TInPlaceEdit::OnFinalMessage(HWND)
{
    // The owner may already point to a newer edit, which must not be cleared.
    if (m_owner && m_owner->m_inPlaceEdit == this)
        m_owner->m_inPlaceEdit = nullptr;
    delete this;
}

LRESULT qbxUiEditWindow::TInPlaceEdit::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // While the mouse is captured, points left of or above the control are negative, so the halves
    // are read as signed.
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ClientToScreen(m_hWnd, &point);
    const bool over = ::WindowFromPoint(point) == m_hWnd;
    ::SetCursor(::LoadCursorW(nullptr, over ? IDC_IBEAM : IDC_ARROW));
    return 0;
}

LRESULT qbxUiEditWindow::TInPlaceEdit::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    if (wParam == VK_ESCAPE)
        Close(false);
    else if (wParam == VK_TAB || wParam == VK_RETURN)
        Close(true);
    handled = FALSE;
    return 0;
}

LRESULT qbxUiEditWindow::TInPlaceEdit::OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0;
}

LRESULT qbxUiEditWindow::TInPlaceEdit::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    if (wParam != kDestroyTimerId) {
        handled = FALSE; // the control's own caret timers
        return 0;
    }
    if (m_closed) {
        KillTimer(kDestroyTimerId);
        DestroyWindow();
    }
    return 0;
}

LRESULT qbxUiEditWindow::TInPlaceEdit::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&)
{
    // Capture lost through Close itself needs no answer. Otherwise it is taken back while the
    // cursor is over the control, and lost elsewhere it commits.
    if (m_closed)
        return 0;
    POINT cursor;
    ::GetCursorPos(&cursor);
    if (::WindowFromPoint(cursor) == m_hWnd)
        ::SetCapture(m_hWnd);
    else
        Close(true);
    return 0;
}

LRESULT qbxUiEditWindow::TInPlaceEdit::OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&)
{
    // Keeps a dialog's keyboard handling from taking Tab, Enter and Escape before OnKeyDown sees
    // them.
    return DLGC_WANTALLKEYS;
}

#pragma once
// An image button whose caption can be edited in place: a click opens a
// temporary digits-only EDIT control over the caption; Enter or Tab commits,
// Escape cancels, a click elsewhere commits.
#include "platform/WindowImpl.h"
#include "toolkit/qbxUiButtonWindow.h"

class qbxUiEditWindow : public qbxUiButtonWindow {
public:
    // The temporary control. It frees itself after its window is destroyed,
    // which Close arranges one second later on its own timer.
    class TInPlaceEdit : public platform::CWindowImpl<TInPlaceEdit> {
    public:
        static constexpr UINT_PTR kDestroyTimerId = 1;
        static constexpr UINT kDestroyDelayMs = 1000;
        static constexpr int kMaxTextLength = 30;

        // Null when the window cannot be made.
        static TInPlaceEdit* Open(qbxUiEditWindow* owner);
        void Close(bool commit);
        bool IsClosed() const { return m_closed; }
        // The owner is going away: never touch it again.
        void DetachOwner() { m_owner = nullptr; }
        qbxUiEditWindow* GetOwner() const { return m_owner; }

        BEGIN_MSG_MAP(TInPlaceEdit)
            MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
            MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
            MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
            MESSAGE_HANDLER(WM_TIMER, OnTimer)
            MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
            MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
        END_MSG_MAP()

    private:
        explicit TInPlaceEdit(qbxUiEditWindow* owner) : m_owner(owner) {}
        ~TInPlaceEdit() override = default;
        void OnFinalMessage(HWND window) override;

        LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
        LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
        LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&);
        LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
        LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
        LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&);

        qbxUiEditWindow* m_owner;
        bool m_closed = false;
    };

    qbxUiEditWindow();
    // Detaches an open edit, which then closes without committing.
    ~qbxUiEditWindow() override;

    bool IsKindOf(const char* className) const override;
    void OnClick() override;
    virtual void OnTextChanged();

    TInPlaceEdit* GetInPlaceEdit() const { return m_inPlaceEdit; }

private:
    TInPlaceEdit* m_inPlaceEdit = nullptr;
};

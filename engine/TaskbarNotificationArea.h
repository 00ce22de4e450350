#pragma once
// Icons of one window in the taskbar notification area: adding, tooltips,
// balloons, re-adding when the shell restarts, and the icons' notifications
// passed to the owner. The icon table is guarded by its own lock (icons are
// added and tooltips set from worker threads too).
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <windows.h>
#include <shellapi.h>

class CTaskbarNotificationAreaImpl {
public:
    using ShellCall = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;
    // (owner window, icon id, notification code, handled) -> result
    using Notify = std::function<LRESULT(HWND, UINT, UINT, BOOL&)>;

    struct IconRecord {
        UINT id = 0;
        HICON icon = nullptr; // owned
        std::wstring tooltip; // the last text the shell accepted
        DWORD state = 0;
        DWORD stateMask = 0;
    };

    // `shell` stands in for Shell_NotifyIconW in tests.
    CTaskbarNotificationAreaImpl(UINT callbackMessage, Notify notify, ShellCall shell = nullptr);
    ~CTaskbarNotificationAreaImpl();

    void SetOwner(HWND owner) { m_owner = owner; }
    // For tests: another stand-in for Shell_NotifyIconW.
    void SetShell(ShellCall shell) { m_shell = std::move(shell); }

    // The new icon's id, 0 when the shell refused (the caller keeps the icon).
    UINT AddIcon(HICON icon);
    bool DeleteIcon(UINT id);
    // A text equal to the icon's current one is not sent again.
    bool SetTooltip(UINT id, const std::wstring& text);
    bool ShowBalloon(UINT id, const std::wstring& text, const std::wstring& title, UINT timeoutMs);

    // The owner's message handlers.
    LRESULT OnNotify(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    void OnTaskbarCreated();
    void OnDestroy();

    size_t IconCount() const;
    std::wstring TooltipOf(UINT id) const;

    static constexpr size_t kTooltipChars = 127;
    static constexpr size_t kBalloonTextChars = 254;
    static constexpr size_t kBalloonTitleChars = 62;

private:
    NOTIFYICONDATAW Record(UINT id, UINT flags) const;
    bool AddToShell(const IconRecord& record);
    // NIM_MODIFY of the tooltip; the record keeps the text once the shell took it.
    bool SendTooltip(UINT id, const std::wstring& text);

    UINT m_callbackMessage;
    Notify m_notify;
    ShellCall m_shell;
    HWND m_owner = nullptr;
    std::map<UINT, IconRecord, std::greater<UINT>> m_icons;
    UINT m_lastNotifiedId = 0;
    UINT m_lastGivenId = 0; // two adds at once never share an id
    bool m_inNotification = false;
    mutable std::recursive_mutex m_lock; // never held across a shell call
};

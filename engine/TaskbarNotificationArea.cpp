/*
 * Puts the owner window's icons into the notification area and keeps a table of them, so that they
 * can be put back after a taskbar restart and freed at the end. Every shell call takes a record
 * built by Record and goes through m_shell; the table is read or changed under the lock before and
 * after it. SetOwner has to come before the first icon, since the window is part of what
 * identifies an icon to the shell. Notifications travel the other way: OnNotify filters them and
 * hands them to the callback.
 */
#include "engine/TaskbarNotificationArea.h"

#include <algorithm>
#include <cwchar>

namespace {

// Copies at most maxChars characters and ends them. A cut text that leaves no room for its
// terminator is not copied at all, so a zeroed field stays empty. With capacity 128 and maxChars
// 127, a text of 200 characters gives 127 and a terminator in the last place.
void CopyCut(wchar_t* target, size_t capacity, const std::wstring& text, size_t maxChars)
{
    const size_t n = text.size() < maxChars ? text.size() : maxChars;
    if (n >= capacity)
        return;
    std::wmemcpy(target, text.data(), n);
    target[n] = L'\0';
}

bool InRange(LPARAM code, LPARAM first, LPARAM last)
{
    return code >= first && code <= last;
}

} // namespace

CTaskbarNotificationAreaImpl::CTaskbarNotificationAreaImpl(UINT callbackMessage, Notify notify, ShellCall shell)
    : m_callbackMessage(callbackMessage), m_notify(std::move(notify)), m_shell(std::move(shell))
{
    if (!m_shell)
        m_shell = [](DWORD message, NOTIFYICONDATAW* data) { return ::Shell_NotifyIconW(message, data); };
}

// Frees the icons still in the table without telling the shell; after OnDestroy the table is
// empty.
CTaskbarNotificationAreaImpl::~CTaskbarNotificationAreaImpl()
{
    for (auto& [id, record] : m_icons) {
        if (record.icon)
            ::DestroyIcon(record.icon);
    }
}

NOTIFYICONDATAW CTaskbarNotificationAreaImpl::Record(UINT id, UINT flags) const
{
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = m_owner;
    data.uID = id;
    data.uCallbackMessage = m_callbackMessage;
    data.uVersion = NOTIFYICON_VERSION;
    data.uFlags = flags;
    return data;
}

// Serves both the first add and the one after a taskbar restart. The result tells only of NIM_ADD:
// a refused state or tooltip does not undo the icon.
bool CTaskbarNotificationAreaImpl::AddToShell(const IconRecord& record)
{
    NOTIFYICONDATAW data = Record(record.id, NIF_MESSAGE | NIF_ICON);
    data.hIcon = record.icon;
    if (!m_shell(NIM_ADD, &data))
        return false;
    if (record.stateMask) {
        NOTIFYICONDATAW state = Record(record.id, NIF_STATE);
        state.dwState = record.state;
        state.dwStateMask = record.stateMask;
        m_shell(NIM_MODIFY, &state);
    }
    if (!record.tooltip.empty())
        SendTooltip(record.id, record.tooltip); // the shell lost it with the icon
    return true;
}

UINT CTaskbarNotificationAreaImpl::AddIcon(HICON icon)
{
    // The shell is called without the lock: it may talk to windows of other
    // threads, which must be free to set tooltips meanwhile.
    IconRecord record;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // The map is sorted in descending order, so begin() holds the highest id. The last given
        // id also counts adds whose record is not in the table yet, and ids that were refused:
        // after 3 a refused add uses up 4 and the next gets 5. Ids start at 1, which leaves 0 free
        // for failure.
        record.id = std::max(m_icons.empty() ? 0u : m_icons.begin()->first, m_lastGivenId) + 1;
        m_lastGivenId = record.id;
    }
    record.icon = icon;
    if (!AddToShell(record))
        return 0;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_icons.emplace(record.id, record);
    return record.id;
}

bool CTaskbarNotificationAreaImpl::DeleteIcon(UINT id)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_icons.find(id) == m_icons.end())
            return false;
    }
    NOTIFYICONDATAW data = Record(id, 0);
    if (!m_shell(NIM_DELETE, &data))
        return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Looked up again because the table may have changed during the shell call. Only the call that
    // still finds the entry destroys the icon, so the handle is not destroyed twice.
    auto it = m_icons.find(id);
    if (it == m_icons.end())
        return false;
    if (it->second.icon)
        ::DestroyIcon(it->second.icon);
    m_icons.erase(it);
    return true;
}

bool CTaskbarNotificationAreaImpl::SetTooltip(UINT id, const std::wstring& text)
{
    {
        // The tooltip is set every second, mostly to the same text: each
        // call is a message to the shell (and a repaint of the icon).
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        auto it = m_icons.find(id);
        if (it != m_icons.end() && it->second.tooltip == text)
            return true;
    }
    return SendTooltip(id, text);
}

// The whole text is remembered, not the cut one; otherwise a text over the limit would differ from
// the record each time and be sent again by SetTooltip. A refused text is not remembered, so the
// next call tries it again.
bool CTaskbarNotificationAreaImpl::SendTooltip(UINT id, const std::wstring& text)
{
    NOTIFYICONDATAW data = Record(id, NIF_TIP);
    CopyCut(data.szTip, ARRAYSIZE(data.szTip), text, kTooltipChars);
    if (!m_shell(NIM_MODIFY, &data))
        return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_icons.find(id);
    if (it != m_icons.end())
        it->second.tooltip = text;
    return true;
}

// Nothing is kept in the icon's record, so a balloon does not come back after a taskbar restart.
bool CTaskbarNotificationAreaImpl::ShowBalloon(UINT id, const std::wstring& text, const std::wstring& title,
                                                UINT timeoutMs)
{
    NOTIFYICONDATAW data = Record(id, NIF_INFO);
    data.uTimeout = timeoutMs;
    data.dwInfoFlags = NIIF_NONE;
    CopyCut(data.szInfo, ARRAYSIZE(data.szInfo), text, kBalloonTextChars);
    CopyCut(data.szInfoTitle, ARRAYSIZE(data.szInfoTitle), title, kBalloonTitleChars);
    return m_shell(NIM_MODIFY, &data) != FALSE;
}

LRESULT CTaskbarNotificationAreaImpl::OnNotify(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    handled = FALSE;
    if (message != m_callbackMessage)
        return 0;
    if (!InRange(lParam, WM_KEYFIRST, WM_KEYLAST) && !InRange(lParam, 0x200, 0x20D) &&
        !InRange(lParam, NIN_BALLOONSHOW, NIN_BALLOONUSERCLICK))
        return 0;
    // The message carries the icon's id in wParam and the event in lParam.
    const UINT id = static_cast<UINT>(wParam);
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_icons.find(id) == m_icons.end())
            return 0;
    }
    m_lastNotifiedId = id;
    if (m_inNotification)
        return 0; // the previous one is still being handled (its menu is open)
    // The callback may run a message loop, as a menu does, which brings further notifications back
    // into this method. They are dropped as not handled until the callback returns.
    m_inNotification = true;
    BOOL ownerHandled = FALSE;
    const LRESULT result = m_notify(m_owner, id, static_cast<UINT>(lParam), ownerHandled);
    m_inNotification = false;
    handled = TRUE;
    return result;
}

void CTaskbarNotificationAreaImpl::OnTaskbarCreated()
{
    // Works on a copy so that no lock is held across the shell calls. The icons keep their ids,
    // and the handles in the copy still belong to the table.
    decltype(m_icons) icons;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        icons = m_icons;
    }
    for (const auto& [id, record] : icons)
        AddToShell(record);
}

void CTaskbarNotificationAreaImpl::OnDestroy()
{
    decltype(m_icons) icons;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // Emptying the table first makes lookups from other threads fail at once and keeps the
        // destructor from destroying the same handles again.
        icons.swap(m_icons);
    }
    for (auto& [id, record] : icons) {
        NOTIFYICONDATAW data = Record(id, 0);
        if (m_shell(NIM_DELETE, &data) && record.icon)
            ::DestroyIcon(record.icon);
    }
}

size_t CTaskbarNotificationAreaImpl::IconCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_icons.size();
}

std::wstring CTaskbarNotificationAreaImpl::TooltipOf(UINT id) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_icons.find(id);
    return it == m_icons.end() ? std::wstring() : it->second.tooltip;
}

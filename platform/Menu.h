/*
 * Destroys a menu when its owner goes away or takes another: loading, creating, move assignment
 * and destruction all pass through Attach, which releases the old menu first.
 */
#pragma once
// A move-only owner of a menu handle; popups taken from it are not owned.
#include <utility>
#include <windows.h>

namespace platform {

class CMenu {
public:
    CMenu() = default;
    explicit CMenu(HMENU menu) : m_menu(menu) {}
    CMenu(CMenu&& other) noexcept : m_menu(std::exchange(other.m_menu, nullptr)) {}
    CMenu& operator=(CMenu&& other) noexcept
    {
        if (this != &other)
            Attach(other.Detach());
        return *this;
    }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu() { Attach(nullptr); }

    bool LoadMenu(HINSTANCE module, UINT id)
    {
        Attach(::LoadMenuW(module, MAKEINTRESOURCEW(id)));
        return m_menu != nullptr;
    }
    bool CreatePopupMenu()
    {
        Attach(::CreatePopupMenu());
        return m_menu != nullptr;
    }
    // DestroyMenu also destroys submenus, so this popup is valid only while the menu that holds it
    // lives.
    HMENU GetSubMenu(int position) const { return m_menu ? ::GetSubMenu(m_menu, position) : nullptr; }
    HMENU Get() const { return m_menu; }
    operator HMENU() const { return m_menu; }
    void Attach(HMENU menu)
    {
        if (m_menu)
            ::DestroyMenu(m_menu);
        m_menu = menu;
    }
    // Needed before a window takes the menu as its menu bar, because the window then destroys it.
    HMENU Detach() { return std::exchange(m_menu, nullptr); }

private:
    HMENU m_menu = nullptr;
};

} // namespace platform

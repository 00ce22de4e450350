#pragma once
// A static control turned into a link: the label's part between <A> and
// </A> (the whole label when it has no tags) is drawn underlined in the link
// colour, shows the hand cursor and opens the target when clicked. Only
// http and https targets are opened. User-interface thread only.
#include <string>
#include <windows.h>

#include "platform/Handle.h"
#include "platform/WindowImpl.h"

namespace platform {

class CHyperLink : public CWindowImplRoot {
public:
    // Takes over an existing static control (SS_NOTIFY is added).
    BOOL SubclassWindow(HWND window);

    void SetLabel(const std::wstring& label);
    const std::wstring& GetLabel() const { return m_label; }
    // The target, also shown as the link's tooltip.
    void SetHyperLink(const std::wstring& target);
    const std::wstring& GetHyperLink() const { return m_target; }
    // Opens the target; false for an empty or non-web target.
    bool Navigate() const;

    // The label split at its tags: text before, link text, text after.
    static void SplitLabel(const std::wstring& label, std::wstring& before, std::wstring& link, std::wstring& after);
    static bool IsWebTarget(const std::wstring& target);
    // The text as drawn: mnemonic prefixes ("&") taken out, "&&" shown as "&".
    static std::wstring WithoutPrefixes(const std::wstring& text);

    BEGIN_MSG_MAP(CHyperLink)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
        MESSAGE_HANDLER(WM_NCHITTEST, OnNcHitTest)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    END_MSG_MAP()

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNcHitTest(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&);
    // The link part's rectangle in client coordinates, from the last paint.
    bool IsOverLink(POINT client) const;
    void UpdateToolTip();

    std::wstring m_label;
    std::wstring m_target;
    RECT m_linkRect{};
    CGdiObject m_underlined;
    HFONT m_underlinedFrom = nullptr;
    HWND m_toolTip = nullptr; // destroyed with its owner, the link's dialog
};

} // namespace platform

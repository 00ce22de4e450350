/*
 * Checks the popup menu helpers: clamping a point to a work area, swapping item texts for those of
 * the chosen language, and the spot where a menu really opens. The clamp runs on plain numbers,
 * while the other two build real menus. The language test changes the shared language manager and
 * clears it at its end; the last test needs a desktop, since it measures the menu window on
 * screen.
 */
#include <gtest/gtest.h>

#include "core/LanguageManager.h"
#include "platform/Menu.h"
#include "resources/resource.h"
#include "core/PopupMenu.h"
#include "../core/LanguageFiles.h"

namespace {

TEST(PopupMenuTest, ClampTable)
{
    // Only x is held to the area: 2000 becomes 1280, the right edge itself, while a y of 1500
    // stays although the bottom is 1000.
    const RECT area{0, 0, 1280, 1000};
    struct Case {
        POINT in;
        POINT out;
    };
    const Case cases[] = {{{-50, 300}, {0, 300}}, {{2000, 10}, {1280, 10}}, {{100, 1500}, {100, 1500}}};
    for (const Case& c : cases) {
        const POINT p = ClampToWorkArea(c.in, area);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}

TEST(PopupMenuTest, LocalizeMenuTranslatesKnownIdsOnly)
{
    TestFolder folder;
    WriteBytes(folder.File(L"deu.lng"), LanguageFileText("deu", "1040=&Nicht mehr\n"));
    ASSERT_TRUE(GetLanguageManager()->ReloadLanguages(folder.Path()));
    ASSERT_TRUE(GetLanguageManager()->SelectLanguage(L"deu"));
    platform::CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    platform::CMenu sub;
    ASSERT_TRUE(sub.CreatePopupMenu());
    ::AppendMenuW(sub, MF_STRING, IDS_DO_NOT_SHOW_AGAIN, L"old");
    ::AppendMenuW(menu, MF_STRING, 4711, L"25 kB/s");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), L"Sub");
    ::AppendMenuW(menu, MF_STRING, IDS_CHECK_FOR_UPDATES, L"old");
    LocalizeMenu(menu);
    wchar_t text[64];
    ::GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"25 kB/s");
    ::GetMenuStringW(::GetSubMenu(menu, 2), 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&Nicht mehr");
    ::GetMenuStringW(menu, 3, text, 64, MF_BYPOSITION);
    // The language file has no entry for this id, so "old" gives way to the built-in English text.
    EXPECT_STREQ(text, L"&Check for updates automatically");
    GetLanguageManager()->ClearLanguage();
}

RECT g_menuRect;
bool g_menuSeen;

TEST(PopupMenuTest, PointLeftOfEveryMonitorOpensAtTheWorkAreasLeftEdge)
{
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ::SetForegroundWindow(owner);
    platform::CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ::AppendMenuW(menu, MF_STRING, 4711, L"Item");
    g_menuSeen = false;
    // The tracking call below blocks until the menu closes, so a timer run by the menu's own
    // message loop measures the popup and ends it. The lambda captures nothing, hence the globals.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) {
        if (HWND popup = ::FindWindowW(L"#32768", nullptr)) {
            g_menuSeen = ::GetWindowRect(popup, &g_menuRect) != FALSE;
        }
        ::EndMenu();
    });
    const POINT point{-5000, 200};
    TrackPopupMenuOnMonitor(owner, menu, &point);
    ::KillTimer(nullptr, timer);
    ASSERT_TRUE(g_menuSeen);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info);
    EXPECT_EQ(g_menuRect.left, info.rcWork.left);
    EXPECT_EQ(g_menuRect.top, 200);
    ::DestroyWindow(owner);
}

} // namespace

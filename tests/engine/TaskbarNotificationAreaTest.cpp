/*
 * Tests the tray icon list without a real shell. The fixture hands the object two callbacks, one
 * in place of the shell call and one for the owner's notifications, and both record what they
 * receive. Tests go through adding, changing and deleting icons, then compare the recorded calls
 * with the object's own records. Setting one message as refused shows what the object keeps when
 * the shell says no.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

#include "engine/TaskbarNotificationArea.h"

namespace {

// Holds a copy of the data, because the callback gets only a pointer and the tests look at it
// after the call has returned.
struct ShellCall {
    DWORD message;
    NOTIFYICONDATAW data;
};

class TrayTest : public ::testing::Test {
protected:
    TrayTest()
        : tray(WM_APP,
               [this](HWND, UINT id, UINT code, BOOL&) {
                   notified.push_back({id, code});
                   if (reenter)
                       reenter();
                   // A value other than 0, so that a result coming from the owner can be told from
                   // one for an ignored message.
                   return LRESULT(7);
               },
               [this](DWORD message, NOTIFYICONDATAW* data) {
                   calls.push_back({message, *data});
                   return refuse == message ? FALSE : TRUE;
               })
    {
    }
    // A 16 x 16 icon with one bit per pixel needs 2 bytes a row, hence the 32 bytes of each mask.
    HICON Icon() { return ::CreateIcon(nullptr, 16, 16, 1, 1, and_, xor_); }

    BYTE and_[32] = {};
    BYTE xor_[32] = {};
    // The callbacks use members declared after this one, so they must not run while it is being
    // constructed.
    CTaskbarNotificationAreaImpl tray;
    std::vector<ShellCall> calls;
    std::vector<std::pair<UINT, UINT>> notified;
    // No message used here has this number. 0 would not do for "refuse nothing", because NIM_ADD
    // is 0.
    DWORD refuse = 0xFFFF;
    std::function<void()> reenter;
};

TEST_F(TrayTest, IdsFollowTheLargestAndRefusalsChangeNothing)
{
    EXPECT_EQ(tray.AddIcon(Icon()), 1u);
    EXPECT_EQ(calls.back().message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(calls.back().data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON));
    EXPECT_EQ(calls.back().data.uCallbackMessage, static_cast<UINT>(WM_APP));
    EXPECT_EQ(tray.AddIcon(Icon()), 2u);
    EXPECT_TRUE(tray.DeleteIcon(1));
    EXPECT_FALSE(tray.DeleteIcon(1));
    // Id 1 is free again but is not handed out while 2 is in use; the next id is 2 + 1 = 3.
    EXPECT_EQ(tray.AddIcon(Icon()), 3u);

    refuse = NIM_ADD;
    // After a refused add the handle still belongs to the caller, so the test destroys this one
    // itself.
    HICON kept = Icon();
    EXPECT_EQ(tray.AddIcon(kept), 0u);
    EXPECT_EQ(tray.IconCount(), 2u);
    ::DestroyIcon(kept);
    refuse = NIM_DELETE;
    EXPECT_FALSE(tray.DeleteIcon(2));
    // The shell still shows the icon, so its record has to stay as well.
    EXPECT_EQ(tray.IconCount(), 2u);
}

TEST_F(TrayTest, TextsAreCutNeverRefused)
{
    const UINT id = tray.AddIcon(Icon());
    const std::wstring tip(200, L't');
    EXPECT_TRUE(tray.SetTooltip(id, tip));
    // szTip has room for 128 characters including the terminator, which leaves 127.
    EXPECT_EQ(std::wstring(calls.back().data.szTip), tip.substr(0, 127));
    EXPECT_EQ(tray.TooltipOf(id), tip) << "the record keeps the whole text for re-adding";
    const size_t sent = calls.size();
    EXPECT_TRUE(tray.SetTooltip(id, tip));
    EXPECT_EQ(calls.size(), sent) << "the same text again goes nowhere";
    refuse = NIM_MODIFY;
    EXPECT_FALSE(tray.SetTooltip(id, L"refused"));
    EXPECT_EQ(tray.TooltipOf(id), tip);
    refuse = 0xFFFF;
    EXPECT_TRUE(tray.SetTooltip(id, L"refused"));
    // One call was refused and one accepted. The refused text was not recorded, so it does not
    // count as "the same text again".
    EXPECT_EQ(calls.size(), sent + 2) << "a refused text is sent again next time";
    EXPECT_TRUE(tray.SetTooltip(id, tip));
    EXPECT_TRUE(tray.ShowBalloon(id, std::wstring(300, L'b'), std::wstring(80, L'c'), 3000));
    // The expected cuts, 254 and 62, are one character shorter than the 256 and 64 character
    // fields would allow beside the terminator.
    EXPECT_EQ(std::wstring(calls.back().data.szInfo), std::wstring(254, L'b'));
    EXPECT_EQ(std::wstring(calls.back().data.szInfoTitle), std::wstring(62, L'c'));
    EXPECT_EQ(calls.back().data.uTimeout, 3000u);
    EXPECT_EQ(calls.back().data.uFlags, static_cast<UINT>(NIF_INFO));

    // The shell restarts: the icon comes back with its tooltip.
    calls.clear();
    tray.OnTaskbarCreated();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
    // The text is sent although it equals the recorded one, since the new taskbar knows nothing of
    // it.
    EXPECT_EQ(std::wstring(calls[1].data.szTip), tip.substr(0, 127));

    calls.clear();
    tray.OnDestroy();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(tray.IconCount(), 0u);
}

// Mouse, keyboard and balloon codes pass. 0x401 lies one below NIN_BALLOONSHOW (0x402) and is
// dropped, as are an unknown icon id and a message other than the one given at construction.
TEST_F(TrayTest, OnlyKnownIconsAndTheThreeRangesReachTheOwner)
{
    const UINT id = tray.AddIcon(Icon());
    struct Case {
        UINT message;
        WPARAM icon;
        LPARAM code;
        bool passed;
    };
    const Case cases[] = {
        {WM_APP, id, WM_RBUTTONUP, true},
        {WM_APP, id, WM_KEYDOWN, true},
        {WM_APP, id, NIN_BALLOONUSERCLICK, true},
        {WM_APP, id, NIN_BALLOONSHOW, true},
        {WM_APP, id, 0x401, false},
        {WM_APP, id, 0x20E, false},
        {WM_APP, id + 1, WM_RBUTTONUP, false},
        {WM_APP + 1, id, WM_RBUTTONUP, false},
    };
    for (const Case& c : cases) {
        notified.clear();
        BOOL handled = FALSE;
        const LRESULT result = tray.OnNotify(c.message, c.icon, c.code, handled);
        EXPECT_EQ(!notified.empty(), c.passed) << std::hex << c.message << " " << c.code;
        EXPECT_EQ(handled != FALSE, c.passed);
        EXPECT_EQ(result, c.passed ? 7 : 0);
    }

    // A right-click while the previous one's menu is open is dropped.
    notified.clear();
    reenter = [&] {
        reenter = nullptr;
        BOOL inner = FALSE;
        tray.OnNotify(WM_APP, id, WM_RBUTTONUP, inner);
        EXPECT_FALSE(inner);
    };
    BOOL handled = FALSE;
    tray.OnNotify(WM_APP, id, WM_RBUTTONUP, handled);
    // The one entry is the outer click; the inner call returned without reaching the owner and
    // left its handled flag FALSE.
    EXPECT_EQ(notified.size(), 1u);
}

} // namespace

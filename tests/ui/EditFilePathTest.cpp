/*
 * Drives a subclassed path edit with real windows and messages, then reads it back through
 * DDX_Text. The fixture builds a parent with two edits; the second takes the focus away from the
 * first, because trimming depends on where the focus is. The same exchange function is also tried
 * on the second edit for loading, for a failed save and for a control that doesn't exist.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <windows.h>
#include <shlobj.h>

#include "platform/DataExchange.h"
#include "platform/WindowImpl.h"
#include "ui/EditFilePath.h"
#include "../platform/FakeDataObject.h"

namespace {

constexpr int kEditId = 100, kOtherId = 101;

// A parent window with the path edit and a second edit to take the focus.
class EditFilePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent = ::CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        HWND edit = ::CreateWindowExW(WS_EX_ACCEPTFILES, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0,
                                      300, 20, parent, reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
        other = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 40, 300, 20, parent,
                                  reinterpret_cast<HMENU>(kOtherId), nullptr, nullptr);
        // From here the edit's messages pass through the path object, which handles the drops sent
        // below.
        ASSERT_TRUE(path.SubclassWindow(edit));
    }
    // Destroying the parent destroys both child edits with it.
    void TearDown() override { ::DestroyWindow(parent); }

    std::wstring Read()
    {
        // A starting value that no case expects, so a read that reports success without writing
        // anything is noticed.
        std::wstring value = L"unchanged";
        // The last argument gives the direction: true copies from the control to the variable,
        // false from the variable to the control.
        EXPECT_TRUE(platform::DDX_Text(parent, kEditId, value, true));
        return value;
    }
    std::wstring Shown() const
    {
        wchar_t text[512] = L"";
        ::GetWindowTextW(::GetDlgItem(parent, kEditId), text, 512);
        return text;
    }

    HWND parent = nullptr;
    HWND other = nullptr;
    Common::CEditFilePath path;
};

TEST_F(EditFilePathTest, TextIsTrimmedOnlyWhenTheEditHasNoFocus)
{
    const struct {
        const wchar_t* typed;
        bool focused;
        const wchar_t* read;
    } cases[] = {
        {L"  C:\\Downloads\\My Files  ", false, L"C:\\Downloads\\My Files"},
        {L"  C:\\Downloads\\My Files  ", true, L"  C:\\Downloads\\My Files  "},
        {L"     ", false, L""},
        {L"C:\\plain", false, L"C:\\plain"},
    };
    for (const auto& c : cases) {
        ::SetWindowTextW(path, c.typed);
        ::SetFocus(c.focused ? path.m_hWnd : other);
        EXPECT_EQ(Read(), c.read) << c.typed;
        // The edit shows what was read.
        EXPECT_EQ(Shown(), c.read) << c.typed;
    }
}

TEST_F(EditFilePathTest, OneDroppedItemBecomesTheTextAndEveryDropIsReleased)
{
    const struct {
        std::vector<std::wstring> paths;
        const wchar_t* shown;
    } cases[] = {
        {{L"C:\\users\\Public"}, L"C:\\users\\Public"},
        {{L"C:\\a.torrent", L"C:\\b.torrent"}, L"before"},
        {{}, L"before"},
    };
    for (const auto& c : cases) {
        ::SetWindowTextW(path, L"before");
        // The receiver of WM_DROPFILES has to release this block, so the test never frees it.
        HGLOBAL drop = MakeDropBlock(c.paths);
        ::SendMessageW(path, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        EXPECT_EQ(Shown(), c.shown) << c.paths.size() << " items";
        // GlobalSize gives 0 for a handle that is no longer valid, which shows the block was freed
        // even when its items were ignored.
        EXPECT_EQ(::GlobalSize(drop), 0u) << "DragFinish for " << c.paths.size() << " items";
    }
}

// An edit that reports a longer text than it hands out.
class ShortReader : public platform::CWindowImplRoot {
public:
    // Only the length message is answered here. The text still comes from the edit itself, so 40
    // characters are announced and the 5 of "short" are delivered.
    BEGIN_MSG_MAP(ShortReader)
        MESSAGE_HANDLER(WM_GETTEXTLENGTH, OnLength)
    END_MSG_MAP()
    LRESULT OnLength(UINT, WPARAM, LPARAM, BOOL&) { return 40; }
};

TEST_F(EditFilePathTest, SaveOfATextThatCannotBeReadWholeFailsAndFocusesTheControl)
{
    ShortReader reader;
    ASSERT_TRUE(reader.SubclassWindow(other));
    ::SetWindowTextW(other, L"short");
    ::SetFocus(path);
    std::wstring value = L"unchanged";
    EXPECT_FALSE(platform::DDX_Text(parent, kOtherId, value, true));
    // A failed save leaves the variable as it was and moves the focus from the path edit to the
    // control at fault.
    EXPECT_EQ(value, L"unchanged");
    EXPECT_EQ(::GetFocus(), other);
    // The edit must report its true length again before the load and save below.
    reader.UnsubclassWindow();

    // Load, and the constant form.
    EXPECT_TRUE(platform::DDX_Text(parent, kOtherId, std::wstring(L"loaded"), false));
    // Cleared so that "loaded" can only have come from the control.
    value = L"";
    EXPECT_TRUE(platform::DDX_Text(parent, kOtherId, value, true));
    EXPECT_EQ(value, L"loaded");
    EXPECT_FALSE(platform::DDX_Text(parent, 999, value, false)) << "no such control";
}

} // namespace

/*
 * Opens real message boxes and checks their texts, layout, embedded check box, shield and
 * language. A message box blocks its thread until it is answered, so each test first starts a
 * BoxDriver for that thread, with the button to press and a callback that looks at the open box.
 * The callback copies what it sees into a local BoxView, and an inner block ends the driver before
 * the test reads the copy. Tests on the shield also record the messages that the box's thread
 * sends to its buttons.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <commctrl.h>
#include <cstdlib>
#include <mutex>
#include <set>

#include "core/LanguageManager.h"
#include "resources/resource.h"
#include "ui/CustomMessageBox.h"
#include "ui/DlgCheckAssociation.h"
#include "ui/DlgDoNotShowThisAgain.h"
#include "ui/DlgViewReleaseNotes.h"
#include "ui/MessageBoxes.h"
#include "ui/ShieldMessageBox.h"
#include "core/UserAdmin.h"
#include "BoxDriver.h"
#include "../core/LanguageFiles.h"
#include "MaybeScreenshot.h"

namespace {

// Shared edges count as inside, so a child that fills the box exactly passes.
bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

TEST(MessageBoxTest, PlainBoxHasProductCaptionAndText)
{
    BoxView seen;
    int result = 0;
    {
        BoxDriver driver(::GetCurrentThreadId(), IDOK, [&](BoxView& view) {
            seen = view;
            MaybeScreenshot("plain");
        });
        result = ShowMessageBox(nullptr, IDS_BAD_COMMAND_LINE, MB_ICONERROR);
    }
    EXPECT_EQ(result, IDOK);
    ASSERT_FALSE(seen.statics.empty());
    // The last static is the text: a box with an icon has a static for the icon too.
    EXPECT_EQ(seen.statics.back(), L"Incorrect command line argument!");
}

TEST(MessageBoxTest, DoNotShowAgainIsEmbeddedBetweenTextAndButtons)
{
    // Runs without and with a click. The run without one shows that the result comes from the
    // check box and not from the answer Yes.
    for (const bool tickIt : {false, true}) {
        Common::CCustomMessageBox<CDlgDoNotShowThisAgain> box;
        box.Child().ticked = false;
        BoxView seen;
        int result = 0;
        {
            BoxDriver driver(::GetCurrentThreadId(), IDYES, [&](BoxView& view) {
                seen = view;
                // Clicked while the box is open; the value is read from the child only after the
                // box has closed.
                if (tickIt)
                    ::SendMessageW(::GetDlgItem(view.child, IDC_MSGBOX_CHECK), BM_CLICK, 0, 0);
                if (!tickIt)
                    MaybeScreenshot("do-not-show-again");
            });
            result = box.MessageBox(L"Do you really want to exit?", L"Corvane", MB_YESNO | MB_ICONQUESTION, nullptr);
        }
        EXPECT_EQ(result, IDYES);
        EXPECT_EQ(box.Child().ticked, tickIt);
        EXPECT_EQ(seen.checkText, L"&Do not show this message again");
        ASSERT_NE(seen.child, nullptr);
        ASSERT_EQ(seen.buttonRects.size(), 2u);
        EXPECT_TRUE(Inside(seen.childRect, seen.boxRect));
        for (const RECT& button : seen.buttonRects) {
            EXPECT_GE(button.top, seen.childRect.bottom);
            EXPECT_TRUE(Inside(button, seen.boxRect));
        }
        // A closed child must not stay registered, or a later language switch would still address
        // its old handle.
        EXPECT_FALSE(GetLanguageManager()->IsWindowRegistered(seen.child));
    }
}

TEST(MessageBoxTest, TickedStateIsWrittenToTheCheckBoxAndReadAfterEscape)
{
    Common::CCustomMessageBox<CDlgCheckAssociation> box;
    box.Child().ticked = true;
    BoxView seen;
    bool checkedAtOpen = false;
    int result = 0;
    {
        BoxDriver driver(::GetCurrentThreadId(), IDNO, [&](BoxView& view) {
            seen = view;
            checkedAtOpen = ::IsDlgButtonChecked(view.child, IDC_MSGBOX_CHECK) == BST_CHECKED;
            MaybeScreenshot("check-association");
        });
        result = box.MessageBox(L"Corvane is not your default torrent application.", L"Corvane",
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr);
    }
    EXPECT_EQ(result, IDNO);
    EXPECT_TRUE(checkedAtOpen);
    // Nothing clicks the check box, so the value must come back as it went in, also when the
    // answer is No.
    EXPECT_TRUE(box.Child().ticked);
    EXPECT_EQ(seen.checkText, L"&Check file associations at start-up");
}

// Records BCM_SETSHIELD sent on the test thread.
std::set<int> g_shielded;
LRESULT CALLBACK RecordShield(int code, WPARAM wParam, LPARAM lParam)
{
    // A WH_CALLWNDPROC hook sees each sent message before its window does. Only requests that turn
    // the shield on, with lParam not zero, are recorded, under the button's control id, so that a
    // test can ask for IDYES.
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == BCM_SETSHIELD && message->lParam)
        g_shielded.insert(::GetDlgCtrlID(message->hwnd));
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

class ShieldTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The set is global and would otherwise still hold the buttons of the previous parameter's
        // run.
        g_shielded.clear();
        // The parameter decides whether the user passes for an administrator. The former check is
        // kept and put back in TearDown, so that later tests get it again.
        m_previous = SetUserAdminCheck(GetParam() ? [] { return true; } : [] { return false; });
        // Limited to the current thread, on which the tests open their boxes; the procedure lies
        // in this process, so no module is named.
        m_hook = ::SetWindowsHookExW(WH_CALLWNDPROC, RecordShield, nullptr, ::GetCurrentThreadId());
    }
    void TearDown() override
    {
        ::UnhookWindowsHookEx(m_hook);
        SetUserAdminCheck(m_previous);
    }
    UserAdminCheck m_previous = nullptr;
    HHOOK m_hook = nullptr;
};

TEST_P(ShieldTest, ShieldOnYesOnlyForNonAdministrators)
{
    int result = 0;
    {
        BoxDriver driver(::GetCurrentThreadId(), IDNO, [&](BoxView&) {
            if (!GetParam())
                MaybeScreenshot("shield");
        });
        result = ShowShieldMessageBox(nullptr, std::wstring(L"Add Corvane to the firewall exceptions?"),
                                      MB_YESNO | MB_ICONWARNING);
    }
    EXPECT_EQ(result, IDNO);
    // The set holds an id once however often the message is sent, so the count is 0 or 1.
    EXPECT_EQ(g_shielded.count(IDYES), GetParam() ? 0u : 1u);
}

TEST_P(ShieldTest, ReleaseNotesBoxForcesYesNoAndShieldsYes)
{
    Common::CCustomMessageBox<CDlgViewReleaseNotes> box;
    box.Child().ticked = true;
    box.Child().SetHyperLink(L"https://example.invalid/notes");
    BoxView seen;
    int result = 0;
    {
        BoxDriver driver(::GetCurrentThreadId(), IDYES, [&](BoxView& view) {
            seen = view;
            ::SendMessageW(::GetDlgItem(view.child, IDC_MSGBOX_CHECK), BM_CLICK, 0, 0);
            if (!GetParam())
                MaybeScreenshot("release-notes");
        });
        // Asks for MB_OK on purpose: the box has to replace it with Yes and No, which the two
        // buttons and the result IDYES show.
        result = box.MessageBox(L"A new version is available.", L"Corvane", MB_OK, nullptr);
    }
    EXPECT_EQ(result, IDYES);
    // It started ticked, and the callback's single click turned it off.
    EXPECT_FALSE(box.Child().ticked);
    EXPECT_EQ(seen.buttonRects.size(), 2u);
    EXPECT_EQ(seen.checkText, L"&Check for updates automatically");
    EXPECT_EQ(seen.linkText, L"View more information about this version");
    EXPECT_EQ(g_shielded.count(IDYES), GetParam() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(AdminOrNot, ShieldTest, ::testing::Values(true, false));

TEST(MessageBoxTest, EmbeddedTextsFollowTheLanguage)
{
    TestFolder folder;
    // The literals are split after \xBC and \x9C because a hex escape takes in all hex digits that
    // follow: the "f" and "e" of "fen" and the "be" of "ber" would become part of the number.
    WriteBytes(folder.File(L"deu.lng"),
               LanguageFileText("deu", "1040=&Nicht mehr anzeigen\n1041=&Automatisch pr\xC3\xBC" "fen\n"
                                       "1042=Mehr <A>\xC3\x9C" "ber</A> diese Version\n"));
    WriteBytes(folder.File(L"fra.lng"), LanguageFileText("fra", "1040=&Ne plus afficher\n"));
    CLanguageManager* manager = GetLanguageManager();
    ASSERT_TRUE(manager->ReloadLanguages(folder.Path()));
    ASSERT_TRUE(manager->SelectLanguage(L"deu"));

    // Opened in a language: translated at once.
    Common::CCustomMessageBox<CDlgViewReleaseNotes> notes;
    BoxView seen;
    {
        BoxDriver driver(::GetCurrentThreadId(), IDNO, [&](BoxView& view) {
            seen = view;
            MaybeScreenshot("release-notes-deu");
        });
        notes.MessageBox(L"Neue Version", L"Corvane", MB_YESNO, nullptr);
    }
    EXPECT_EQ(seen.checkText, L"&Automatisch pr\u00FCfen");
    // The <A> marks of the translation make the link and must not show in its text.
    EXPECT_EQ(seen.linkText, L"Mehr \u00DCber diese Version");

    // Switched while open: the child follows before the switch returns.
    Common::CCustomMessageBox<CDlgDoNotShowThisAgain> box;
    std::wstring afterSwitch;
    {
        BoxDriver driver(::GetCurrentThreadId(), IDYES, [&](BoxView& view) {
            // The switch runs on the box's thread, from a timer.
            for (int i = 0; i < 100; ++i) {
                // Polls for at most 100 times 20 ms, about two seconds, and leaves as soon as the
                // German text is gone. The box stays open meanwhile, so the switch has to reach a
                // child on screen.
                afterSwitch = WindowText(::GetDlgItem(view.child, IDC_MSGBOX_CHECK));
                if (afterSwitch != L"&Nicht mehr anzeigen")
                    break;
                ::Sleep(20);
            }
        });
        // A local struct can give the timer a plain static function. The timer belongs to no
        // window, so the box's own message loop dispatches it; killing it first makes it fire only
        // once.
        struct Switcher {
            static VOID CALLBACK Run(HWND, UINT, UINT_PTR id, DWORD)
            {
                ::KillTimer(nullptr, id);
                GetLanguageManager()->SelectLanguage(L"fra");
            }
        };
        ::SetTimer(nullptr, 0, 10, Switcher::Run);
        box.MessageBox(L"Exit?", L"Corvane", MB_YESNO, nullptr);
    }
    EXPECT_EQ(afterSwitch, L"&Ne plus afficher");
    manager->ClearLanguage();
}

// A check-box child wider than the box.
class CDlgWideChild : public CDlgMessageBoxExt<CDlgWideChild, 9101> {
public:
    static constexpr UINT kCheckTextId = IDS_DO_NOT_SHOW_AGAIN;
};

TEST(MessageBoxTest, WiderChildGrowsTheBoxToTheLeftAndMovesTheButtonsRight)
{
    // The same question without a child gives the plain layout.
    BoxView plain;
    {
        // A box without a child, with the same text, caption and buttons, serves as the measure
        // for the wide one.
        Common::CShieldMessageBox reference;
        BoxDriver driver(::GetCurrentThreadId(), IDNO, [&](BoxView& view) { plain = view; });
        reference.MessageBox(L"Short question?", L"Corvane", MB_YESNO, nullptr);
    }
    BoxView wide;
    {
        Common::CCustomMessageBox<CDlgWideChild> box;
        BoxDriver driver(::GetCurrentThreadId(), IDNO, [&](BoxView& view) {
            wide = view;
            MaybeScreenshot("wide-child");
        });
        box.MessageBox(L"Short question?", L"Corvane", MB_YESNO, nullptr);
    }
    ASSERT_EQ(plain.buttonRects.size(), 2u);
    ASSERT_EQ(wide.buttonRects.size(), 2u);
    const int childWidth = wide.childRect.right - wide.childRect.left;
    const int plainWidth = plain.boxRect.right - plain.boxRect.left;
    const int dx = childWidth - plainWidth;
    // The child must be wider than the plain box, or nothing has to grow and the checks below show
    // nothing. A child of 500 and a box of 300 give 200.
    ASSERT_GT(dx, 0);
    // The box grows to the left by the extra width plus its left frame; the
    // buttons move right by the extra width and so keep their place
    // relative to the right edge, up to that frame.
    const int frame = 8;
    EXPECT_GE(wide.boxRect.right - wide.boxRect.left, childWidth);
    EXPECT_LE(wide.boxRect.right - wide.boxRect.left, childWidth + frame);
    for (size_t i = 0; i < 2; ++i) {
        // Compares the distance from each button's left side to the box's right edge, which stays
        // the same on any screen position of the two boxes.
        EXPECT_NEAR(wide.boxRect.right - wide.buttonRects[i].left, plain.boxRect.right - plain.buttonRects[i].left,
                    frame);
        EXPECT_GE(wide.buttonRects[i].top, wide.childRect.bottom);
    }
    EXPECT_TRUE(Inside(wide.childRect, wide.boxRect));
}

// Two threads each ask a question with a driver of their own. The callbacks count how many boxes
// are open at once, and the highest count must be 1.
TEST(MessageBoxTest, TwoThreadsAskOneAfterTheOther)
{
    std::atomic<int> open{0};
    std::atomic<int> maxOpen{0};
    auto ask = [&] {
        Common::CCustomMessageBox<CDlgDoNotShowThisAgain> box;
        BoxDriver driver(::GetCurrentThreadId(), IDNO, [&](BoxView&) {
            const int now = ++open;
            int seen = maxOpen.load();
            // Raises the maximum to the current count. When another thread was faster, the failed
            // exchange loads its value into seen, and the loop ends once that value is at least as
            // high.
            while (now > seen && !maxOpen.compare_exchange_weak(seen, now)) {
            }
            ::Sleep(200);
            // The pause above holds the box open long enough for the other thread's box to overlap
            // with it, if nothing made that thread wait.
            --open;
        });
        box.MessageBox(L"Question", L"Corvane", MB_YESNO, nullptr);
    };
    std::thread first(ask);
    std::thread second(ask);
    first.join();
    second.join();
    EXPECT_EQ(maxOpen.load(), 1);
}

} // namespace

/*
 * Checks that the texts of open dialogs follow the language manager. The test opens two dialogs on
 * the resource's own text, loads a folder with one language file, selects it, opens a third dialog
 * and at last clears the language, reading the check box's text after each step. All tests reach
 * the manager through one global accessor, so the language is cleared at the start and again at
 * the end.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "core/LanguageManager.h"
#include "resources/resource.h"
#include "ui/DlgMessageBoxExt.h"
#include "../core/LanguageFiles.h"

namespace {

// Its resource text ("A very wide check box") differs from string 582.
class CDlgResourceText : public CDlgMessageBoxExt<CDlgResourceText, 9101> {
public:
    static constexpr UINT kCheckTextId = IDS_DO_NOT_SHOW_AGAIN;
};

std::wstring CheckText(HWND dialog)
{
    wchar_t text[256] = L"";
    ::GetDlgItemTextW(dialog, IDC_MSGBOX_CHECK, text, 256);
    return text;
}

TEST(LocalizedDialogTest, ResourceTextsUntilTheFirstSwitchThenTranslated)
{
    CLanguageManager* manager = GetLanguageManager();
    manager->ClearLanguage();
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP, 0, 0, 900, 100, nullptr, nullptr, nullptr,
                                    nullptr);
    ASSERT_NE(parent, nullptr);
    CDlgResourceText first;
    CDlgResourceText second;
    // Set before Create, so that opening has to carry the value into the check box, where it is
    // read back below.
    second.ticked = true;
    ASSERT_NE(first.Create(parent), nullptr);
    ASSERT_NE(second.Create(parent), nullptr);
    EXPECT_EQ(CheckText(first), L"A very wide check box");
    EXPECT_TRUE(manager->IsWindowRegistered(first));
    EXPECT_EQ(::IsDlgButtonChecked(second, IDC_MSGBOX_CHECK), static_cast<UINT>(BST_CHECKED));

    TestFolder folder;
    WriteBytes(folder.File(L"deu.lng"), LanguageFileText("deu", "1040=&Nicht mehr anzeigen\n"));
    ASSERT_TRUE(manager->ReloadLanguages(folder.Path()));
    // The reload broadcasts: the built-in texts replace the resource's.
    EXPECT_EQ(CheckText(first), L"&Do not show this message again");
    ASSERT_TRUE(manager->SelectLanguage(L"deu"));
    // Both open dialogs follow before the switch returns.
    EXPECT_EQ(CheckText(first), L"&Nicht mehr anzeigen");
    EXPECT_EQ(CheckText(second), L"&Nicht mehr anzeigen");

    // Opened with a language loaded: translated at once.
    CDlgResourceText third;
    ASSERT_NE(third.Create(parent), nullptr);
    EXPECT_EQ(CheckText(third), L"&Nicht mehr anzeigen");

    ::CheckDlgButton(first, IDC_MSGBOX_CHECK, BST_CHECKED);
    // Kept apart, since the check after DestroyWindow needs the old handle.
    HWND firstWindow = first;
    first.DestroyWindow();
    // The test never sets ticked on this dialog; it can only come from the check box, read while
    // the window was going away.
    EXPECT_TRUE(first.ticked);
    EXPECT_FALSE(manager->IsWindowRegistered(firstWindow));
    manager->ClearLanguage();
    EXPECT_EQ(CheckText(second), L"&Do not show this message again");
    third.DestroyWindow();
    second.DestroyWindow();
    EXPECT_TRUE(second.ticked);
    ::DestroyWindow(parent);
}

} // namespace

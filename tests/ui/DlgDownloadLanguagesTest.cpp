// The download-translations dialog driven from a helper thread: the offered
// list, the installed languages grey, ticked and fixed, and OK with nothing
// to download.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <windows.h>

#include "core/LanguageManager.h"
#include "resources/resource.h"
#include "ui/DlgDownloadLanguages.h"
#include "DialogDriver.h"
#include "MaybeScreenshot.h"

namespace {

// The text mixes a byte order mark, comments and all three line endings. The commented-out deu
// line and the line without an equals sign are dropped, which leaves rus and fra.
TEST(DlgDownloadLanguagesTest, OfferedListIsReadFromItsText)
{
    const auto map = CDlgDownloadLanguages::ReadOfferedLanguages(
        "\xEF\xBB\xBF; a comment\r\nrus=Russian (\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9)\n;deu=German\r"
        "no equals sign\n\rfra=French\r\n");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(L"rus").name, L"Russian (\u0420\u0443\u0441\u0441\u043A\u0438\u0439)");
    EXPECT_FALSE(map.at(L"rus").installed);
    EXPECT_EQ(map.at(L"fra").name, L"French");
}

// Reads the list from the resources of the running test program, since a null module means the
// executable itself.
TEST(DlgDownloadLanguagesTest, ProgramTextOffersRussianOnly)
{
    HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_LANGUAGE_LIST), L"TEXT");
    ASSERT_NE(found, nullptr);
    const std::string text(static_cast<const char*>(::LockResource(::LoadResource(nullptr, found))),
                           ::SizeofResource(nullptr, found));
    size_t lines = 0;
    // Counts line feeds, so the last line of the resource must end with one too.
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, 134u); // one comment and 133 languages
    const auto map = CDlgDownloadLanguages::ReadOfferedLanguages(text);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, L"rus");
}

// The installed language comes from a file and the other one from the built-in offer; the dialog
// shows both in one list.
TEST(DlgDownloadLanguagesTest, InstalledLanguagesAreGreyTickedAndStayTicked)
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"crv-dl-languages\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // before the manager reads the folder.
    std::ofstream((folder + L"deu.lng").c_str(), std::ios::binary)
        << "code=deu\r\nname=Deutsch (installed)\r\nversion=1.0.0\r\n";
    CLanguageManager* manager = GetLanguageManager();
    ASSERT_TRUE(manager->ReloadLanguages(folder));

    CDlgDownloadLanguages dialog;
    int rows = 0;
    // Each flag starts as the opposite of what is expected, so a driver that never ran cannot
    // pass.
    bool deuChecked = false, rusChecked = true, deuAfterUntick = false;
    std::wstring first, second;
    DialogDriver driver(L"Download translations", [&](HWND window) {
        HWND list = ::GetDlgItem(window, IDC_LANGUAGES_LIST);
        rows = RowCount(list);
        first = RowText(list, 0);
        second = RowText(list, 1);
        // The list sorts by name: "Deutsch ..." before "Russian ...".
        deuChecked = RowChecked(list, 0);
        rusChecked = RowChecked(list, 1);
        MaybeScreenshot("translations-dialog");
        SetRowChecked(list, 0, false);
        // Read back after the attempt to untick: the row must still be ticked, because the list
        // refuses the change for an installed language.
        deuAfterUntick = RowChecked(list, 0);
        Command(window, IDOK); // nothing new ticked: closes without a download
    });
    const INT_PTR result = dialog.DoModal(nullptr);
    driver.Join();
    DrainQuit();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(first, L"Deutsch (installed)");
    EXPECT_EQ(second, L"Russian (\u0420\u0443\u0441\u0441\u043A\u0438\u0439)");
    EXPECT_TRUE(deuChecked);
    EXPECT_FALSE(rusChecked);
    EXPECT_TRUE(deuAfterUntick);
    EXPECT_TRUE(dialog.GetDownloadedFile().empty());
    // The installed language is ticked but must not count as a request.
    EXPECT_TRUE(dialog.GetRequestedCodes().empty());
    EXPECT_TRUE(dialog.GetLanguages().at(L"deu").installed);

    manager->ClearLanguage();
    ::DeleteFileW((folder + L"deu.lng").c_str());
    // The manager is shared, so reading the emptied folder again makes it forget deu.
    manager->ReloadLanguages(folder); // empty again for the other tests
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace

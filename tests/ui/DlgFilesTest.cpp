/*
 * Runs the add-download dialog modally on the test's thread while a driver thread works its
 * controls, then checks the result the dialog kept. Many tests hold the worker that fills the file
 * list at a chosen file, so that the half-filled state can be examined. The order matters there:
 * wait until the gate is reached, look or act, then release it, since the worker cannot end before
 * that. The remaining tests cover the priorities, the free-space warning, the save folder, the
 * list commands and an end by WM_QUIT. The fixture presets a valid save folder and checks that no
 * quit message is left over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>
#include <windows.h>

#include "core/Format.h"
#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "platform/Handle.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "ui/DlgFiles.h"
#include "DialogDriver.h"
#include "TestTorrents.h"

namespace {

const wchar_t kCaption[] = L"Add download";

std::wstring TempFolder()
{
    std::wstring folder;
    GetTempPathBuffer(MAX_PATH, folder);
    return folder;
}

HWND Item(HWND dialog, int id)
{
    return ::GetDlgItem(dialog, id);
}

bool OkEnabled(HWND dialog)
{
    return ::IsWindowEnabled(Item(dialog, IDOK)) != FALSE;
}

// Returns the first row whose text ends with the given one, or -1. The length is compared first
// because the subtraction would wrap around for a shorter row. Callers often put a backslash in
// front so that the whole file name has to match.
int FindRow(HWND list, const std::wstring& ending)
{
    for (int row = 0; row < RowCount(list); ++row) {
        const std::wstring text = RowText(list, row);
        if (text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0)
            return row;
    }
    return -1;
}

// Holds the list-filling worker before file `at` until released.
class FillGate {
public:
    // `at` is the index handed to the hook: FillGate(3) lets files 0 to 2 pass and stops before
    // file 3.
    explicit FillGate(int at) : m_at(at) {}
    // The returned function holds a pointer to this gate, so the gate must live until the worker
    // has ended.
    std::function<void(int)> Hook()
    {
        return [this](int index) {
            // Counted before the wait, so the call that is being held is included.
            ++calls;
            if (index == m_at) {
                ::SetEvent(m_reached.Get());
                ::WaitForSingleObject(m_release.Get(), INFINITE);
            }
        };
    }
    // Gives up after 20 seconds, so a worker that never gets there fails the test and does not
    // block it.
    bool WaitReached() { return ::WaitForSingleObject(m_reached.Get(), 20000) == WAIT_OBJECT_0; }
    void Release() { ::SetEvent(m_release.Get()); }
    std::atomic<int> calls{0};

private:
    int m_at;
    // Both events are manual-reset and stay set, so it does not matter whether the waiting or the
    // setting comes first.
    platform::CHandle m_reached{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    platform::CHandle m_release{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

std::vector<TestFile> NumberedFiles(int count)
{
    std::vector<TestFile> files;
    // Numbers from 100 up keep three digits, so the order by name is the order by number. The
    // sizes differ too, from 1000 bytes upwards.
    for (int i = 0; i < count; ++i)
        files.push_back({"file" + std::to_string(100 + i) + ".bin", 1000 + i});
    return files;
}

class DlgFilesTest : public ::testing::Test {
protected:
    // The dialog takes its first save folder from this setting; an existing one keeps a plain OK
    // from failing on the path.
    void SetUp() override { GetSettings()->SetString(L"View", L"RecentFolder", TempFolder()); }
    void TearDown() override { EXPECT_EQ(DrainQuit(), static_cast<WPARAM>(-1)) << "a driver had to end the dialog"; }
};

// Follows the OK button through its states: disabled while filling, enabled once the list is
// complete, disabled with no file ticked and enabled again with a single one.
TEST_F(DlgFilesTest, OkWaitsForTheCompleteListAndAtLeastOneTickedFile)
{
    CDlgFiles dialog(MakeTestTorrent("six", NumberedFiles(6)));
    FillGate gate(3);
    dialog.SetFillHook(gate.Hook());
    DialogDriver driver(kCaption, [&](HWND w) {
        HWND list = Item(w, IDC_FILES_LIST);
        // ASSERT leaves only the lambda, not the test; the checks after DoModal still run.
        ASSERT_TRUE(gate.WaitReached());
        // Rows reach the list in batches, the first at once.
        EXPECT_TRUE(WaitFor([&] { return RowCount(list) == 3; })) << RowCount(list);
        EXPECT_TRUE(RowChecked(list, 0));
        EXPECT_FALSE(OkEnabled(w)) << "OK while the list is being filled";
        // Still filling at the first tick: the caption asks to wait.
        EXPECT_TRUE(WaitFor([&] { return WindowText(w).find(L"Please wait!") != std::wstring::npos; }));
        EXPECT_FALSE(OkEnabled(w));
        gate.Release();
        // The worker's end must re-arm the tick on the dialog's own thread.
        EXPECT_TRUE(WaitFor([&] { return OkEnabled(w); }));
        // The request to wait has to be gone from the caption once the list is complete.
        EXPECT_EQ(WindowText(w), L"Add download");
        EXPECT_EQ(RowCount(list), 6);
        for (int row = 0; row < 6; ++row)
            SetRowChecked(list, row, false);
        EXPECT_FALSE(OkEnabled(w));
        // Any one row is enough; this one is neither the first nor the last.
        SetRowChecked(list, 4, true);
        EXPECT_TRUE(OkEnabled(w));
        Command(w, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    driver.Join();
    EXPECT_TRUE(driver.found);
    EXPECT_EQ(dialog.GetResult().outcome, FilesDialogResult::Outcome::cancelled);
}

// Cancels while the worker is held, so the dialog has to disappear first and the worker can only
// end after the release.
TEST_F(DlgFilesTest, CancelWhileFillingStopsAndJoinsTheWorker)
{
    CDlgFiles dialog(MakeTestTorrent("many", NumberedFiles(50)));
    FillGate gate(2);
    dialog.SetFillHook(gate.Hook());
    DialogDriver driver(kCaption, [&](HWND w) {
        ASSERT_TRUE(gate.WaitReached());
        ::PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        // The dialog ends at once; the worker goes on only to the next file.
        EXPECT_TRUE(WaitFor([&] { return !::IsWindowVisible(w); }));
        gate.Release();
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_FALSE(dialog.HasWorker()) << "joined before DoModal returns";
    const int calls = gate.calls;
    // The calls for files 0, 1 and 2 make three; a fourth would mean that the worker went on after
    // the cancel.
    EXPECT_LE(calls, 3);
    ::Sleep(50);
    // An unchanged count after the pause confirms that no thread is still filling.
    EXPECT_EQ(gate.calls, calls);
}

// Rows 0 and 1 are in the list when the choices are inverted and rows 2 to 4 are not. The late
// rows must arrive unticked as well, so the inversion has to be remembered for them.
TEST_F(DlgFilesTest, InvertChoicesWhileFillingFlipsTheRowsToCome)
{
    CDlgFiles dialog(MakeTestTorrent("five", NumberedFiles(5)));
    FillGate gate(2);
    dialog.SetFillHook(gate.Hook());
    DialogDriver driver(kCaption, [&](HWND w) {
        HWND list = Item(w, IDC_FILES_LIST);
        ASSERT_TRUE(gate.WaitReached());
        Command(w, IDC_FILES_INVERT);
        EXPECT_FALSE(RowChecked(list, 0));
        EXPECT_FALSE(RowChecked(list, 1));
        gate.Release();
        EXPECT_TRUE(WaitFor([&] { return RowCount(list) == 5; }));
        for (int row = 0; row < 5; ++row)
            EXPECT_FALSE(RowChecked(list, row)) << row;
        // The list is complete, but with nothing ticked OK stays off.
        EXPECT_FALSE(OkEnabled(w));
        // Inverting again ticks every row.
        Command(w, IDC_FILES_INVERT);
        for (int row = 0; row < 5; ++row)
            EXPECT_TRUE(RowChecked(list, row)) << row;
        EXPECT_TRUE(WaitFor([&] { return OkEnabled(w); }));
        Command(w, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
}

TEST_F(DlgFilesTest, PrioritiesFollowTheItemDataOverAllFilesPadFilesHidden)
{
    // Sorted rows: A2.txt, a.bin, b.bin, c\d.bin; the torrent's order differs.
    auto torrent = MakeTestTorrent("set", {{"b.bin", 20000},
                                           {".pad/12768", 12768, true},
                                           {"a.bin", 5000},
                                           {".pad/11384", 11384, true},
                                           {"c/d.bin", 10},
                                           {"A2.txt", 7}},
                                   "a comment");
    // Pad files count as files of the torrent. Here 20000 + 12768 = 32768 and 5000 + 11384 =
    // 16384, so the file after each pad begins at a multiple of 16384.
    ASSERT_EQ(torrent->num_files(), 6);
    ASSERT_TRUE(torrent->files().pad_file_at(lt::file_index_t(1)));
    CDlgFiles dialog(torrent);
    DialogDriver driver(kCaption, [&](HWND w) {
        HWND list = Item(w, IDC_FILES_LIST);
        ASSERT_TRUE(WaitFor([&] { return OkEnabled(w); }));
        // Six files less two pad files.
        ASSERT_EQ(RowCount(list), 4);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(RowText(list, row).find(L".pad"), std::wstring::npos) << row;
        EXPECT_EQ(FindRow(list, L"set\\c\\d.bin") >= 0, true) << "native separators";
        SetRowChecked(list, FindRow(list, L"\\a.bin"), false);
        SetRowChecked(list, FindRow(list, L"\\d.bin"), false);
        EXPECT_EQ(WindowText(Item(w, IDC_FILES_NAME)), L"set");
        EXPECT_EQ(WindowText(Item(w, IDC_FILES_COMMENT)), L"a comment");
        Command(w, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    const FilesDialogResult& result = dialog.GetResult();
    EXPECT_EQ(result.outcome, FilesDialogResult::Outcome::accepted);
    // In the torrent's order: b.bin kept, pad, a.bin unticked, pad, c/d.bin unticked, A2.txt kept.
    // Hidden pad files are not downloaded. Using row numbers as file numbers would give another
    // result, since A2.txt is the first row but the last file.
    const std::vector<lt::download_priority_t> expected = {lt::default_priority, lt::dont_download,
                                                           lt::dont_download,    lt::dont_download,
                                                           lt::dont_download,    lt::default_priority};
    EXPECT_EQ(result.filePriorities, expected);
    EXPECT_EQ(dialog.GetFilePriorities(), expected);
    EXPECT_EQ(result.saveFolder, TempFolder());
}

// Each case opens its own dialog, sets the folder and then looks at two things: the size text and
// the colour the dialog gives it.
TEST_F(DlgFilesTest, SizeTextTurnsRedWhenTheDriveIsShort)
{
    // The drive's free space is given to the dialog: the suite's other tests
    // write and delete files on the same drive meanwhile.
    const int64_t mib = 1 << 20;
    // A drive is short when the size plus 100 MiB exceeds the free space: 450 + 100 is over 500,
    // 400 + 100 is exactly 500 and still fits, and one byte more does not.
    const struct {
        const char* name;
        int64_t size;
        const wchar_t* folder;
        int64_t free; // -1: the drive's own answer; -2: no answer
        bool red;
        bool showsFreeSpace;
    } cases[] = {
        // Short by the 100 MiB reserve, although the data alone would fit.
        {"short", 450 * mib, L"C:\\", 500 * mib, true, true},
        {"fits with the reserve", 400 * mib, L"C:\\", 500 * mib, false, true},
        {"a byte short", 400 * mib + 1, L"C:\\", 500 * mib, true, true},
        {"the drive's own figure", 1000, L"C:\\", -1, false, true},
        {"the drive does not answer", 1000, L"C:\\", -2, false, false},
        {"nodrive", 1000, L"Q:\\nowhere", 500 * mib, false, false},
    };
    for (const auto& c : cases) {
        CDlgFiles dialog(MakeTestTorrent(c.name, {{"data.bin", c.size}}));
        // Without a query of its own the dialog asks the real drive.
        if (c.free != -1) {
            dialog.SetFreeSpaceQuery([&c](const std::wstring& root, uint64_t& free) {
                // The query gets the root of the drive. In the last case a query for the Q drive
                // would fail here.
                EXPECT_EQ(root, L"C:\\") << c.name;
                free = static_cast<uint64_t>(c.free);
                // For -2 the query reports failure, so the number stored above must not be used.
                return c.free >= 0;
            });
        }
        DialogDriver driver(kCaption, [&](HWND w) {
            ::SetWindowTextW(Item(w, IDC_FILES_SAVE_FOLDER), c.folder);
            const std::wstring text = WindowText(Item(w, IDC_FILES_SIZE));
            EXPECT_EQ(text.find(L"(disk free space: ") != std::wstring::npos, c.showsFreeSpace) << c.name << ": " << text;
            EXPECT_EQ(text.rfind(FormatSize(c.size), 0), 0u) << text;
            // Only a figure supplied by the test can be looked for in the text.
            if (c.free >= 0 && c.showsFreeSpace) {
                EXPECT_NE(text.find(FormatSize(static_cast<uint64_t>(c.free))), std::wstring::npos) << text;
            }
            // Sending the colour message with a memory DC shows the dialog's choice without any
            // painting. The text colour is set to black first, so red can only come from the
            // handler.
            HDC dc = ::CreateCompatibleDC(nullptr);
            ::SetTextColor(dc, RGB(0, 0, 0));
            const LRESULT brush = ::SendMessageW(w, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                 reinterpret_cast<LPARAM>(Item(w, IDC_FILES_SIZE)));
            // With the real drive the free space is unknown to the test, so its colour is not
            // judged.
            if (c.free != -1) {
                EXPECT_EQ(::GetTextColor(dc) == RGB(255, 0, 0), c.red) << c.name;
            }
            if (c.red) {
                // A handler that sets a colour must also return a background brush, here the one
                // for the dialog's face.
                EXPECT_EQ(brush, reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE)));
            }
            ::SetTextColor(dc, RGB(0, 0, 0));
            ::SendMessageW(w, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(Item(w, IDC_FILES_NAME)));
            EXPECT_NE(::GetTextColor(dc), RGB(255, 0, 0)) << "only the size text turns red";
            ::DeleteDC(dc);
            Command(w, IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL) << c.name;
    }
}

TEST_F(DlgFilesTest, InvalidSaveFolderIsReportedAndTheDialogStays)
{
    // In turn a relative path, a drive expected to be missing and a path without a drive.
    const wchar_t* folders[] = {L"downloads", L"Q:\\nowhere", L"\\no-drive"};
    for (const wchar_t* folder : folders) {
        CDlgFiles dialog(MakeTestTorrent("one", {{"only.bin", 10}}));
        DialogDriver driver(kCaption, [&](HWND w) {
            ASSERT_TRUE(WaitFor([&] { return OkEnabled(w); })) << "one file: OK once listed";
            ::SetWindowTextW(Item(w, IDC_FILES_SAVE_FOLDER), folder);
            {
                // Set up before OK is posted, so that it is ready when the box appears.
                BoxDriver box(::GetWindowThreadProcessId(w, nullptr), IDOK, [&](BoxView& view) {
                    ASSERT_FALSE(view.statics.empty());
                    // The icon of a message box is a static control too, so the text is taken from
                    // the last one.
                    EXPECT_EQ(view.statics.back(), L"Invalid path specified. Please correct and try again.");
                });
                ::PostMessageW(w, WM_COMMAND, IDOK, 0);
            }
            EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == w || ::IsWindowVisible(w); }));
            EXPECT_TRUE(::IsWindow(w)) << folder;
            Command(w, IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL) << folder;
    }
}

// The focus is moved to the list before OK, so the edit box does not have it when the folder is
// read.
TEST_F(DlgFilesTest, SpacesAroundTheFolderAreTrimmedWhenTheEditHasNoFocus)
{
    std::wstring folder = TempFolder();
    CDlgFiles dialog(MakeTestTorrent("one", {{"only.bin", 10}}));
    DialogDriver driver(kCaption, [&](HWND w) {
        ASSERT_TRUE(WaitFor([&] { return OkEnabled(w); }));
        ::SetWindowTextW(Item(w, IDC_FILES_SAVE_FOLDER), (L"  " + folder + L"  ").c_str());
        ::SendMessageW(w, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(w, IDC_FILES_LIST)), TRUE);
        ::CheckDlgButton(w, IDC_FILES_OPEN_WINDOW, BST_UNCHECKED);
        Command(w, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(dialog.GetSaveFolder(), folder);
    EXPECT_FALSE(dialog.GetOpenTorrentWindow());
    std::wstring stored;
    // Starts as true, so the false expected below must have been read from the settings.
    bool open = true;
    GetSettings()->GetString(L"View", L"RecentFolder", stored);
    GetSettings()->GetBool(L"View", L"OpenProgressWindow", &open);
    EXPECT_EQ(stored, folder);
    EXPECT_FALSE(open);
    // Put back for the tests that follow, because the settings are shared.
    GetSettings()->SetBool(L"View", L"OpenProgressWindow", true);
}

bool RowSelected(HWND list, int row)
{
    return (::SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// Only bits named in stateMask change, so the check mark, kept in other bits of the same state, is
// left alone.
void SetRowSelected(HWND list, int row, bool selected)
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

// Rows as a text of one letter per row: selection s/-, check x/o.
std::wstring Rows(HWND list, bool (*state)(HWND, int), wchar_t on, wchar_t off)
{
    // Taking the state function as a parameter lets one string comparison check a whole list, for
    // selection and checks alike.
    std::wstring text;
    for (int row = 0; row < RowCount(list); ++row)
        text += state(list, row) ? on : off;
    return text;
}

TEST_F(DlgFilesTest, ListCommandsActOnTheSelectedRows)
{
    // Commands on the selection must leave the checks alone and the other way round. Inverting
    // turns s-s- into -s-s; checking rows 0 and 2 turns xxoo into xxxo, and unchecking them gives
    // oxoo.
    const struct {
        int command;
        const wchar_t* selectedAfter;
        const wchar_t* checkedAfter;
    } cases[] = {
        // Start of each case: rows 0 and 2 selected, rows 0 and 1 checked.
        {ID_SELECT_ALL, L"ssss", L"xxoo"},
        {ID_INVERT_SELECTION, L"-s-s", L"xxoo"},
        {ID_CHECK_SELECTED, L"s-s-", L"xxxo"},
        {ID_UNCHECK_SELECTED, L"s-s-", L"oxoo"},
    };
    CDlgFiles dialog(MakeTestTorrent("four", NumberedFiles(4)));
    DialogDriver driver(kCaption, [&](HWND w) {
        HWND list = Item(w, IDC_FILES_LIST);
        ASSERT_TRUE(WaitFor([&] { return OkEnabled(w); }));
        for (const auto& c : cases) {
            // Sets every row afresh, so a case does not depend on what the one before it did.
            for (int row = 0; row < 4; ++row) {
                SetRowSelected(list, row, row == 0 || row == 2);
                SetRowChecked(list, row, row < 2);
            }
            Command(w, c.command);
            EXPECT_EQ(Rows(list, RowSelected, L's', L'-'), c.selectedAfter) << c.command;
            EXPECT_EQ(Rows(list, RowChecked, L'x', L'o'), c.checkedAfter) << c.command;
        }
        // Unchecking the last ticked rows through the menu disables OK.
        for (int row = 0; row < 4; ++row)
            SetRowSelected(list, row, true);
        Command(w, ID_UNCHECK_SELECTED);
        EXPECT_FALSE(OkEnabled(w));
        Command(w, ID_CHECK_SELECTED);
        EXPECT_TRUE(OkEnabled(w));
        Command(w, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
}

// Files named so that the torrent's order is the reverse of the list's, in
// mixed case (the list's order does not heed case).
std::vector<TestFile> ReversedFiles(int count)
{
    std::vector<TestFile> files;
    // For 40 files this gives F139.bin first and f100.bin last, with sizes from 49 down to 10; odd
    // numbers get the capital F.
    for (int i = count - 1; i >= 0; --i)
        files.push_back({std::string(i % 2 ? "F" : "f") + std::to_string(100 + i) + ".bin", 10 + i});
    return files;
}

// The second half of the files belongs above the rows already shown, so the existing rows move
// down while one is selected and one is unticked. Both states must move with their files.
TEST_F(DlgFilesTest, RowsArrivingInBatchesStayInPathOrderAndKeepTheirSelectionAndChecks)
{
    const int count = 40;
    CDlgFiles dialog(MakeTestTorrent("batches", ReversedFiles(count)));
    // Files 0 to 19 of the torrent are the names 139 down to 120; 119 to 100 follow after the
    // release.
    FillGate gate(20);
    dialog.SetFillHook(gate.Hook());
    DialogDriver driver(kCaption, [&](HWND w) {
        HWND list = Item(w, IDC_FILES_LIST);
        ASSERT_TRUE(gate.WaitReached());
        ASSERT_TRUE(WaitFor([&] { return RowCount(list) == 20; })) << RowCount(list);
        // The first batch: files 120 to 139. Pick two of them.
        SetRowSelected(list, FindRow(list, L"\\f124.bin"), true);
        SetRowChecked(list, FindRow(list, L"\\F131.bin"), false);
        gate.Release();
        ASSERT_TRUE(WaitFor([&] { return OkEnabled(w); }));
        ASSERT_EQ(RowCount(list), count);
        for (int row = 0; row + 1 < count; ++row) {
            const std::wstring a = RowText(list, row), b = RowText(list, row + 1);
            // Strictly less, so a row listed twice would fail as well.
            EXPECT_EQ(::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1),
                      CSTR_LESS_THAN)
                << row;
        }
        const std::wstring selection = Rows(list, RowSelected, L's', L'-');
        EXPECT_EQ(selection.find(L's'), static_cast<size_t>(FindRow(list, L"\\f124.bin"))) << "the selection stays on its file";
        // One selected row in all: the selection must not stay behind at its old row number too.
        EXPECT_EQ(std::count(selection.begin(), selection.end(), L's'), 1) << platform::WideToUtf8(selection);
        for (int row = 0; row < count; ++row)
            EXPECT_EQ(RowChecked(list, row), RowText(list, row).find(L"F131.bin") == std::wstring::npos) << row;
        // Column 1 shows the size; f100.bin was made with i = 0 and has 10 bytes.
        EXPECT_EQ(RowText(list, FindRow(list, L"\\f100.bin"), 1), FormatSize(int64_t{10}));
        // Typing a name in the list finds its row.
        LVFINDINFOW find{};
        find.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
        find.psz = L"batches\\F1";
        // The search starts before the first row and does not heed case, so the beginning
        // "batches\F1" finds f100.bin in row 0.
        EXPECT_EQ(::SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 0);
        Command(w, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    const std::vector<lt::download_priority_t>& priorities = dialog.GetFilePriorities();
    ASSERT_EQ(priorities.size(), static_cast<size_t>(count));
    // The unticked F131.bin has i = 31, and in the reversed order its file index is 40 - 1 - 31 =
    // 8.
    for (int file = 0; file < count; ++file)
        EXPECT_EQ(priorities[static_cast<size_t>(file)], file == count - 1 - 31 ? lt::dont_download : lt::default_priority)
            << file;
}

// The middle of a row's check box, found by asking the list.
POINT CheckBoxPoint(HWND list, int row)
{
    RECT bounds{};
    // LVM_GETITEMRECT reads the wanted part of the item from left before it overwrites the
    // rectangle.
    bounds.left = LVIR_BOUNDS;
    ::SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
    for (int x = bounds.left; x < bounds.left + 60; ++x) {
        LVHITTESTINFO hit{};
        hit.pt = {x, (bounds.top + bounds.bottom) / 2};
        if (::SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == row &&
            (hit.flags & LVHT_ONITEMSTATEICON))
            return hit.pt;
    }
    // No check box within 60 pixels; the caller asserts that x is not negative.
    return {-1, -1};
}

// A toggle handled twice would leave the check as it was, so the whole row of checks is compared
// after a click or key.
TEST_F(DlgFilesTest, AClickOnACheckBoxOrTheSpaceKeyTogglesItOnce)
{
    CDlgFiles dialog(MakeTestTorrent("three", NumberedFiles(3)));
    DialogDriver driver(kCaption, [&](HWND w) {
        HWND list = Item(w, IDC_FILES_LIST);
        ASSERT_TRUE(WaitFor([&] { return OkEnabled(w); }));
        // Sent messages are handled before the calls return, so the checks can be read right after
        // a click.
        const auto click = [&](int row) {
            const POINT point = CheckBoxPoint(list, row);
            ASSERT_GE(point.x, 0) << "no check box on row " << row;
            ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
            ::SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
        };
        click(1);
        EXPECT_EQ(Rows(list, RowChecked, L'x', L'o'), L"xox");
        click(1);
        EXPECT_EQ(Rows(list, RowChecked, L'x', L'o'), L"xxx");
        // The space key works on the focused row, so row 2 gets the focus first.
        LVITEMW focus{};
        focus.stateMask = LVIS_FOCUSED;
        focus.state = LVIS_FOCUSED;
        ::SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&focus));
        ::SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
        ::SendMessageW(list, WM_CHAR, L' ', 0);
        ::SendMessageW(list, WM_KEYUP, VK_SPACE, 0);
        // Key down, character and key up together must count as one toggle.
        EXPECT_EQ(Rows(list, RowChecked, L'x', L'o'), L"xxo");
        click(0);
        click(1);
        EXPECT_EQ(Rows(list, RowChecked, L'x', L'o'), L"ooo");
        EXPECT_FALSE(OkEnabled(w)) << "the checks the user clicked are counted";
        // From ooo this leaves only row 2 ticked, which gives the priorities expected at the end.
        click(2);
        EXPECT_TRUE(OkEnabled(w));
        Command(w, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(dialog.GetFilePriorities(),
              (std::vector<lt::download_priority_t>{lt::dont_download, lt::dont_download, lt::default_priority}));
}

// A quit message ends the modal loop without a button, which must be told apart from a cancel:
// DoModal returns 0 and no priorities are handed out.
TEST_F(DlgFilesTest, EndedByQuitIsNoAnswer)
{
    CDlgFiles dialog(MakeTestTorrent("one", {{"only.bin", 10}}));
    DialogDriver driver(kCaption, [&](HWND w) {
        ASSERT_TRUE(WaitFor([&] { return OkEnabled(w); }));
        ::PostThreadMessageW(::GetWindowThreadProcessId(w, nullptr), WM_QUIT, 7, 0);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), 0);
    driver.Join();
    EXPECT_EQ(dialog.GetResult().outcome, FilesDialogResult::Outcome::noAnswer);
    EXPECT_TRUE(dialog.GetFilePriorities().empty());
    // Taking the message out here also leaves the queue empty for the check in TearDown. The code
    // 7 shows that it is the same request.
    EXPECT_EQ(DrainQuit(), 7u) << "the quit request is kept for the caller's loop";
}

// An ampersand in a static control normally underlines the next letter. The window text reads the
// same either way, so the style bit is what proves that names are drawn as they are.
TEST_F(DlgFilesTest, TorrentTextsAreNoMnemonics)
{
    CDlgFiles dialog(MakeTestTorrent("Tom & Jerry", {{"a&b.bin", 10}}, "R&D"));
    DialogDriver driver(kCaption, [&](HWND w) {
        for (int id : {IDC_FILES_NAME, IDC_FILES_COMMENT, IDC_FILES_SIZE})
            EXPECT_TRUE(::GetWindowLongPtrW(Item(w, id), GWL_STYLE) & SS_NOPREFIX) << id;
        EXPECT_EQ(WindowText(Item(w, IDC_FILES_NAME)), L"Tom & Jerry");
        Command(w, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
}

} // namespace

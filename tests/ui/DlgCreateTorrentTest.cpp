// The create-torrent dialog driven from a helper thread: input errors, the
// question without a tracker, hashing with cancel, the save step and its
// failures, start seeding.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <windows.h>

#include <libtorrent/torrent_info.hpp>

#include "core/LanguageManager.h"
#include "resources/resource.h"
#include "ui/DlgCreateTorrent.h"
#include "DialogDriver.h"
#include "../core/LanguageFiles.h"
#include "../platform/FakeDataObject.h"
#include "MaybeScreenshot.h"

namespace {

namespace fs = std::filesystem;

// Carries a search through the single LPARAM of EnumThreadWindows: progress goes in, window comes
// out and stays null when nothing matched.
struct Found {
    DWORD ui;
    bool progress; // the progress dialog (it has a bar), else a message box
    HWND window = nullptr;
};

// The progress dialog and the message boxes share both the dialog class and the caption "Corvane",
// so the presence of the bar control tells them apart. Hidden windows are passed over, so a dialog
// that is not yet shown is found on a later poll.
BOOL CALLBACK FindCorvaneWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Found*>(param);
    if (ClassOf(window) == L"#32770" && ::IsWindowVisible(window) && WindowText(window) == L"Corvane" &&
        (::GetDlgItem(window, IDC_PROGRESS_BAR) != nullptr) == search->progress) {
        search->window = window;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

// Polls the windows of thread ui about every 10 ms. The default 2000 tries give up after some 20
// seconds and return null, so a window that never comes fails the test instead of hanging it.
HWND WaitForCorvane(DWORD ui, bool progress, int tries = 2000)
{
    Found search{ui, progress};
    for (int i = 0; i < tries && !search.window; ++i) {
        ::EnumThreadWindows(ui, FindCorvaneWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.window)
            ::Sleep(10);
    }
    return search.window;
}

// The message box's texts joined, after which `button` answers it.
std::wstring AnswerBox(DWORD ui, int button, const char* shot = nullptr)
{
    // A missing box gives a text that no expected message begins with, so the failure shows up in
    // the test's own comparison.
    HWND box = WaitForCorvane(ui, false);
    if (!box)
        return L"(no box)";
    if (shot)
        MaybeScreenshot(shot);
    // The texts have to be read before the button is posted, since the answer destroys the box.
    BoxView view = ReadBox(box);
    std::wstring text;
    for (const auto& s : view.statics)
        text += s;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    // Waiting for the box to go keeps the next search from finding this same box again.
    WaitFor([&] { return !::IsWindow(box); });
    return text;
}

// Posted and not sent: OK can open a modal box or the progress dialog, and a sent message would
// block the driver thread that has to answer it.
void PostCommand(HWND dialog, int id)
{
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// These calls send to the dialog's thread and return once it has handled them, so the fields are
// complete before a command posted afterwards is processed. The check box is written in both
// cases, so no state is carried over from an earlier fill.
void Fill(HWND dialog, const std::wstring& source, const std::wstring& trackers, bool seed = false)
{
    ::SetDlgItemTextW(dialog, IDC_CREATE_SOURCE, source.c_str());
    ::SetDlgItemTextW(dialog, IDC_CREATE_TRACKERS, trackers.c_str());
    ::SendDlgItemMessageW(dialog, IDC_CREATE_START_SEEDING, BM_SETCHECK, seed ? BST_CHECKED : BST_UNCHECKED, 0);
}

class DlgCreateTorrentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // The process id keeps parallel runs apart and the counter keeps the tests of one run
        // apart.
        m_root = fs::path(temp) / (L"crvdlgcreate-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(++s_counter));
        fs::create_directories(m_root / L"content");
        std::ofstream(m_root / L"content" / L"a.txt", std::ios::binary) << std::string(50000, 'a');
        std::ofstream(m_root / L"content" / L"b.txt", std::ios::binary) << std::string(3000, 'b');
        // Takes the place of the save dialog: it logs the proposed name and then either cancels or
        // hands over savePath. The length of proposals therefore tells how often a test got as far
        // as saving.
        m_dialog.SetSavePathChooser([this](HWND, const std::wstring& proposed, std::wstring& chosen) {
            proposals.push_back(proposed);
            if (savePath.empty())
                return false;
            chosen = savePath;
            return true;
        });
    }
    void TearDown() override
    {
        // The value -1 means that no quit message was left in the queue of this thread.
        EXPECT_EQ(DrainQuit(), static_cast<WPARAM>(-1)) << "a driver had to end the dialog";
        // With an error code, remove_all reports a file still in use without throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::wstring Content() const { return (m_root / L"content").wstring(); }

    fs::path m_root;
    CDlgCreateTorrent m_dialog;
    std::wstring savePath; // empty: the save dialog is cancelled
    std::vector<std::wstring> proposals;
    // Static because googletest builds a new fixture object for each test; a plain member would
    // start at zero every time.
    static inline int s_counter = 0;
};

// One dialog goes through the whole table, so a case also shows that the message before it left
// the dialog usable. Each row leads to one box, which is why the number of texts seen must equal
// the number of rows.
TEST_F(DlgCreateTorrentTest, InputErrorsAndTheTrackerQuestionKeepTheDialog)
{
    fs::create_directories(m_root / L"empty");
    const struct {
        std::wstring source;
        std::wstring trackers;
        std::vector<int> answers; // the boxes in turn
        std::wstring firstText;
    } cases[] = {
        {L"", L"http://127.0.0.1/announce", {IDOK}, L"Enter the path to a file or a directory."},
        {(m_root / L"missing").wstring(), L"", {IDOK}, L"Enter the correct path to a file or a directory."},
        {Content(), L"", {IDNO}, L"You have not specified an announce URL."},
        {Content(), L"udp://127.0.0.1:6969/announce", {IDOK}, L"Please enter a valid tracker announce URL."},
        {Content(), L"http://127.0.0.1/announce?key=1", {IDOK}, L"Please enter a valid tracker announce URL."},
        {(m_root / L"empty").wstring(), L"http://127.0.0.1/a", {IDOK}, L"You have selected no data"},
    };
    // Taken here because inside the lambda the call would return the id of the driver thread,
    // which owns none of the boxes.
    const DWORD ui = ::GetCurrentThreadId();
    std::vector<std::wstring> seen;
    bool stayedOpen = true;
    DialogDriver driver(L"Create a new torrent", [&](HWND dialog) {
        for (const auto& c : cases) {
            Fill(dialog, c.source, c.trackers);
            PostCommand(dialog, IDOK);
            // Only the udp row passes a name for a screenshot; the other rows pass null.
            for (int answer : c.answers)
                seen.push_back(AnswerBox(ui, answer, c.trackers.rfind(L"udp", 0) == 0 ? "create-message" : nullptr));
            stayedOpen = stayedOpen && ::IsWindow(dialog);
        }
        MaybeScreenshot("create-dialog");
        PostCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(m_dialog.DoModal(nullptr), IDCANCEL);
    // The driver writes seen and stayedOpen, so it is joined before they are read.
    driver.Join();
    // Asserted, because the loop below uses the index of seen on cases as well.
    ASSERT_EQ(seen.size(), std::size(cases));
    // rfind with position 0 looks at the start alone, so this is a "begins with" test; the boxes
    // may say more after the expected words.
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].rfind(cases[i].firstText, 0), 0u) << i << ": " << testing::PrintToString(seen[i]);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(proposals.empty()) << "nothing was created";
}

std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[1024] = L"";
    ::GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

// CB_GETLBTEXT is given no buffer size, so an item may have at most 255 characters here.
std::wstring ComboText(HWND dialog, int id, LRESULT index)
{
    wchar_t text[256] = L"";
    ::SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

// Languages are switched on the user-interface thread, as the language menu
// does: a thread timer there switches once the driver asks for it.
std::atomic<bool> g_switchAsked{false}, g_switched{false};
// Not atomic, since the test sets it on the same thread that runs the timer procedure, and does so
// before the timer exists.
std::wstring g_switchFolder;

// Called from the dialog's modal loop, which dispatches the timer messages of its thread. It does
// nothing until the driver has stored its "before" values and raised g_switchAsked, and it removes
// its own timer after the switch.
void CALLBACK SwitchLanguageWhenAsked(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (!g_switchAsked || g_switched)
        return;
    CLanguageManager* manager = GetLanguageManager();
    EXPECT_TRUE(manager->ReloadLanguages(g_switchFolder));
    EXPECT_TRUE(manager->SelectLanguage(L"deu"));
    ::KillTimer(nullptr, timer);
    // Set last, so a driver that sees it finds the language already selected.
    g_switched = true;
}

// Values are taken before and after the switch on the open dialog: the labels must change, while
// the entered texts, the number of piece lengths and the chosen one must not.
TEST_F(DlgCreateTorrentTest, ADropOnTheSourceBoxAndALanguageSwitchKeepWhatWasEntered)
{
    CLanguageManager* manager = GetLanguageManager();
    // The manager is shared by the tests, so the run starts without a language and is put back to
    // that at the end.
    manager->ClearLanguage();
    TestFolder folder;
    WriteBytes(folder.File(L"deu.lng"),
               LanguageFileText("deu", "395=&Durchsuchen...\n391=(automatisch)\n403=Neuen Torrent erstellen\n"));
    struct Seen {
        std::wstring dropped, source, trackers, caption, browse, autoItem, piece;
        // The two selections start with different values, so they cannot compare equal unless they
        // were really read.
        LRESULT selected = -1, selectedAfter = -2, count = 0, countAfter = 0;
    } seen;
    DialogDriver driver(L"Create a new torrent", [&](HWND dialog) {
        const std::wstring dropped = (m_root / L"content").wstring();
        HGLOBAL drop = MakeDropBlock({dropped});
        ::SendDlgItemMessageW(dialog, IDC_CREATE_SOURCE, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        // The drop was sent, so the edit box already holds the path when it is read here.
        seen.dropped = ItemText(dialog, IDC_CREATE_SOURCE);
        ::SetDlgItemTextW(dialog, IDC_CREATE_TRACKERS, L"http://127.0.0.1:6969/announce");
        // A piece length other than "(auto detect)".
        ::SendDlgItemMessageW(dialog, IDC_CREATE_PIECE_LENGTH, CB_SETCURSEL, 3, 0);
        seen.selected = ::SendDlgItemMessageW(dialog, IDC_CREATE_PIECE_LENGTH, CB_GETCURSEL, 0, 0);
        seen.piece = ComboText(dialog, IDC_CREATE_PIECE_LENGTH, seen.selected);
        seen.count = ::SendDlgItemMessageW(dialog, IDC_CREATE_PIECE_LENGTH, CB_GETCOUNT, 0, 0);
        // From here the driver only waits; the timer on the dialog's thread does the switching.
        g_switchAsked = true;
        WaitFor([] { return g_switched.load(); });
        seen.source = ItemText(dialog, IDC_CREATE_SOURCE);
        seen.trackers = ItemText(dialog, IDC_CREATE_TRACKERS);
        wchar_t caption[256] = L"";
        ::GetWindowTextW(dialog, caption, 256);
        seen.caption = caption;
        seen.browse = ItemText(dialog, IDC_CREATE_BROWSE);
        seen.selectedAfter = ::SendDlgItemMessageW(dialog, IDC_CREATE_PIECE_LENGTH, CB_GETCURSEL, 0, 0);
        seen.countAfter = ::SendDlgItemMessageW(dialog, IDC_CREATE_PIECE_LENGTH, CB_GETCOUNT, 0, 0);
        // Item 0 is the automatic entry, the one the language file translates, so it proves that
        // the box was filled again.
        seen.autoItem = ComboText(dialog, IDC_CREATE_PIECE_LENGTH, 0);
        MaybeScreenshot("create-dialog-translated");
        PostCommand(dialog, IDCANCEL);
    });
    g_switchFolder = folder.Path();
    // A timer without a window belongs to the calling thread, so it has to be started on the one
    // that runs DoModal.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, SwitchLanguageWhenAsked);
    EXPECT_EQ(m_dialog.DoModal(nullptr), IDCANCEL);
    driver.Join();
    ::KillTimer(nullptr, timer);
    EXPECT_TRUE(g_switched);
    manager->ClearLanguage();
    EXPECT_EQ(seen.dropped, (m_root / L"content").wstring());
    EXPECT_EQ(seen.source, seen.dropped);
    EXPECT_EQ(seen.trackers, L"http://127.0.0.1:6969/announce");
    EXPECT_EQ(seen.caption, L"Neuen Torrent erstellen");
    EXPECT_EQ(seen.browse, L"&Durchsuchen...");
    EXPECT_EQ(seen.autoItem, L"(automatisch)");
    EXPECT_EQ(seen.countAfter, seen.count);
    EXPECT_EQ(seen.selectedAfter, seen.selected) << "the chosen piece length " << testing::PrintToString(seen.piece);
}

// Covers the path through the question with Yes, then reads the written file back with libtorrent.
TEST_F(DlgCreateTorrentTest, NoTrackerAnsweredYesCreatesATrackerlessTorrentWithoutSeeding)
{
    savePath = (m_root / L"out.torrent").wstring();
    const DWORD ui = ::GetCurrentThreadId();
    std::wstring question;
    DialogDriver driver(L"Create a new torrent", [&](HWND dialog) {
        // Blanks and line breaks alone count as no tracker, and the trailing separator must not
        // lead to an empty proposed name.
        Fill(dialog, Content() + L"\\", L" \r\n ");
        PostCommand(dialog, IDOK);
        question = AnswerBox(ui, IDYES);
    });
    ASSERT_EQ(m_dialog.DoModal(nullptr), IDOK);
    driver.Join();
    EXPECT_EQ(question.rfind(L"You have not specified an announce URL.", 0), 0u);
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0], L"content.torrent") << "the name of a source with a trailing separator";
    EXPECT_TRUE(m_dialog.GetSavedTorrentPath().empty()) << "start seeding was off";
    // The source path is the folder that holds the content, so for m_root\content it is m_root.
    EXPECT_EQ(m_dialog.GetSourcePath(), m_root.wstring());
    lt::error_code ec;
    // libtorrent takes the file name as UTF-8, hence u8string.
    lt::torrent_info info(fs::path(savePath).u8string(), ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_TRUE(info.trackers().empty());
    EXPECT_EQ(info.num_files(), 2);
    // After a successful save no temporary file may remain beside the torrent.
    EXPECT_FALSE(fs::exists(savePath + L".crvtmp"));
}

// With a tracker given there is no question, so the driver only presses OK and the dialog ends by
// itself.
TEST_F(DlgCreateTorrentTest, StartSeedingHandsOutTheFileAndTheContentFolder)
{
    savePath = (m_root / L"seed.torrent").wstring();
    DialogDriver driver(L"Create a new torrent", [&](HWND dialog) {
        Fill(dialog, (m_root / L"content" / L"a.txt").wstring(),
             L"http://127.0.0.1:6969/announce\r\nhttps://127.0.0.1/x", true);
        PostCommand(dialog, IDOK);
    });
    ASSERT_EQ(m_dialog.DoModal(nullptr), IDOK);
    driver.Join();
    EXPECT_EQ(m_dialog.GetSavedTorrentPath(), savePath);
    EXPECT_EQ(m_dialog.GetSourcePath(), Content()) << "a single file: its folder";
    lt::error_code ec;
    lt::torrent_info info(fs::path(savePath).u8string(), ec);
    ASSERT_FALSE(ec) << ec.message();
    std::vector<std::string> urls;
    for (const auto& tracker : info.trackers()) {
        urls.push_back(tracker.url);
        // Trackers on neighbouring lines share one tier.
        EXPECT_EQ(tracker.tier, 0);
    }
    std::sort(urls.begin(), urls.end()); // torrent_info's order is not the file's
    EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1:6969/announce", "https://127.0.0.1/x"}));
}

// Two attempts in one dialog: the first is cancelled at the save step because savePath is still
// empty, the second gets a path that cannot be written.
TEST_F(DlgCreateTorrentTest, ACancelledSaveAndAFailedWriteKeepTheDialogAndLeaveNoFile)
{
    // The parent folder is never created, so opening the file for writing has to fail.
    const std::wstring unwritable = (m_root / L"no-such-folder" / L"x.torrent").wstring();
    std::wstring failure;
    bool openAfterSaveCancel = false, openAfterFailure = false;
    const DWORD ui = ::GetCurrentThreadId();
    DialogDriver driver(L"Create a new torrent", [&](HWND dialog) {
        Fill(dialog, Content(), L"http://127.0.0.1/a");
        PostCommand(dialog, IDOK);
        WaitFor([&] { return proposals.size() == 1; });
        ::Sleep(200);
        // The pause before this gives the dialog time to close by mistake.
        openAfterSaveCancel = ::IsWindow(dialog) && ::IsWindowVisible(dialog);
        savePath = unwritable;
        PostCommand(dialog, IDOK);
        failure = AnswerBox(ui, IDOK);
        openAfterFailure = ::IsWindow(dialog);
        PostCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(m_dialog.DoModal(nullptr), IDCANCEL);
    driver.Join();
    EXPECT_TRUE(openAfterSaveCancel);
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(failure.rfind(L"Failed to create torrent.", 0), 0u) << testing::PrintToString(failure);
    // The literal is the message with an empty reason, 25 + 2 + 1 = 28 characters; anything longer
    // contains a reason.
    EXPECT_GT(failure.size(), std::wstring(L"Failed to create torrent.\r\n.").size()) << "with the system's reason";
    EXPECT_FALSE(fs::exists(unwritable));
    EXPECT_FALSE(fs::exists(unwritable + L".crvtmp"));
}

TEST_F(DlgCreateTorrentTest, CancelDuringHashingClosesTheProgressSilentlyAndKeepsTheInput)
{
    // A sparse 2 GiB file hashed on one thread takes long enough to cancel.
    const std::wstring big = (m_root / L"big.bin").wstring();
    {
        HANDLE file = ::CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        // 2 shifted by 30 bits is 2,147,483,648 bytes; the ll suffix keeps the shift from
        // overflowing an int.
        size.QuadPart = 2ll << 30;
        ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
        ::CloseHandle(file);
    }
    // More threads would shorten the time in which the cancel has to arrive.
    m_dialog.SetHashingThreads(1);
    savePath = (m_root / L"never.torrent").wstring();
    const DWORD ui = ::GetCurrentThreadId();
    std::wstring status, sourceAfter;
    // Both start with the failing value, so a driver that leaves early cannot make the test pass.
    bool progressClosed = false, boxShown = true;
    DialogDriver driver(L"Create a new torrent", [&](HWND dialog) {
        Fill(dialog, big, L"http://127.0.0.1/a");
        PostCommand(dialog, IDOK);
        HWND progress = WaitForCorvane(ui, true);
        if (!progress)
            return;
        // The status may first show another text, so the driver waits for the hashing text before
        // it reads and cancels.
        WaitFor([&] { return WindowText(::GetDlgItem(progress, IDC_PROGRESS_STATUS)).rfind(L"Calculating", 0) == 0; });
        status = WindowText(::GetDlgItem(progress, IDC_PROGRESS_STATUS));
        MaybeScreenshot("create-progress");
        PostCommand(progress, IDCANCEL);
        progressClosed = WaitFor([&] { return !::IsWindow(progress); });
        // Proves an absence, so it uses 50 tries, about half a second, and not the full wait.
        boxShown = WaitForCorvane(ui, false, 50) != nullptr;
        sourceAfter = WindowText(::GetDlgItem(dialog, IDC_CREATE_SOURCE));
        PostCommand(dialog, IDCANCEL);
    });
    EXPECT_EQ(m_dialog.DoModal(nullptr), IDCANCEL);
    driver.Join();
    EXPECT_EQ(status.rfind(L"Calculating hash (", 0), 0u) << testing::PrintToString(status);
    // 2^31 bytes divided by 2^21 bytes per piece gives 1024.
    EXPECT_NE(status.find(L" of 1024 pieces done)..."), std::wstring::npos) << "2 GiB in 2 MiB pieces";
    EXPECT_TRUE(progressClosed);
    EXPECT_FALSE(boxShown) << "a cancel is silent";
    EXPECT_EQ(sourceAfter, big);
    // An abandoned hashing must not get as far as asking for a file name.
    EXPECT_TRUE(proposals.empty());
}

} // namespace

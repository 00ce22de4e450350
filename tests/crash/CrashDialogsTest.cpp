// The crash dialogs driven from a second thread: the countdown, the close
// box, the sending dialog's failures and Close, the ticket dialog's button.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "crash/CrashContext.h"
#include "crash/CrashDialog.h"
#include "crash/CrashSendingDialog.h"
#include "crash/CrashTicketDialog.h"
#include "crash/RunCrashDialogs.h"
#include "../platform/LoopbackSockets.h"

using namespace halyard::crash;

namespace {

// Carries the wanted caption start into the EnumWindows callback and the matching window back out.
struct Search {
    std::wstring prefix;
    HWND found = nullptr;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t className[32] = L"", caption[256] = L"";
    ::GetClassNameW(window, className, 32);
    ::GetWindowTextW(window, caption, 256);
    // EnumWindows visits the top-level windows of all processes, hence the process check. #32770
    // is the window class of standard Win32 dialogs, and rfind with position 0 tests only whether
    // the caption starts with the prefix.
    if (process == ::GetCurrentProcessId() && std::wstring(className) == L"#32770" && ::IsWindowVisible(window) &&
        std::wstring(caption).rfind(search->prefix, 0) == 0) {
        search->found = window;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

// The visible dialog of this process whose caption starts with prefix (10 s bound).
HWND WaitDialog(const std::wstring& prefix)
{
    for (int i = 0; i < 200; ++i) {
        Search search{prefix};
        ::EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        ::Sleep(50);
    }
    return nullptr;
}

// Reads at most 511 characters. For a window of another thread in this process the text is fetched
// by a message, so the dialog's thread must be pumping messages.
std::wstring Text(HWND window)
{
    wchar_t text[512] = L"";
    ::GetWindowTextW(window, text, 512);
    return text;
}

bool WaitEnabled(HWND control)
{
    for (int i = 0; i < 200 && !::IsWindowEnabled(control); ++i)
        ::Sleep(50);
    // Asks again instead of trusting the loop, which also ends when its 200 rounds of 50 ms run
    // out.
    return ::IsWindowEnabled(control);
}

// Used as a prefix because the dialog appends the remaining seconds to its caption while it counts
// down.
const std::wstring kCrashCaption = L"Corvane has returned an unexpected error!";

TEST(CrashDialogsTest, CountdownThenTheCloseBoxIsExitWithoutSending)
{
    CrashContext context;
    context.continuable = false;
    std::wstring firstCaption, message;
    // The flags start at the opposite of what is expected, so a driver that never finds the dialog
    // makes the checks fail.
    bool restartEnabledAtFirst = true, ignoreEnabledAfter = true, checked = false;
    // DoModal blocks the test's thread until the dialog closes, so a second thread has to play the
    // user. It stores what it sees in locals, which are read only after join.
    std::thread driver([&] {
        HWND dialog = WaitDialog(kCrashCaption);
        if (!dialog)
            return;
        firstCaption = Text(dialog);
        message = Text(::GetDlgItem(dialog, IDC_CRASH_MESSAGE));
        restartEnabledAtFirst = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_CRASH_RESTART));
        // Ignored while counting down.
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_CRASH_RESTART, BN_CLICKED), 0);
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        // Reaching an enabled Restart button shows that the two early messages did not close the
        // dialog. Only the WM_CLOSE posted after this wait may end it.
        WaitEnabled(::GetDlgItem(dialog, IDC_CRASH_RESTART));
        ignoreEnabledAfter = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_CRASH_IGNORE));
        checked = ::SendMessageW(::GetDlgItem(dialog, IDC_CRASH_SEND), BM_GETCHECK, 0, 0) == BST_CHECKED;
        ::SetDlgItemTextW(dialog, IDC_CRASH_EMAIL, L"me@example.org");
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
    TCrashDialog crash(context);
    const INT_PTR result = crash.DoModal(nullptr);
    driver.join();
    EXPECT_EQ(kCrashCaption + L" (3)", firstCaption);
    EXPECT_EQ(0u, message.find(L"Corvane has encountered a problem and needs to be closed."));
    EXPECT_FALSE(restartEnabledAtFirst);
    EXPECT_FALSE(ignoreEnabledAfter); // not continuable
    EXPECT_TRUE(checked);
    EXPECT_EQ(IDC_CRASH_EXIT, result);
    // The send box was still ticked when the dialog closed, so the false comes from the way it was
    // closed and not from the box.
    EXPECT_FALSE(crash.Send()); // the close box never sends
    EXPECT_EQ(L"me@example.org", crash.Email());
    EXPECT_EQ(3, OutcomeOfCrashDialog(static_cast<int>(result)));
}

TEST(CrashDialogsTest, IgnoreAfterTheCountdownWhenContinuable)
{
    CrashContext context;
    context.continuable = true;
    std::thread driver([&] {
        HWND dialog = WaitDialog(kCrashCaption);
        // Waits on the Ignore button itself: it becomes enabled only after the countdown, and only
        // for a continuable crash.
        if (!dialog || !WaitEnabled(::GetDlgItem(dialog, IDC_CRASH_IGNORE)))
            return;
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_CRASH_IGNORE, BN_CLICKED), 0);
    });
    TCrashDialog crash(context);
    const INT_PTR result = crash.DoModal(nullptr);
    driver.join();
    EXPECT_EQ(IDC_CRASH_IGNORE, result);
    // Nobody touched the send box, so its ticked default counts when the dialog is left through a
    // button.
    EXPECT_TRUE(crash.Send());
    EXPECT_EQ(0, OutcomeOfCrashDialog(static_cast<int>(result)));
}

TEST(CrashDialogsTest, Outcomes)
{
    EXPECT_EQ(2, OutcomeOfCrashDialog(IDC_CRASH_RESTART));
    EXPECT_EQ(0, OutcomeOfCrashDialog(IDC_CRASH_IGNORE));
    EXPECT_EQ(1, OutcomeOfCrashDialog(IDC_CRASH_DEBUG));
    EXPECT_EQ(3, OutcomeOfCrashDialog(IDC_CRASH_EXIT));
    // A result that matches none of the buttons gives the same outcome as Exit.
    EXPECT_EQ(3, OutcomeOfCrashDialog(-1));
}

// Fails the way CreateThread does, with a null handle and the reason in the last error.
HANDLE FailToStart(LPTHREAD_START_ROUTINE, void*)
{
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

TEST(CrashDialogsTest, AWorkerThatCannotStartEndsTheSendingDialogAsAFailure)
{
    CrashContext context;
    TCrashSendingDialog sending(context, L"", &FailToStart);
    // No driver thread here: the dialog has to end by itself once its worker fails to start,
    // otherwise this call would not return.
    sending.DoModal(nullptr);
    EXPECT_EQ(THTTPUpload::kFailed, sending.FinalState());
    EXPECT_FALSE(sending.Cancelled()); // so the failure message follows
    EXPECT_TRUE(sending.Ticket().empty());
}

// A server that takes the request and never answers: Close must still end
// the dialog, within the WinHTTP time-out.
TEST(CrashDialogsTest, CloseCancelsAnUploadWaitingForASilentServer)
{
    // Winsock must be started before the listener is created and stay up until it is closed.
    WinsockScope winsock;
    uint16_t port = 0;
    // Nothing ever calls accept. The system completes the connection from the listener's queue, so
    // the client can connect and send its request and then waits for an answer that never comes.
    SOCKET listener = ListenOnLoopback(2, port);
    ASSERT_NE(INVALID_SOCKET, listener);

    CrashContext context;
    context.systemInfo = L"Version : 2.0.120 (amd64)\n";
    context.reportAddress = L"http://127.0.0.1:" + std::to_wstring(port) + L"/register_dump.php";
    std::wstring stage;
    std::thread driver([&] {
        HWND dialog = WaitDialog(L"Sending to developer center");
        if (!dialog)
            return;
        // Closing waits for this stage, so that the cancel hits the blocked wait for the response
        // and not an earlier step.
        for (int i = 0; i < 200 && Text(::GetDlgItem(dialog, IDC_CRASH_STAGE)) != L"Wait a response"; ++i)
            ::Sleep(50);
        // Read once more after the loop, so that running out of time shows up as a wrong stage in
        // the check below.
        stage = Text(::GetDlgItem(dialog, IDC_CRASH_STAGE));
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
    TCrashSendingDialog sending(context, L"");
    sending.DoModal(nullptr);
    driver.join();
    ::closesocket(listener);
    EXPECT_EQ(L"Wait a response", stage);
    // Unlike a worker that could not start, closing by hand counts as cancelled.
    EXPECT_TRUE(sending.Cancelled());
    EXPECT_TRUE(sending.Ticket().empty());
    // The dialog's rectangle must still be available after its window is gone.
    EXPECT_NE(sending.Rect().right, sending.Rect().left);
}

TEST(CrashDialogsTest, TicketDialogNamesItsButtonAfterTheFirstChoice)
{
    struct Case {
        int first;
        const wchar_t* button;
    } cases[] = {{IDC_CRASH_RESTART, L"Restart"}, {IDC_CRASH_DEBUG, L"Debug"}, {IDC_CRASH_EXIT, L"Exit"},
                 {IDC_CRASH_IGNORE, L"Continue"}};
    // Each choice gets a new dialog and a new driver, joined before the next round, so only one
    // dialog with this caption is open at a time.
    for (const auto& c : cases) {
        std::wstring button, ticket;
        bool ticketVisible = true, linkVisible = true;
        std::thread driver([&] {
            HWND dialog = WaitDialog(L"Dialog");
            if (!dialog)
                return;
            button = Text(::GetDlgItem(dialog, IDOK));
            ticket = Text(::GetDlgItem(dialog, IDC_CRASH_TICKET));
            ticketVisible = ::IsWindowVisible(::GetDlgItem(dialog, IDC_CRASH_TICKET));
            linkVisible = ::IsWindowVisible(::GetDlgItem(dialog, IDC_CRASH_OPEN_LINK));
            ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        });
        RECT none{};
        TCrashTicketDialog thanks(L"12345", L"http://127.0.0.1/register_dump.php", c.first, none);
        // The driver sends only WM_CLOSE, so the close box must give the same result as the
        // button.
        EXPECT_EQ(IDOK, thanks.DoModal(nullptr));
        driver.join();
        EXPECT_EQ(c.button, button);
        // The ticket text is set even though its control is hidden.
        EXPECT_EQ(L"12345", ticket);
        EXPECT_FALSE(ticketVisible);
        EXPECT_FALSE(linkVisible);
    }
}

} // namespace

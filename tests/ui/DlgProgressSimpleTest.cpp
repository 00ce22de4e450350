/*
 * Runs the progress dialog with its work on a second thread and checks how the two end together.
 * RunModal shows the window and calls the work, while a DialogDriver on a third thread presses
 * buttons and reads the controls. Events keep worker and driver in step, so the checks do not
 * depend on timing alone. Cancel, a failed creation and WM_QUIT all have to reach the work as a
 * cancellation, and RunModal returns only when the work is over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <windows.h>
#include <commctrl.h>
#include <urlmon.h>

#include "core/Format.h"
#include "core/Paths.h"
#include "platform/Handle.h"
#include "resources/resource.h"
#include "ui/DlgProgressSimple.h"
#include "DialogDriver.h"

namespace {

// Manual reset and not signalled at first: once set it stays set, so it does not matter whether
// the waiting side arrives early or late.
platform::CHandle NewEvent()
{
    return platform::CHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// Limited to 20 seconds, so a side that never signals makes the test fail and not hang.
bool Wait(const platform::CHandle& event)
{
    return ::WaitForSingleObject(event.Get(), 20000) == WAIT_OBJECT_0;
}

std::wstring StatusText(HWND dialog)
{
    return WindowText(::GetDlgItem(dialog, IDC_PROGRESS_STATUS));
}

class DlgProgressSimpleTest : public ::testing::Test {
protected:
    // The quit test takes its own WM_QUIT out of the queue first, so -1, for none waiting, holds
    // here too.
    void TearDown() override { EXPECT_EQ(DrainQuit(), static_cast<WPARAM>(-1)) << "a driver had to end the dialog"; }
};

TEST_F(DlgProgressSimpleTest, CancelOnlyAsksTheWorkToStopAndTheWorkerEndsTheDialog)
{
    CDlgProgressSimple dialog;
    dialog.SetStatusId(IDS_ADD_DOWNLOAD);
    dialog.SetFormatId(IDS_SIZE_AND_FREE_SPACE); // any text with %1% and %2%
    // They are used in this order. The worker sets unsized and sized after its reports; the driver
    // sets goOn and checked when it has looked at the window.
    platform::CHandle unsized = NewEvent(), goOn = NewEvent(), sized = NewEvent(), checked = NewEvent();
    HRESULT last = S_OK;
    DialogDriver driver(L"Corvane", [&](HWND w) {
        EXPECT_FALSE(::GetWindowLongPtrW(w, GWL_STYLE) & WS_SYSMENU) << "no close box";
        ASSERT_TRUE(Wait(unsized));
        EXPECT_EQ(StatusText(w), L"Add download") << "no sizes: the status text";
        ::SetEvent(goOn.Get());
        ASSERT_TRUE(Wait(sized));
        EXPECT_EQ(StatusText(w), FormatSize(3000u) + L" (disk free space: " + FormatSize(10240u) + L")");
        HWND bar = ::GetDlgItem(w, IDC_PROGRESS_BAR);
        EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 3000);
        // With FALSE the message returns the upper limit of the range, here the total passed to
        // OnProgress.
        EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 10240);
        Command(w, IDCANCEL);
        // Read straight after the command with no waiting, so the text has to change while Cancel
        // is handled.
        EXPECT_EQ(StatusText(w), L"Canceling...");
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(w, IDCANCEL)));
        EXPECT_TRUE(::IsWindowVisible(w)) << "Cancel does not end the dialog";
        ::SetEvent(checked.Get());
    });
    const INT_PTR result = dialog.RunModal(nullptr, [&](CDlgProgressSimple& progress) {
        EXPECT_EQ(progress.OnProgress(0, 0, 0, nullptr), S_OK);
        ::SetEvent(unsized.Get());
        ::WaitForSingleObject(goOn.Get(), 20000);
        EXPECT_EQ(progress.OnProgress(3000, 10240, 0, nullptr), S_OK);
        ::SetEvent(sized.Get());
        // A download calls back until the callback refuses.
        for (int i = 0; i < 2000 && (last = progress.OnProgress(3000, 10240, 0, nullptr)) == S_OK; ++i)
            ::Sleep(10);
        // The work ends when it likes: the dialog waits for it, whatever the load.
        ::WaitForSingleObject(checked.Get(), 20000);
    });
    // A cancelled run still returns IDOK, because the worker's end closes the dialog. Only
    // IsCancelled tells the two apart.
    EXPECT_EQ(result, IDOK);
    // The worker repeats its report up to 2000 times with 10 ms pauses, about 20 seconds, and
    // keeps the last answer. It must leave that loop through the refusal.
    EXPECT_EQ(last, E_ABORT);
    EXPECT_TRUE(dialog.IsCancelled());
}

TEST_F(DlgProgressSimpleTest, AStatusTheWorkerSetsAfterTheCancelDoesNotReplaceCanceling)
{
    CDlgProgressSimple dialog;
    platform::CHandle working = NewEvent(), late = NewEvent();
    // Filled by the driver while the worker sleeps 200 ms at its end, which keeps the window open
    // for the reading.
    std::wstring shown;
    DialogDriver driver(L"Corvane", [&](HWND w) {
        // A cancel before the work has begun skips it: press it once the work runs.
        ASSERT_TRUE(Wait(working));
        Command(w, IDCANCEL);
        ASSERT_TRUE(Wait(late));
        shown = StatusText(w);
    });
    dialog.RunModal(nullptr, [&](CDlgProgressSimple& progress) {
        ::SetEvent(working.Get());
        ::WaitForSingleObject(progress.GetCancelEvent(), 20000);
        // A text the work had computed before it saw the cancel.
        progress.SetStatusText(L"2.93 kB (disk free space: 10 kB)");
        ::SetEvent(late.Get());
        ::Sleep(200);
    });
    EXPECT_EQ(shown, L"Canceling...");
}

TEST_F(DlgProgressSimpleTest, FailedWorkStillEndsTheDialog)
{
    // A download that fails: nothing listens on port 1.
    std::wstring target;
    GetTempPathBuffer(MAX_PATH, target);
    target += L"progress-test.bin";
    CDlgProgressSimple dialog;
    HRESULT download = S_OK;
    EXPECT_EQ(dialog.RunModal(nullptr,
                              [&](CDlgProgressSimple& progress) {
                                  // The dialog itself is the download's status callback. The call
                                  // blocks until the download ends, so it occupies the worker as
                                  // real work would.
                                  download = ::URLDownloadToFileW(nullptr, L"http://127.0.0.1:1/none.torrent",
                                                                  target.c_str(), 0, &progress);
                              }),
              IDOK);
    EXPECT_TRUE(FAILED(download)) << std::hex << download;
    // E_ABORT would mean that the callback cancelled the download; the failure has to come from
    // the connection.
    EXPECT_NE(download, E_ABORT);

    // An exception leaves the worker, ends the dialog and reaches the caller.
    CDlgProgressSimple throwing;
    EXPECT_THROW(throwing.RunModal(nullptr, [](CDlgProgressSimple&) { throw std::runtime_error("work failed"); }),
                 std::runtime_error);
}

HHOOK g_refuseHook = nullptr;

// Every window of the thread fails to be created.
LRESULT CALLBACK RefuseDialogs(int code, WPARAM wParam, LPARAM lParam)
{
    // A nonzero answer to HCBT_CREATEWND makes Windows abandon the creation.
    if (code == HCBT_CREATEWND)
        return 1;
    return ::CallNextHookEx(g_refuseHook, code, wParam, lParam);
}

TEST_F(DlgProgressSimpleTest, DialogThatCannotBeCreatedCancelsAndJoinsTheWorker)
{
    CDlgProgressSimple dialog;
    std::atomic<bool> worked{false};
    // Limited to this thread and removed right after RunModal, so windows of other threads and
    // later tests are not refused.
    g_refuseHook = ::SetWindowsHookExW(WH_CBT, RefuseDialogs, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(g_refuseHook, nullptr);
    const INT_PTR result = dialog.RunModal(nullptr, [&](CDlgProgressSimple&) { worked = true; });
    ::UnhookWindowsHookEx(g_refuseHook);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(worked) << "no window, no work";
    EXPECT_TRUE(dialog.IsCancelled());
}

TEST_F(DlgProgressSimpleTest, QuitDuringTheWorkCancelsItAndJoins)
{
    CDlgProgressSimple dialog;
    platform::CHandle working = NewEvent();
    bool sawCancel = false;
    DialogDriver driver(L"Corvane", [&](HWND w) {
        ASSERT_TRUE(Wait(working));
        ::PostThreadMessageW(::GetWindowThreadProcessId(w, nullptr), WM_QUIT, 3, 0);
    });
    dialog.RunModal(nullptr, [&](CDlgProgressSimple& progress) {
        ::SetEvent(working.Get());
        // Records whether the wait ended through the cancel event or merely ran out after 20
        // seconds.
        sawCancel = ::WaitForSingleObject(progress.GetCancelEvent(), 20000) == WAIT_OBJECT_0;
    });
    driver.Join();
    EXPECT_TRUE(sawCancel);
    // The exit code 3 posted by the driver must still be in the queue, so that an outer message
    // loop would also see the quit.
    EXPECT_EQ(DrainQuit(), 3u);
}

// Needs no window or fixture: only the COM identity of the object is tested.
TEST(DlgProgressSimpleComTest, AnswersIUnknownAndIBindStatusCallbackOnly)
{
    CDlgProgressSimple dialog;
    IBindStatusCallback* callback = &dialog;
    const struct {
        const IID* iid;
        HRESULT hr;
    } cases[] = {{&IID_IUnknown, S_OK}, {&IID_IBindStatusCallback, S_OK}, {&IID_IDispatch, E_NOINTERFACE},
                 {&IID_IBindStatusCallbackEx, E_NOINTERFACE}};
    for (const auto& c : cases) {
        // Starts as a non-null dummy, so the test notices if a refused interface does not set the
        // pointer to null.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(callback->QueryInterface(*c.iid, &object), c.hr);
        EXPECT_EQ(object, c.hr == S_OK ? static_cast<void*>(callback) : nullptr);
    }
    EXPECT_EQ(callback->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

} // namespace

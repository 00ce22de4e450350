/*
 * Checks that an exception from a message handler ends inside the dispatch code of windows and
 * dialogs and leaves one log line. The fixture installs a logger that appends to a shared vector
 * and puts the former logger back afterwards. The window test picks what the handler throws
 * through a mode field, sends messages straight to the window, then compares both the answers and
 * the collected lines. The other test drives the log functions themselves, without a window.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DialogImpl.h"
#include "platform/ExceptionLog.h"
#include "platform/WindowImpl.h"

namespace {

// The program needs a dialog template with this id, and its caption must be 13 characters long,
// because dialog and window cases expect the same length.
constexpr int IDD_PLATFORM_TEST = 9001;
constexpr UINT kAnswerMessage = WM_APP + 5;

std::vector<std::wstring> g_lines;

void RecordLine(const wchar_t* text)
{
    // Copies the text, so the pointer need not outlive the call.
    g_lines.emplace_back(text);
}

enum class Throw { nothing, standard, other };

// WM_GETTEXTLENGTH throws as told; kAnswerMessage answers 42.
template <class T>
struct Throwing {
    Throw mode = Throw::nothing;

    LRESULT OnGetTextLength(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        if (mode == Throw::standard)
            throw std::runtime_error("handler failed");
        if (mode == Throw::other)
            throw 17;
        handled = FALSE;
        return 0;
    }
    LRESULT OnAnswer(UINT, WPARAM, LPARAM, BOOL&) { return 42; }
};

class ThrowingWindow : public platform::CWindowImpl<ThrowingWindow>, public Throwing<ThrowingWindow> {
public:
    BEGIN_MSG_MAP(ThrowingWindow)
        MESSAGE_HANDLER(WM_GETTEXTLENGTH, OnGetTextLength)
        MESSAGE_HANDLER(kAnswerMessage, OnAnswer)
    END_MSG_MAP()
};

class ThrowingDialog : public platform::CDialogImpl<ThrowingDialog>, public Throwing<ThrowingDialog> {
public:
    enum { IDD = IDD_PLATFORM_TEST };
    BEGIN_MSG_MAP(ThrowingDialog)
        MESSAGE_HANDLER(WM_GETTEXTLENGTH, OnGetTextLength)
        MESSAGE_HANDLER(kAnswerMessage, OnAnswer)
    END_MSG_MAP()
};

class ExceptionBoundaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        // The former logger is kept so that TearDown can restore it for tests outside this
        // fixture.
        previous = platform::SetExceptionLogger(&RecordLine);
    }
    void TearDown() override { platform::SetExceptionLogger(previous); }

    platform::ExceptionLogger previous = nullptr;
};

// The handler's exception ends in the dispatcher: the message gets the
// default procedure's answer (the caption's length), one line is logged, and
// the next message is handled as usual.
TEST_F(ExceptionBoundaryTest, AThrowingHandlerGetsTheDefaultAnswerAndALogLine)
{
    struct Case {
        const char* what;
        bool dialog;
        Throw mode;
        // The number in the text is WM_GETTEXTLENGTH, 0x000E, padded to four hex digits.
        const wchar_t* logged;
    } cases[] = {
        {"window, std::exception", false, Throw::standard, L"Window message 0x000E: handler failed"},
        {"window, other exception", false, Throw::other, L"Window message 0x000E: unknown exception"},
        {"dialog, std::exception", true, Throw::standard, L"Dialog message 0x000E: handler failed"},
        {"dialog, other exception", true, Throw::other, L"Dialog message 0x000E: unknown exception"},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        ThrowingWindow window;
        ThrowingDialog dialog;
        HWND hwnd = nullptr;
        if (c.dialog) {
            hwnd = dialog.Create(nullptr);
            // Set only after Create, so that a length query during creation cannot throw and add a
            // line of its own.
            dialog.mode = c.mode;
        } else {
            hwnd = window.Create(nullptr, nullptr, L"Platform test", WS_POPUP);
            window.mode = c.mode;
        }
        ASSERT_NE(hwnd, nullptr) << c.what;
        EXPECT_EQ(::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 13) << c.what; // "Platform test"
        // Fatal on a mismatch, because the next check reads g_lines[0].
        ASSERT_EQ(g_lines.size(), 1u) << c.what;
        EXPECT_EQ(g_lines[0], c.logged) << c.what;
        EXPECT_EQ(::SendMessageW(hwnd, kAnswerMessage, 0, 0), 42) << c.what;
        EXPECT_EQ(::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 13) << c.what;
        EXPECT_EQ(g_lines.size(), 2u) << c.what; // every throw is logged
        ::DestroyWindow(hwnd);
    }
}

TEST_F(ExceptionBoundaryTest, TheLoggerIsSwappedAndNullSendsLinesToTheDebugger)
{
    // SetUp installed RecordLine, so this swap hands it back; the swap below returns the null set
    // here.
    EXPECT_EQ(platform::SetExceptionLogger(nullptr), &RecordLine);
    platform::WriteExceptionLine(L"to the debugger");
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(platform::SetExceptionLogger(&RecordLine), nullptr);
    try {
        throw std::logic_error("caught here");
    } catch (...) {
        // Called inside the catch block, while there is a current exception to read; the line is
        // the given prefix, a colon, a space and what().
        platform::LogCurrentException(L"Test");
    }
    EXPECT_EQ(g_lines, (std::vector<std::wstring>{L"Test: caught here"}));
}

} // namespace

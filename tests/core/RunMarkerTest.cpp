// The run marker file: entries entered, pruned and removed, damaged content.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/RunMarker.h"
#include "TestFiles.h"

namespace {

// TEMP pointed at a fresh folder for one test.
class RunMarkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t old[MAX_PATH] = L"";
        // The call returns 0 for a variable that is not set. The flag lets TearDown delete TEMP
        // again in that case, where restoring an empty text would not be the same.
        m_hadTemp = ::GetEnvironmentVariableW(L"TEMP", old, MAX_PATH) > 0;
        m_oldTemp = old;
        std::wstring temp = m_folder.Path();
        // The marker path adds its own backslash, as the result for an unset TEMP in the first
        // test shows, so the one at the end must go.
        temp.pop_back();
        ::SetEnvironmentVariableW(L"TEMP", temp.c_str());
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"TEMP", m_hadTemp ? m_oldTemp.c_str() : nullptr);
        for (auto& process : m_children) {
            ::TerminateProcess(process.hProcess, 0);
            ::CloseHandle(process.hProcess);
            ::CloseHandle(process.hThread);
        }
    }

    // The name comes from the test program's own file name, so a renamed executable would fail
    // these tests.
    std::wstring Marker() const { return m_folder.File(L"core_tests$$$.run"); }
    // Binary mode keeps "\n" as one byte, so the tests control the exact content.
    void WriteMarker(const std::string& text) const
    {
        std::ofstream(Marker().c_str(), std::ios::binary) << text;
    }
    // A process that stays alive (suspended) or one that has ended.
    DWORD Child(bool running)
    {
        // CreateProcessW may write to its command line, so this has to be a writable array and not
        // a literal.
        wchar_t command[] = L"cmd.exe /c exit 0";
        STARTUPINFOW start{sizeof(start)};
        PROCESS_INFORMATION process{};
        // The child is created suspended and never resumed, so it cannot end by itself. A failed
        // start returns 0.
        if (!::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                              nullptr, nullptr, &start, &process))
            return 0;
        // TerminateProcess returns before the process is gone, so the wait makes sure the id
        // belongs to an ended process.
        if (!running) {
            ::TerminateProcess(process.hProcess, 3);
            ::WaitForSingleObject(process.hProcess, 10000);
        }
        // The handles stay open until TearDown. Windows does not reuse the id of a process while a
        // handle to it is open, so an ended child's id cannot come to mean another process during
        // the test.
        m_children.push_back(process);
        return process.dwProcessId;
    }
    static std::string Line(DWORD id) { return std::to_string(id) + "\n"; }

    TestFolder m_folder;
    std::wstring m_oldTemp;
    bool m_hadTemp = false;
    std::vector<PROCESS_INFORMATION> m_children;
};

const DWORD kSelf = ::GetCurrentProcessId();

TEST_F(RunMarkerTest, PathIsTempAndTheModuleBaseName)
{
    EXPECT_EQ(Marker(), GetRunMarkerPath());
    ::SetEnvironmentVariableW(L"TEMP", nullptr);
    EXPECT_EQ(L"\\core_tests$$$.run", GetRunMarkerPath()); // the root of the current drive
}

TEST_F(RunMarkerTest, FirstStartCreatesTheFileWithThisProcess)
{
    // Starts as the opposite of the expected result, so a call that leaves the flag alone fails.
    bool unclean = true;
    ASSERT_TRUE(UpdateRunMarker(true, &unclean));
    EXPECT_FALSE(unclean);
    EXPECT_EQ(Line(kSelf), ReadFileBytes(Marker()));
}

TEST_F(RunMarkerTest, AnEndedProcessIsPrunedAndCountsAsUnclean)
{
    const DWORD running = Child(true);
    const DWORD ended = Child(false);
    ASSERT_NE(0u, running);
    ASSERT_NE(0u, ended);
    // With ids 100 (running) and 200 (ended), "100\n200\n" loses the second line and gains this
    // process at the end.
    WriteMarker(Line(running) + Line(ended));
    bool unclean = false;
    ASSERT_TRUE(UpdateRunMarker(true, &unclean));
    EXPECT_TRUE(unclean);
    EXPECT_EQ(Line(running) + Line(kSelf), ReadFileBytes(Marker()));
}

TEST_F(RunMarkerTest, RemovingDropsOnlyTheFirstLineOfThisProcess)
{
    const DWORD running = Child(true);
    // With false the call removes an entry, and the flag tells whether this process had none. Of
    // running, self, running, self only the first self goes; the repeated lines of the running
    // child stay.
    WriteMarker(Line(running) + Line(kSelf) + Line(running) + Line(kSelf));
    bool missing = true;
    ASSERT_TRUE(UpdateRunMarker(false, &missing));
    EXPECT_FALSE(missing);
    EXPECT_EQ(Line(running) + Line(running) + Line(kSelf), ReadFileBytes(Marker()));

    // A missing entry is reported through the flag only: the call still succeeds and the other
    // line stays.
    WriteMarker(Line(running));
    ASSERT_TRUE(UpdateRunMarker(false, &missing));
    EXPECT_TRUE(missing);
    EXPECT_EQ(Line(running), ReadFileBytes(Marker()));
}

TEST_F(RunMarkerTest, ReadingStopsAtTheFirstDamagedLine)
{
    // The child must be alive, or its lines would be pruned and the test could not tell damage
    // from pruning.
    const DWORD running = Child(true);
    const std::string kept = Line(running);
    struct Case {
        const char* name;
        std::string damaged;
    } cases[] = {
        {"letters after the number", "123abc\n"},
        {"no number", "abc\n"},
        {"a line that fills the buffer", std::string(40, '7') + "\n"},
        {"blank line", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage sits between two good lines. Only the first survives, which shows that
        // reading ends there and does not skip to the next line. This process has no entry, so the
        // removal itself changes nothing.
        WriteMarker(kept + c.damaged + kept);
        ASSERT_TRUE(UpdateRunMarker(false, nullptr));
        EXPECT_EQ(kept, ReadFileBytes(Marker()));
    }
    // White space after a number is no damage.
    WriteMarker(std::to_string(running) + " \t\r\n" + kept);
    // The kept entry is written back in the plain form, so the blank, tab and carriage return
    // disappear.
    ASSERT_TRUE(UpdateRunMarker(false, nullptr));
    EXPECT_EQ(kept + kept, ReadFileBytes(Marker()));
}

TEST_F(RunMarkerTest, AFolderThatCannotHoldTheFileFailsTheRegistration)
{
    ::SetEnvironmentVariableW(L"TEMP", m_folder.File(L"missing\\folder").c_str());
    // The flag must be cleared even when the call fails.
    bool flag = true;
    EXPECT_FALSE(UpdateRunMarker(true, &flag));
    EXPECT_FALSE(flag);
}

// The process-wide record: registration, a sent crash report, the last step.
TEST_F(RunMarkerTest, RecordLifecycleAndTheCrashReportHook)
{
    // An ended child's entry makes the registration below report an unclean end; it is pruned at
    // the same time.
    WriteMarker(Line(Child(false)));
    bool unclean = false;
    RunMarkerRecord* record = RegisterRunMarker(&unclean);
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->registered);
    EXPECT_TRUE(unclean);
    EXPECT_EQ(Line(kSelf), ReadFileBytes(Marker()));

    // A sent report removes the entry early and stops later registrations.
    OnCrashReportDone(true);
    // Read through the pointer from the registration, so the hook must have changed that same
    // record.
    EXPECT_FALSE(record->registered);
    EXPECT_TRUE(IsRunMarkerRegistrationSkipped());
    EXPECT_EQ("", ReadFileBytes(Marker()));
    // The entry is already gone, so this call must leave the file as it is. The registration after
    // it is refused with null and writes nothing.
    UnregisterRunMarker();
    EXPECT_EQ("", ReadFileBytes(Marker()));
    EXPECT_EQ(nullptr, RegisterRunMarker());
    EXPECT_EQ("", ReadFileBytes(Marker()));

    EXPECT_TRUE(GetCrashDumpFolder().empty());
    EXPECT_EQ(L"2.0.120", GetCrashVersionString());
}

} // namespace

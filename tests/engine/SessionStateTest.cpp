/*
 * Checks the stored session state: its exact bencoded bytes, how forgiving the reading is, and how
 * the limits and the pause pass from one session through the file to the next. Encoding and
 * decoding are tested on plain values first, then saving and loading with real sessions. The cases
 * that save use the one path from SessionStatePath, so they start without a file, delete it at
 * their end and must not run at the same time.
 */
#include <gtest/gtest.h>

#include <libtorrent/session.hpp>

#include "core/AtomicFile.h"
#include "engine/SessionState.h"
#include "HermeticSession.h"

namespace {

TEST(SessionStateTest, UnlimitedRunningSessionHasItsGoldenBytes)
{
    EXPECT_EQ(EncodeSessionState(SessionStateValues()),
              "d19:download_rate_limiti-1e6:pausedi0e17:upload_rate_limiti-1ee");
    // The fields are given as download, upload, paused, while the bytes have their keys in the
    // sorted order bencoding asks for: download, paused, upload.
    EXPECT_EQ(EncodeSessionState({51200, 10240, true}),
              "d19:download_rate_limiti51200e6:pausedi1e17:upload_rate_limiti10240ee");
}

TEST(SessionStateTest, DecodeTable)
{
    const struct {
        const char* bytes;
        // Empty or unreadable bytes count as success and leave the defaults; a valid list in place
        // of a dictionary, or a value of the wrong type, does not.
        bool ok;
        SessionStateValues expected;
    } cases[] = {
        {"", true, {-1, -1, false}},
        {"garbage", true, {-1, -1, false}},
        {"de", true, {-1, -1, false}},
        {"d6:pausedi1ee", true, {-1, -1, true}},
        {"d19:download_rate_limiti51200ee", true, {51200, -1, false}},
        {"d19:download_rate_limiti0e17:upload_rate_limiti-1ee", true, {-1, -1, false}},
        {"li1ee", false, {-1, -1, false}},
        // Read in order: the download limit stays, the rest of the load ends.
        {"d19:download_rate_limiti500e6:pausedi1e17:upload_rate_limit1:xe", false, {500, -1, false}},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a key that is missing shows the default and not the last
        // case's value.
        SessionStateValues values;
        EXPECT_EQ(DecodeSessionState(c.bytes, values), c.ok) << c.bytes;
        // The values are compared after a failure too, since what was read before the bad entry
        // stays.
        EXPECT_EQ(values.downloadRateLimit, c.expected.downloadRateLimit) << c.bytes;
        EXPECT_EQ(values.uploadRateLimit, c.expected.uploadRateLimit) << c.bytes;
        EXPECT_EQ(values.paused, c.expected.paused) << c.bytes;
    }
}

TEST(SessionStateTest, LimitsAndPauseSurviveARestart)
{
    ::DeleteFileW(SessionStatePath().c_str());
    {
        // This session ends with the block, so the second one can have its limits only from the
        // file.
        auto session = MakeHermeticSession();
        EXPECT_EQ(EncodeSessionState(ReadSessionValues(*session)), EncodeSessionState(SessionStateValues()));
        ApplySessionValues(*session, {51200, 0, true});
        const SessionStateValues values = ReadSessionValues(*session);
        EXPECT_EQ(values.downloadRateLimit, 51200);
        EXPECT_EQ(values.uploadRateLimit, -1); // libtorrent's 0 is "unlimited", kept as -1
        EXPECT_TRUE(values.paused);
        ASSERT_EQ(SaveSessionState(*session), S_OK);
    }
    auto session = MakeHermeticSession();
    LoadSessionState(*session);
    const SessionStateValues values = ReadSessionValues(*session);
    EXPECT_EQ(values.downloadRateLimit, 51200);
    EXPECT_EQ(values.uploadRateLimit, -1);
    EXPECT_TRUE(values.paused);
    ::DeleteFileW(SessionStatePath().c_str());
}

// Our own last write is remembered; a file written by another (here dated
// back, a step further each time, so no clock tick can hide it) is read again.
TEST(SessionStateTest, OnlyAFileThatDiffersFromTheSessionIsWritten)
{
    // One session and one file serve all the steps, so their order matters: each starts from what
    // the last one left.
    auto session = MakeHermeticSession();
    const std::wstring path = SessionStatePath();
    const std::string unlimited = EncodeSessionState(SessionStateValues());
    const char limited[] = "d19:download_rate_limiti51200e6:pausedi0e17:upload_rate_limiti-1ee";
    // Each step changes the file or the session first, then saves.
    const struct {
        const char* name;
        const char* fileBefore; // null: leave the file as it is; "": delete it
        int downloadLimit;      // 0: leave the session as it is
        // S_OK when the file was written, S_FALSE when it already held the session's state and was
        // left alone.
        HRESULT result;
        const char* fileAfter; // null: the unlimited state
    } steps[] = {
        {"no file", "", 0, S_OK, nullptr},
        {"the same state", nullptr, 0, S_FALSE, nullptr},
        {"a damaged file", "garbage", 0, S_OK, nullptr},
        {"a limit set", nullptr, 51200, S_OK, limited},
        {"the same state written by another", limited, 0, S_FALSE, limited},
        {"another state of the same size", "d19:download_rate_limiti51201e6:pausedi0e17:upload_rate_limiti-1ee", 0,
         S_OK, limited},
        {"the file deleted", "", 0, S_OK, limited},
    };
    // Grows with each file the test writes: the damaged one is dated one hour back, the next two
    // hours, the last three.
    int64_t hoursBack = 0;
    for (const auto& step : steps) {
        if (step.fileBefore && !*step.fileBefore) {
            ::DeleteFileW(path.c_str());
        } else if (step.fileBefore) {
            ASSERT_EQ(WriteFileAtomically(path, step.fileBefore), S_OK);
            FILETIME written;
            ::GetSystemTimeAsFileTime(&written);
            ULARGE_INTEGER value{{written.dwLowDateTime, written.dwHighDateTime}};
            // File times count steps of 100 nanoseconds, 10000000 to a second, so this takes off
            // whole hours.
            value.QuadPart -= ++hoursBack * 3600 * 10000000ull;
            written = FILETIME{value.LowPart, value.HighPart};
            // The right to write attributes is enough to set the time. The file is opened
            // unshared, so the handle has to be closed before the save below.
            HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << step.name;
            EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &written)) << step.name;
            ::CloseHandle(file);
        }
        // Only the download limit changes: the upload limit of 0 reads back as -1, which gives the
        // bytes in `limited`.
        if (step.downloadLimit)
            ApplySessionValues(*session, {step.downloadLimit, 0, false});
        EXPECT_EQ(SaveSessionState(*session), step.result) << step.name;
        std::string content;
        // Read after the skipped saves too, to show that the file left alone really holds the
        // expected state.
        EXPECT_EQ(ReadWholeFile(path, content), S_OK) << step.name;
        EXPECT_EQ(content, step.fileAfter ? std::string(step.fileAfter) : unlimited) << step.name;
    }
    ::DeleteFileW(path.c_str());
}

} // namespace

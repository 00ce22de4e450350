// Following the text log as it grows: only complete lines, each once, in the
// log's own code page; a file begun anew is read from its start.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <windows.h>

#include "core/Log.h"
#include "core/LogTail.h"
#include "platform/StringConv.h"
#include "TestFiles.h"

namespace {

void Append(const std::wstring& path, const std::string& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"ab");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

TEST(LogTailTest, TheCutIsBeforeTheLastLineBreakRunThatFollowsText)
{
    struct Case {
        const char* bytes;
        size_t cut;
    };
    const Case cases[] = {
        {"", 0},
        {"thr", 0},                  // a line still being written
        {"\r\n\r\n", 0},             // breaks at the very start do not count
        {"one\r\ntwo\r\nthr", 8},    // up to the break that ends "two"
        {"one\r\n", 3},
        {"\r\nthree\r\n\r\n", 7},    // a block that begins with the previous line's end
        {"a\nb\r\rc", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindLogLineCut(c.bytes), c.cut) << '"' << c.bytes << '"';
}

TEST(LogTailTest, CompleteLinesOnlyEachOnceAndANewFileFromItsStart)
{
    TestFolder folder;
    const std::wstring path = folder.File(L"CRV.log");
    CLogTail tail(path);
    EXPECT_EQ(tail.Poll(), L"") << "no file yet: tried again later";

    Append(path, "one\r\ntwo\r\nthr");
    EXPECT_EQ(tail.Poll(), L"one\r\ntwo");
    EXPECT_EQ(tail.Poll(), L"") << "the unfinished line waits";
    Append(path, "ee\r\n");
    EXPECT_EQ(tail.Poll(), L"\r\nthree");

    // A line longer than one read waits for its end across reads.
    const std::string longLine(CLogTail::kReadBytes + 100, 'x');
    Append(path, "\r\n" + longLine.substr(0, 5000));
    EXPECT_EQ(tail.Poll(), L"");
    Append(path, longLine.substr(5000) + "\r\n");
    std::wstring got;
    for (int i = 0; i < 4; ++i)
        got += tail.Poll();
    EXPECT_EQ(got, L"\r\n\r\n" + std::wstring(longLine.begin(), longLine.end()));
    EXPECT_FALSE(tail.TakeRestarted());

    // Deleted and begun anew (shorter than what was read): read from the start.
    ASSERT_TRUE(::DeleteFileW(path.c_str()));
    Append(path, "[0] new run\r\n[1] next\r\n");
    EXPECT_EQ(tail.Poll(), L"[0] new run\r\n[1] next");
    EXPECT_TRUE(tail.TakeRestarted());
}

TEST(LogTailTest, TheLogIsReadInTheCodePageItIsWrittenIn)
{
    TestFolder folder;
    const std::wstring path = folder.File(L"CRV.log");
    // Characters whose bytes differ between the OEM and the ANSI code page.
    const std::wstring text = L"[0] Sch\u00f6n \u00e9t\u00e9";
    std::string oem;
    ASSERT_TRUE(platform::WideToMultiByte(CP_OEMCP, text, oem));
    std::wstring roundTrip;
    ASSERT_TRUE(platform::MultiByteToWide(CP_OEMCP, oem, roundTrip));
    AppendLogLine(path, text + L"\n"); // as the log writes its lines
    CLogTail tail(path);
    EXPECT_EQ(tail.Poll(), roundTrip);
    if (::GetOEMCP() != ::GetACP()) {
        std::wstring asAnsi;
        platform::MultiByteToWide(CP_ACP, oem, asAnsi);
        EXPECT_NE(asAnsi, roundTrip) << "the case tells the code pages apart";
    }
}

} // namespace

// The boundary chosen in pass one, and the body length pass one measures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "CrashTestSupport.h"
#include "crash/BoundaryBuilder.h"
#include "crash/HTTPUpload.h"

using halyard::crash::BoundaryBuilder;
using halyard::crash::THTTPUpload;

namespace {

std::string Lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(BoundaryBuilderTest, StartsAsTwoDashesAndSixCharacters)
{
    const std::string boundary = BoundaryBuilder().Boundary();
    ASSERT_EQ(8u, boundary.size());
    EXPECT_EQ("--", boundary.substr(0, 2));
    for (char c : boundary.substr(2))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << c;
}

TEST(BoundaryBuilderTest, AnOccurrenceGrowsTheBoundaryUntilItIsGone)
{
    // Each case hides the starting boundary in the data in a different way. The split cases need
    // the builder to remember a partial match from one Scan to the next, and the upper case one
    // needs matching that ignores case.
    struct Case {
        const char* name;
        std::vector<std::string> writes;
    } cases[] = {
        {"upper case in one write", {"head --ABC123 tail"}},
        {"split across two writes", {"head --ab", "c123 tail"}},
        {"split across three writes", {"--", "a", "bc123"}},
        {"at the very end", {"xx--abc123"}},
        {"followed by its likely growth", {"--abc123--abc1230--abc1231--abc123a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoundaryBuilder builder("--abc123");
        std::string body;
        for (const auto& write : c.writes) {
            builder.Scan(write.data(), write.size());
            body += write;
        }
        // Read only after the last write, because any later Scan could still make the boundary
        // grow.
        const std::string boundary = builder.Boundary();
        EXPECT_GT(boundary.size(), 8u);
        // Growth appends to the starting text and never replaces it, so the first 8 characters
        // stay.
        EXPECT_EQ("--abc123", boundary.substr(0, 8));
        // The body is lowered first, so an occurrence that differs only in case counts as a clash
        // too.
        EXPECT_EQ(std::string::npos, Lower(body).find(boundary)) << boundary;
    }
    BoundaryBuilder untouched("--abc123");
    // Near misses only: the first run lacks the final 3 and the second breaks off after the 1, so
    // nothing grows.
    untouched.Scan("--abc12 --abc1 3", 16);
    EXPECT_EQ("--abc123", untouched.Boundary());
}

// Pass one's length is the length of the body pass two writes.
TEST(BoundaryBuilderTest, MeasuredLengthIsTheBodyLength)
{
    THTTPUpload upload(nullptr);
    ASSERT_EQ(THTTPUpload::kCollecting, upload.GetState());
    CrashTestFolder folder;
    const std::string fileBytes(5000, 'z');
    const std::wstring file = folder.Write(L"f.bin", fileBytes);
    upload.AddField(L"email", L"me@example.org");
    // The quote and the backslash must come out escaped in the part header, and the sharp s in the
    // value becomes the two UTF-8 bytes C3 9F.
    upload.AddField(L"na\"me\\", L"Stra\u00dfe");
    upload.AddFile(L"dump", file.c_str());
    upload.AddFile(L"log", folder.File(L"missing.log").c_str()); // left out
    upload.AddField(L"submit", L"submit");
    ASSERT_TRUE(upload.Finish());
    EXPECT_EQ(THTTPUpload::kMeasured, upload.GetState());

    const std::string b = upload.Boundary();
    // The literal is split before the e of the street name because a hex escape takes every hex
    // digit that follows, so \x9fe would be read as one value.
    const std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\nme@example.org\r\n" +
                             "--" + b + "\r\nContent-Disposition: form-data; name=\"na\\\"me\\\\\"\r\n\r\nStra\xc3\x9f" "e\r\n" +
                             "--" + b + "\r\nContent-Disposition: form-data; name=\"dump\"; filename=\"f.bin\"\r\n" +
                             "Content-Type: application/octet-stream\r\n\r\n" + fileBytes + "\r\n" +
                             "--" + b + "\r\nContent-Disposition: form-data; name=\"submit\"\r\n\r\nsubmit\r\n" +
                             "--" + b + "--\r\n";
    // Only the length is compared. The missing log adds no part and does not make Finish fail.
    EXPECT_EQ(body.size(), upload.ContentLength());
}

TEST(BoundaryBuilderTest, StopDuringPassOneMakesNoConnection)
{
    RecordingSink sink;
    sink.cancelInState = THTTPUpload::kCollecting;
    {
        // The inner scope destroys the upload before the sink's list is compared, so a state
        // reported during destruction would show up there as well.
        THTTPUpload upload(&sink);
        upload.AddField(L"email", L"x");
        EXPECT_EQ(THTTPUpload::kFailed, upload.GetState());
        upload.AddField(L"submit", L"submit");
        EXPECT_FALSE(upload.Finish());
        EXPECT_FALSE(upload.Connect(L"http://127.0.0.1:1/register_dump.php"));
    }
    // The whole list must match, so the AddField, Finish and Connect calls made after the failure
    // may not report further states.
    EXPECT_EQ((std::vector<int>{1, 6, 7}), sink.states);
}

} // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/TrackerUrls.h"
#include "PatternAgreement.h"

namespace {

// The pattern IsTrackerUrl must agree with; the test alone runs it, on short inputs.
const wchar_t kPattern[] =
    LR"re(^http(s?)\:\/\/[0-9a-zA-Z]([-.\w]*[0-9a-zA-Z])*(:[0-9]*)*(\/?)([a-zA-Z0-9\-\.\?\,\'\/\\\+&%\$#_]*)?$)re";

const boost::wregex& Pattern()
{
    static const boost::wregex pattern(kPattern);
    return pattern;
}

TEST(TrackerUrlsTest, SplitTrackersCutsAtCrLfOnly)
{
    const struct {
        std::wstring text;
        std::vector<std::wstring> urls;
    } cases[] = {
        {L"", {}},
        {L"\r\n \t\r\n", {}},
        {L" \thttp://a.example:6969/announce \t\r\n\thttps://b.example/x  ",
         {L"http://a.example:6969/announce", L"https://b.example/x"}},
        {L"http://a/1\nhttp://a/2", {L"http://a/1\nhttp://a/2"}},   // a lone LF does not cut
        {L"http://a/1\rhttp://a/2", {L"http://a/1\rhttp://a/2"}},   // nor a lone CR
        {L"http://a/1 http://a/2", {L"http://a/1 http://a/2"}},     // two on a line stay one
        {L"\r\n\r\nhttp://a/1\r\n\r\n", {L"http://a/1"}},
        {L"http://a/1\r\n\nhttp://a/2\r", {L"http://a/1", L"http://a/2"}}, // trimmed of CR and LF
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTrackers(c.text), c.urls) << testing::PrintToString(c.text);
}

TEST(TrackerUrlsTest, TableOfVerdicts)
{
    const struct {
        std::wstring url;
        bool valid;
    } cases[] = {
        {L"http://tracker.example.org:6969/announce", true},
        {L"https://tracker.example.org/announce", true},
        {L"udp://tracker.example.org:6969/announce", false},
        {L"ftp://tracker.example.org/announce", false},
        {L"HTTP://tracker.example.org/announce", false},
        {L"http://tracker.example.org/announce?passkey=abc", false}, // "="
        {L"http://tracker.example.org/~user/announce", false},
        {L"http://tracker.example.org/a:b", false},
        {L"http://tracker.example.org/a b", false},
        {L"http://a", true},
        {L"http://a:", true},
        {L"http://a:1:2:/x", true},
        {L"http://a:1x:2", false},
        {L"http://a:80/x?y&z,w'v\\u+t%s$r#q_p-o.n", true},
        {L"http://a/x;y", false},
        {L"http://-a", false},
        {L"http://a-", true},         // the "-" is read as the path
        {L"http://a-:80", false},     // ... but not before a port
        {L"http://a_b.c", true},
        {L"http://a\x00e9z", true},   // a word character inside the host
        {L"http://a\x00e9", false},   // ... but the host ends in A
        {L"http://a\x00e9z/x", true},
        {L"http://a/\x00e9", false},
        {L"http://", false},
        {L"http:/a", false},
        {L"", false},
        {L" http://a", false},
        {L"http://a\n", false},
    };
    for (const auto& c : cases)
        ExpectVerdict(Pattern(), IsTrackerUrl, c.url, c.valid);
}

TEST(TrackerUrlsTest, AreTrackersValidChecksEveryUrl)
{
    EXPECT_TRUE(AreTrackersValid({}));
    EXPECT_TRUE(AreTrackersValid({L"http://a/1", L"https://b/2"}));
    EXPECT_FALSE(AreTrackersValid({L"http://a/1", L"udp://b:80"}));
    EXPECT_FALSE(AreTrackersValid({L"http://a/?x=1", L"http://b/"}));
}

// Every short tail over the characters that play a part in the pattern,
// behind heads that lead into each of its branches, and random inputs.
TEST(TrackerUrlsTest, ShortAndRandomInputsAgreeWithThePattern)
{
    std::vector<std::wstring> inputs = ShortTails(
        {L"http://", L"https://a", L"http://a.b", L"http://a:", L"http://a:12"}, L"a9-._:/?=\x00e9 ", 4);
    const std::vector<std::wstring> random =
        RandomInputs({L"", L"http", L"http://", L"https://", L"ftp://", L"http://a", L"https://0"},
                     L"aZ09-._:/\\?=&;%$#,'+~@ \x00e9\x0436\t", 20000);
    inputs.insert(inputs.end(), random.begin(), random.end());
    ExpectAgreesWithPattern(Pattern(), IsTrackerUrl, inputs);
}

// A host-like text that sends the pattern into exponential backtracking is
// decided at once, whatever its length.
TEST(TrackerUrlsTest, HostLikeTextsNeverBacktrack)
{
    EXPECT_FALSE(IsTrackerUrl(L"http://aaaaaaaaaaaaaaaaaaaaaaaa-"+ std::wstring(L"=")));
    EXPECT_TRUE(IsTrackerUrl(L"http://" + std::wstring(1000000, L'a')));
    EXPECT_FALSE(IsTrackerUrl(L"http://" + std::wstring(1000000, L'a') + L"\x00e9"));
    EXPECT_FALSE(IsTrackerUrl(L"http://" + std::wstring(1000000, L'-')));
}

} // namespace

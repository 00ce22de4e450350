#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/TrackerUrls.h"

namespace {

// The pattern IsTrackerUrl must agree with; the test alone runs it, on short inputs.
const wchar_t kPattern[] =
    LR"re(^http(s?)\:\/\/[0-9a-zA-Z]([-.\w]*[0-9a-zA-Z])*(:[0-9]*)*(\/?)([a-zA-Z0-9\-\.\?\,\'\/\\\+&%\$#_]*)?$)re";

bool PatternVerdict(const std::wstring& text, bool& known)
{
    static const boost::wregex pattern(kPattern);
    try {
        known = true;
        return boost::regex_match(text, pattern);
    } catch (const std::runtime_error&) {
        known = false; // the library gave up (complexity)
        return false;
    }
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
    for (const auto& c : cases) {
        EXPECT_EQ(IsTrackerUrl(c.url), c.valid) << testing::PrintToString(c.url);
        bool known = false;
        const bool pattern = PatternVerdict(c.url, known);
        if (known) {
            EXPECT_EQ(pattern, c.valid) << "the table disagrees with the pattern: " << testing::PrintToString(c.url);
        }
    }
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
    std::vector<std::wstring> inputs;
    const std::wstring alphabet = L"a9-._:/?=\x00e9 ";
    std::function<void(const std::wstring&, int)> extend = [&](const std::wstring& text, int more) {
        inputs.push_back(text);
        if (more > 0)
            for (wchar_t c : alphabet)
                extend(text + c, more - 1);
    };
    for (const std::wstring head : {L"http://", L"https://a", L"http://a.b", L"http://a:", L"http://a:12"})
        extend(head, 4);
    std::mt19937 random(20261215);
    const std::wstring wide = L"aZ09-._:/\\?=&;%$#,'+~@ \x00e9\x0436\t";
    const std::wstring heads[] = {L"", L"http", L"http://", L"https://", L"ftp://", L"http://a", L"https://0"};
    for (int i = 0; i < 20000; ++i) {
        std::wstring text = heads[random() % std::size(heads)];
        const int length = static_cast<int>(random() % 16);
        for (int k = 0; k < length; ++k)
            text += random() % 3 == 0 ? wide[random() % wide.size()] : L"a0-./:"[random() % 6];
        inputs.push_back(text);
    }
    int decided = 0, accepted = 0;
    for (const auto& text : inputs) {
        bool known = false;
        const bool expected = PatternVerdict(text, known);
        if (!known)
            continue;
        ++decided;
        accepted += expected;
        EXPECT_EQ(IsTrackerUrl(text), expected) << testing::PrintToString(text);
    }
    // Nearly every input compared, and both verdicts well represented.
    EXPECT_GE(decided, static_cast<int>(inputs.size() * 9 / 10));
    EXPECT_GE(accepted, decided / 20);
    EXPECT_GE(decided - accepted, decided / 20);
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

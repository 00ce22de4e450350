/*
 * Checks the address rule IsUrl against a boost regular expression, then the clipboard reader
 * GetClipboardUrl against the real Windows clipboard. A table, exhaustive short tails and random
 * strings go through both the pattern and IsUrl, while long input goes to IsUrl alone. The
 * clipboard tests first fill the clipboard from a hidden window and close it, since the reader has
 * to open it itself. One of them lets a second thread keep it open, with two events setting the
 * order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "engine/WebAddress.h"
#include "PatternAgreement.h"

namespace {

// The pattern IsUrl must agree with; the test alone runs it, on short inputs.
const wchar_t kPattern[] =
    LR"re(^(ht|f)tp(s?)\:\/\/[0-9a-zA-Z]([-.\w]*[0-9a-zA-Z])*(:(0-9)*)*(\/?)([a-zA-Z0-9\-\.\?\,\'\/\\\+&amp;%\$#_]*)?$)re";

// Compiled on the first call and shared by the tests after that, as thousands of matches run
// against the same expression.
const boost::wregex& Pattern()
{
    static const boost::wregex pattern(kPattern);
    return pattern;
}

TEST(WebAddressTest, PatternIsTheOneIsUrlMustMatch)
{
    EXPECT_EQ(std::wcslen(kPattern), 108u);
}

TEST(WebAddressTest, TableOfVerdicts)
{
    const struct {
        std::wstring text;
        bool url;
    } cases[] = {
        {L"http://www.example.org/files/linux.iso.torrent", true},
        {L"HTTP://www.example.org/files/linux.iso.torrent", false},
        {L"Http://www.example.org/a", false},
        {L"https://www.example.org/a", true},
        {L"ftps://a", true},
        {L"ftp://a", true},
        {L"ftp://-a", false},
        {L"ftp://", false},
        {L"gopher://a", false},
        {L"http:/a", false},
        {L"http://www.example.org:8080/files/linux.iso.torrent", true},
        {L"http://a:", true},
        {L"http://a::", true},
        {L"http://a:0-9:0-9/x", true},
        {L"http://a:80:90", false},
        {L"http://a/b:c", false},
        {L"http://a/download.php?name=linux", false},
        {L"http://a/my%20file.torrent", true},
        {L"http://a/x?y&z;w,v'u\\t+s$r#q_p-o.n", true},
        {L"http://a/~user", false},
        {L"http://user@a/", false},
        {L"http://a/b c", false},
        {L"http://a/(b)", false},
        {L"http://a/!*", false},
        {L"http://a-", true},                   // the "-" is read as the path
        {L"http://a-/b", true},
        {L"http://a_b.c", true},
        {L"http://a.b-c.d", true},
        {L"http://a\x00e9z", true},             // a word character inside the host
        {L"http://a\x00e9", false},             // ... but the host must end in A
        {L"http://a\x00e9-.z/x", true},
        {L"http://a\x00e9/z", false},
        {L"http://a/\x00e9z", false},
        {L"http://a\x00e9z:1", true},
        {L"http://a\x00e9z:0-9/p", true},
        {L"http://a\x00e9z?q", true},
        {L"http://a?\x00e9z", false},
        {L"http://a\x0436z", true},
        {L"http://www.example.org/a\n", false},
        {std::wstring(L"http://a\0b", 10), false},
        {L"", false},
        {L" http://a", false},
    };
    for (const auto& c : cases)
        ExpectVerdict(Pattern(), IsUrl, c.text, c.url);
}

// Every short tail over characters that play a part in the pattern, behind
// the schemes and hosts that lead into each of its branches.
TEST(WebAddressTest, AllShortTailsAgreeWithThePattern)
{
    // The alphabet has 11 characters, so each added place multiplies the tails by 11; four places
    // already give 14,641 for one prefix.
    ExpectAgreesWithPattern(Pattern(), IsUrl,
                            ShortTails({L"http://", L"ftps://a", L"https://a.b", L"ftp://a:", L"http://a:0-9"},
                                       L"a9-._:/?=\x00e9 ", 4));
}

TEST(WebAddressTest, RandomInputsAgreeWithThePattern)
{
    ExpectAgreesWithPattern(Pattern(), IsUrl,
                            RandomInputs({L"", L"h", L"http", L"http:/", L"http://", L"https://", L"ftp://",
                                          L"ftps://", L"htp://", L"http://a", L"ftp://0"},
                                         L"aZ09-._:/\\?=&;%$#,'+~@ \x00e9\x0436\x00aa\x2028\x00a0\t", 20000));
}

TEST(WebAddressTest, LongAndHardAddressesNeverThrow)
{
    // The pattern gives up on this one (complexity), IsUrl decides it.
    EXPECT_FALSE(IsUrl(L"http://torrents.example.org/download.php?id=12345"));

    const std::wstring head = L"http://a.example.org/";
    // The head is 21 characters, so the filler brings the address to exactly kMaxUrlLength: that
    // length still passes and one character more does not.
    const std::wstring atLimit = head + std::wstring(kMaxUrlLength - head.size(), L'x');
    EXPECT_TRUE(IsUrl(atLimit));
    EXPECT_FALSE(IsUrl(atLimit + L"x"));
    EXPECT_FALSE(IsUrl(head + std::wstring(1000000, L'x')));
    // Long runs through each branch of the host and port part.
    const std::wstring host = L"http://a" + std::wstring(2000, L'-') + L"a";
    EXPECT_TRUE(IsUrl(host));
    EXPECT_FALSE(IsUrl(host + L"\x00e9"));
    std::wstring ports = L"http://a";
    while (ports.size() + 4 <= kMaxUrlLength)
        ports += L":0-9";
    EXPECT_TRUE(IsUrl(ports));
    // Swapping the last "9" for ":" keeps the length, so the limit is not the reason for the
    // refusal: "0-" can then only be path, and a path cannot hold ":".
    EXPECT_FALSE(IsUrl(ports.substr(0, ports.size() - 1) + L":"));
}

// Wine's own clipboard thread may hold the clipboard a moment after a format
// change: the tests' own opens wait for it.
bool OpenClipboardWaiting(HWND window)
{
    for (int i = 0; i < 50; ++i) {
        if (OpenClipboard(window))
            return true;
        Sleep(20);
    }
    return false;
}

// A hidden window that owns what the test puts on the clipboard.
class ClipboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        window_ = CreateWindowExW(0, L"STATIC", L"clipboard test", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        // Without an owner window EmptyClipboard would leave the clipboard unowned and
        // SetClipboardData would fail.
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override { DestroyWindow(window_); }

    struct Format {
        UINT id;
        std::string bytes; // with its terminating NUL
    };

    // Replaces the whole clipboard content. EmptyClipboard has to come after the open and before
    // the data, as it makes window_ the owner; an empty list just leaves the clipboard empty.
    void Put(const std::vector<Format>& formats)
    {
        ASSERT_TRUE(OpenClipboardWaiting(window_));
        EmptyClipboard();
        for (const auto& f : formats) {
            if (f.id == CF_BITMAP) {
                SetClipboardData(CF_BITMAP, CreateBitmap(4, 4, 1, 32, nullptr));
                continue;
            }
            // The clipboard wants movable memory, unlocked when handed over. Once SetClipboardData
            // succeeds the system owns the block, so it is not freed here.
            HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, f.bytes.size());
            std::memcpy(GlobalLock(memory), f.bytes.data(), f.bytes.size());
            GlobalUnlock(memory);
            EXPECT_NE(SetClipboardData(f.id, memory), nullptr);
        }
        CloseClipboard();
    }

    static Format Unicode(const std::wstring& text)
    {
        return {CF_UNICODETEXT, std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2)};
    }
    static Format Ansi(const std::string& text) { return {CF_TEXT, std::string(text.c_str(), text.size() + 1)}; }

    HWND window_ = nullptr;
};

TEST_F(ClipboardTest, GivesTheTrimmedAddressOrNothing)
{
    const std::wstring url = L"http://www.example.org/files/linux.iso.torrent";
    // Windows derives CF_TEXT from CF_UNICODETEXT on request, so a row that needs the two to
    // differ puts both on the clipboard.
    const struct {
        const char* name;
        std::vector<Format> formats;
        std::wstring expected;
    } cases[] = {
        {"unicode, blanks around", {Unicode(L"  " + url + L"\r\n")}, url},
        {"tab and spaces only", {Unicode(L" \t \r\n")}, L""},
        {"not an address", {Unicode(L"just some words")}, L""},
        {"unicode not, ansi is", {Unicode(L"just some words"), Ansi("\tftp://a/b.torrent ")}, L"ftp://a/b.torrent"},
        {"both addresses: unicode wins", {Unicode(url), Ansi("ftp://a/b.torrent")}, url},
        {"query with =", {Unicode(L"http://a/get.php?id=1")}, L""},
        {"picture only", {{CF_BITMAP, ""}}, L""},
        {"empty", {}, L""},
    };
    for (const auto& c : cases) {
        Put(c.formats);
        EXPECT_EQ(GetClipboardUrl(window_), c.expected) << c.name;
        // Closed again on every way out: this window can open it now.
        ASSERT_TRUE(OpenClipboardWaiting(window_)) << c.name;
        CloseClipboard();
    }
}

TEST_F(ClipboardTest, HeldOpenElsewhereGivesNothing)
{
    Put({Unicode(L"http://a/b.torrent")});
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool held = false;
    std::thread holder([&] {
        // The window is made, used and destroyed on this thread because only the creating thread
        // can destroy it. It never empties the clipboard, so the address put there before
        // survives.
        HWND other = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        held = OpenClipboardWaiting(other);
        // held is written before this event and read after the wait for it, which makes the plain
        // bool enough.
        SetEvent(opened);
        WaitForSingleObject(release, 10000);
        if (held)
            CloseClipboard();
        DestroyWindow(other);
    });
    ASSERT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(held) << "the other window never got the clipboard";
    EXPECT_EQ(GetClipboardUrl(window_), L"");
    SetEvent(release);
    holder.join();
    std::wstring after;
    // The holder has closed it by now, but another clipboard user may still be in the way, so an
    // empty answer is tried again for about a second.
    for (int i = 0; i < 50 && (after = GetClipboardUrl(window_)).empty(); ++i)
        Sleep(20);
    EXPECT_EQ(after, L"http://a/b.torrent");
    CloseHandle(opened);
    CloseHandle(release);
}

} // namespace

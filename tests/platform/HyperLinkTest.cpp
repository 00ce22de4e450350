/*
 * Checks the link control's text and target rules through its static functions, so no window is
 * created.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/HyperLink.h"
#include "platform/StringConv.h"

namespace {

// Tags match in either case, and only an opening tag with a closing tag after it marks a link.
// Otherwise the whole label is the link and the tags stay as text.
TEST(HyperLinkTest, SplitLabelTable)
{
    struct Case {
        const wchar_t* label;
        const wchar_t* before;
        const wchar_t* link;
        const wchar_t* after;
    };
    const Case cases[] = {
        {L"whole label", L"", L"whole label", L""},
        {L"View <A>more</A> info", L"View ", L"more", L" info"},
        {L"<a>lower</a>", L"", L"lower", L""},
        {L"open <A>only", L"", L"open <A>only", L""},
        {L"</A> before <A>x</A>", L"</A> before ", L"x", L""},
        {L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.label));
        std::wstring before, link, after;
        platform::CHyperLink::SplitLabel(c.label, before, link, after);
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(link, c.link);
        EXPECT_EQ(after, c.after);
    }
}

// A doubled ampersand becomes one, a single one before a character is dropped, and one at the very
// end stays.
TEST(HyperLinkTest, MnemonicPrefixesAreNotDrawn)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"&Home page: ", L"Home page: "}, {L"Tom && Jerry", L"Tom & Jerry"}, {L"no prefix", L"no prefix"},
        {L"trailing &", L"trailing &"}, {L"", L""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(platform::CHyperLink::WithoutPrefixes(text), shown) << platform::WideToUtf8(text);
}

// Only http and https pass, in any case, and the scheme needs both slashes, so "http:/" fails.
TEST(HyperLinkTest, OnlyWebTargetsAreOpened)
{
    struct Case {
        const wchar_t* target;
        bool web;
    };
    const Case cases[] = {
        {L"https://example.invalid/notes", true}, {L"HTTP://example.invalid", true},
        {L"C:\\Windows\\system32\\calc.exe", false}, {L"file:///C:/x.exe", false},
        {L"cmd.exe /c del", false}, {L"", false}, {L"http:/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::CHyperLink::IsWebTarget(c.target), c.web) << platform::WideToUtf8(c.target);
    platform::CHyperLink link;
    // Setting such a target is allowed; Navigate is where it is refused.
    link.SetHyperLink(L"C:\\Windows\\system32\\calc.exe");
    EXPECT_FALSE(link.Navigate());
}

} // namespace

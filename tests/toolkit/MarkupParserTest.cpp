/*
 * Feeds markup strings to the parser and compares the resulting runs, written out as text, with
 * the expected ones. Describe turns runs into a compact string, so one table can cover both
 * accepted tags and malformed ones that stay visible as text. Separate tests cover the bold
 * weight, which the table can't show at its base weight of 400, and the escaping that keeps
 * outside text from forming tags.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "toolkit/MarkupParser.h"

namespace {

// Differs from the colours the table expects for styles 10 and 11 and for links, so a run that
// inherits the base colour can be told apart.
constexpr COLORREF kBase = 0x123456;

LOGFONTW BaseFont(LONG weight = 400)
{
    LOGFONTW font{};
    font.lfHeight = -11;
    font.lfWeight = weight;
    return font;
}

// "text" then the style as {colour link weight flags}; flags u and i.
std::string Describe(const std::vector<MarkupRun>& runs)
{
    std::ostringstream out;
    for (const MarkupRun& run : runs) {
        out << '"';
        for (wchar_t c : run.text)
            out << static_cast<char>(c < 128 ? c : '?');
        // Colours are printed in hex as COLORREF values, blue byte first: cc0022 is red 22, green
        // 00, blue cc. The switch back to decimal keeps link ids and weights readable.
        out << "\"{" << std::hex << run.style.colour << std::dec;
        if (run.style.linkId)
            out << " #" << run.style.linkId;
        // Default values are left out, so a plain run shows its colour alone. A bold run on a base
        // of 400 looks plain too, since its weight stays 400.
        if (run.style.font.lfWeight != 400)
            out << " w" << run.style.font.lfWeight;
        if (run.style.font.lfUnderline)
            out << " u";
        if (run.style.font.lfItalic)
            out << " i";
        out << "} ";
    }
    return out.str();
}

struct Case {
    const wchar_t* markup;
    const char* runs;
};

class MarkupParserTest : public ::testing::TestWithParam<Case> {};

TEST_P(MarkupParserTest, Runs)
{
    EXPECT_EQ(Describe(MarkupParser::Parse(GetParam().markup, kBase, BaseFont())), GetParam().runs);
}

// An accepted tag ends the current run even if that run is empty, so n accepted tags give n + 1
// runs: the two in "<a id=7>one</a> two" give "", "one" and " two". A rejected tag adds no run and
// its characters join the text around it. Names and attributes may be shortened, as in "<sp i=5>",
// but case matters, an id can't start with 0 unless it is 0, and a second id is accepted only
// after an id of 0. Up to three tags can be open, and a tag left open at the end is fine.
INSTANTIATE_TEST_SUITE_P(
    Markup, MarkupParserTest,
    ::testing::Values(
        Case{L"plain", "\"plain\"{123456} "},
        Case{L"", "\"\"{123456} "},
        // Five runs, the last one empty; the numbers in black.
        Case{L"Peers: <span style=10>3</span>  (<span style=10>12</span>)",
             "\"Peers: \"{123456} \"3\"{0} \"  (\"{123456} \"12\"{0} \")\"{123456} "},
        Case{L"<span style=11>grey</span>", "\"\"{123456} \"grey\"{999999} \"\"{123456} "},
        Case{L"<a id=7>one</a> two", "\"\"{123456} \"one\"{cc0022 #7 u} \" two\"{123456} "},
        Case{L"<b>x</b><i>y</i><u>z</u>", "\"\"{123456} \"x\"{123456} \"\"{123456} \"y\"{123456 i} \"\"{123456} "
                                          "\"z\"{123456 u} \"\"{123456} "},
        Case{L"<u><a id=1>x</a></u>", "\"\"{123456} \"\"{123456 u} \"x\"{cc0022 #1 u} \"\"{123456 u} \"\"{123456} "},
        // Malformed: shown as text.
        Case{L"a < b", "\"a < b\"{123456} "},
        Case{L"1<2", "\"1<2\"{123456} "},
        Case{L"<span >x</span>", "\"<span >x</span>\"{123456} "},
        Case{L"<span id=07>x", "\"<span id=07>x\"{123456} "},
        Case{L"<span id=>x", "\"<span id=>x\"{123456} "},
        Case{L"<span id=''>x", "\"<span id=''>x\"{123456} "},
        Case{L"<span id='3>x", "\"<span id='3>x\"{123456} "},
        Case{L"<span id=3a>x", "\"<span id=3a>x\"{123456} "},
        Case{L"<span id=99999999999>x", "\"<span id=99999999999>x\"{123456} "},
        Case{L"<span class=1>x", "\"<span class=1>x\"{123456} "},
        Case{L"<em>x</em>", "\"<em>x</em>\"{123456} "},
        Case{L"<B>x", "\"<B>x\"{123456} "},
        Case{L"<span id=3 id=4>x", "\"<span id=3 id=4>x\"{123456} "},
        Case{L"</b>x", "\"</b>x\"{123456} "},
        Case{L"<b>x</i>y", "\"\"{123456} \"x</i>y\"{123456} "},
        Case{L"<b>x</b >", "\"\"{123456} \"x</b >\"{123456} "},
        Case{L"<span", "\"<span\"{123456} "},
        // Accepted forms.
        Case{L"<span id=0 id=3>x", "\"\"{123456} \"x\"{123456 #3} "},
        Case{L"<sp i=\"5\"  s='10'>x</s>", "\"\"{123456} \"x\"{0 #5} \"\"{123456} "},
        Case{L"<span id=0>x", "\"\"{123456} \"x\"{123456} "},
        Case{L"<span style=12>x", "\"\"{123456} \"x\"{123456} "},
        Case{L"<a id=4><span>x</span></a>", "\"\"{123456} \"\"{cc0022 #4 u} \"x\"{cc0022 #4 u} \"\"{cc0022 #4 u} "
                                            "\"\"{123456} "},
        // A fourth open tag is text, and so is its closing tag.
        Case{L"<b><i><u><span>x</span></u></i></b>",
             "\"\"{123456} \"\"{123456} \"\"{123456 i} \"<span>x</span>\"{123456 u i} \"\"{123456 i} \"\"{123456} "
             "\"\"{123456} "}));

TEST(MarkupParserWeightTest, BoldMirrorsTheWeightAroundFourHundred)
{
    struct {
        // The bold weight is 800 minus the base: 100 becomes 700 and 700 becomes 100. A heavy base
        // therefore gets lighter, and 400 doesn't change.
        LONG base, bold;
    } cases[] = {{400, 400}, {100, 700}, {700, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        auto runs = MarkupParser::Parse(L"<b>x</b>", kBase, BaseFont(c.base));
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[1].style.font.lfWeight, c.bold);
        // The closing tag must bring back the base weight rather than mirror it a second time.
        EXPECT_EQ(runs[2].style.font.lfWeight, c.base);
    }
}

TEST(MarkupEscapeTest, OutsideTextNeverBecomesALink)
{
    const std::wstring name = L"evil <a id=149>click</a> <b>x";
    const std::wstring markup = L"<span style=10>" + MarkupParser::Escape(name) + L"</span>";
    const auto runs = MarkupParser::Parse(markup, kBase, BaseFont());
    // Three runs mean that just the outer span was read as markup. Had the tags inside the name
    // been accepted, there would be more.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].style.linkId, 0);
    EXPECT_EQ(runs[1].text.find(L'<'), std::wstring::npos);
    // Escaping swaps one character for another, so the length is unchanged.
    EXPECT_EQ(runs[1].text.size(), name.size());
    EXPECT_EQ(MarkupParser::Escape(L"no tags & more"), L"no tags & more");
}

} // namespace

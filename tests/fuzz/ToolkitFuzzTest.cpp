// The fuzzer of the label markup.
#include <gtest/gtest.h>

#include "toolkit/MarkupParser.h"
#include "FuzzFolder.h"
#include "Fuzzer.h"

namespace {

// Rebuilds the position of each run in the text from the runs alone, then checks that escaping
// leaves nothing the parser takes for a tag.
TEST(ToolkitFuzz, Markup)
{
    FuzzTarget target;
    target.name = "markup";
    target.corpus = {"Plain text", "<a id=1>link</a> and <b>bold <i>both</i></b>",
                     "<span style='10' id=\"7\">x</span><u>under</u>", "<b><i><u><a>four deep</a></u></i></b>",
                     "a < b > c </b> <sp>"};
    // The last token starts with 0xFF, so BytesToWide turns its three bytes into one character
    // outside ASCII.
    target.dictionary = {"<a>", "</a>", "<b>", "</b>", "<i>", "</i>", "<u>", "</u>", "<span", "</span>", "<s", " id=",
                         " style=", "'", "\"", ">", "<", "/", "2147483647", "2147483648", "10", "11", "0", "\t",
                         "\xFF\x39\x20"};
    target.maxLength = 4096;
    LOGFONTW font{};
    font.lfWeight = FW_NORMAL;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        const std::wstring text = BytesToWide(input);
        const std::vector<MarkupRun> runs = MarkupParser::Parse(text, 0x123456, font);
        // Capping the count at 32 stops ever longer inputs from counting as new, and keeps these
        // features below the 0x100 that marks the style features.
        check.Feature(std::min<size_t>(runs.size(), 32));
        // The runs are the text in order; between two runs lies one tag, up
        // to its first ">" (attribute values are digits).
        size_t at = 0;
        // For "a<b>c" with runs "a" and "c", the position goes 0, 1, past the ">" to 4, then 5,
        // the text's size. A text that begins with a tag needs an empty first run, since the first
        // is compared at 0.
        for (size_t r = 0; r < runs.size(); ++r) {
            if (r > 0) {
                const size_t close = at < text.size() && text[at] == L'<' ? text.find(L'>', at) : std::wstring::npos;
                if (close == std::wstring::npos)
                    return check.Fail("runs parted by something other than a tag");
                at = close + 1;
            }
            // The position moves only past matched text or a found ">", so it stays within the
            // text and compare cannot throw for it.
            if (text.compare(at, runs[r].text.size(), runs[r].text) != 0)
                return check.Fail("a run not where the text has it");
            at += runs[r].text.size();
            check.Feature(0x100 | runs[r].style.kind);
        }
        if (at != text.size())
            return check.Fail("text after the last run");
        // Escaped text never holds a tag.
        const std::wstring safe = MarkupParser::Escape(text);
        const std::vector<MarkupRun> plain = MarkupParser::Parse(safe, 0x123456, font);
        if (plain.size() != 1 || plain[0].text != safe)
            check.Fail("escaped text still holds a tag");
    };
    RunFuzzer(target);
}

} // namespace

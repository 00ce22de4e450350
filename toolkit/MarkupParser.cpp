/*
 * Splits text with simple tags into runs that each carry a complete style. Parse scans for "<" and
 * lets ParseTag decide whether a tag starts there; ApplyOpening derives the new style from the
 * enclosing one, and a stack of styles brings the old one back at the closing tag. Whatever is not
 * accepted as a tag stays in the text as written, so no input is an error.
 */
#include "toolkit/MarkupParser.h"

#include <climits>

namespace {

struct Tag {
    bool closing = false;
    MarkupStyle::Kind kind = MarkupStyle::None;
    int id = 0;
    int style = -1;
    size_t end = 0; // just past ">"
};

// ASCII letters only: no locale, no tolower of a signed char.
bool IsLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f' || c == L'\v';
}

// Accepts shortened words: "s", "sp" and "spa" all count as "span". The comparison is
// case-sensitive, so "SPAN" is no tag.
bool IsLeadingPartOf(const std::wstring& text, size_t from, size_t length, const wchar_t* word)
{
    const size_t wordLength = wcslen(word);
    return length >= 1 && length <= wordLength && text.compare(from, length, word, length) == 0;
}

MarkupStyle::Kind KindOfName(const std::wstring& text, size_t from, size_t length)
{
    if (length == 1) {
        switch (text[from]) {
        case L'a': return MarkupStyle::A;
        case L'b': return MarkupStyle::B;
        case L'i': return MarkupStyle::I;
        case L'u': return MarkupStyle::U;
        default: break;
        }
    }
    return IsLeadingPartOf(text, from, length, L"span") ? MarkupStyle::Span : MarkupStyle::None;
}

// A decimal number: digits only, no leading zero unless "0", fits an int.
bool ParseNumber(const std::wstring& text, size_t from, size_t length, int* value)
{
    if (length == 0 || (length > 1 && text[from] == L'0'))
        return false;
    long long v = 0;
    for (size_t i = from; i < from + length; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        v = v * 10 + (text[i] - L'0');
        // Checked after every digit, so a long row of digits cannot overflow v.
        if (v > INT_MAX)
            return false;
    }
    *value = static_cast<int>(v);
    return true;
}

// Expects text[at] to be "<". On false the tag may be half filled, which is why Parse makes a new
// one for each position.
bool ParseTag(const std::wstring& text, size_t at, Tag* tag)
{
    const size_t n = text.size();
    size_t i = at + 1;
    if (i < n && text[i] == L'/') {
        tag->closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < n && IsLetter(text[i]))
        ++i;
    tag->kind = KindOfName(text, nameStart, i - nameStart);
    if (tag->kind == MarkupStyle::None)
        return false;
    if (tag->closing) {
        if (i >= n || text[i] != L'>')
            return false;
        tag->end = i + 1;
        return true;
    }
    bool haveId = false, haveStyle = false;
    for (;;) {
        if (i >= n)
            return false;
        if (text[i] == L'>') {
            tag->end = i + 1;
            return true;
        }
        // White space must be followed by another attribute: "<a id=5>" is a tag, but "<b >" is
        // not, because the attribute name read next is empty.
        if (!IsSpace(text[i]))
            return false;
        while (i < n && IsSpace(text[i]))
            ++i;
        const size_t attrStart = i;
        while (i < n && IsLetter(text[i]))
            ++i;
        const size_t attrLength = i - attrStart;
        const bool isId = IsLeadingPartOf(text, attrStart, attrLength, L"id");
        const bool isStyle = !isId && IsLeadingPartOf(text, attrStart, attrLength, L"style");
        if (!isId && !isStyle)
            return false;
        if (i >= n || text[i] != L'=')
            return false;
        ++i;
        size_t valueStart, valueLength;
        if (i < n && (text[i] == L'\'' || text[i] == L'"')) {
            const size_t close = text.find(text[i], i + 1);
            if (close == std::wstring::npos)
                return false;
            valueStart = i + 1;
            valueLength = close - valueStart;
            i = close + 1;
        } else {
            valueStart = i;
            while (i < n && !IsSpace(text[i]) && text[i] != L'>')
                ++i;
            valueLength = i - valueStart;
        }
        int value = 0;
        if (!ParseNumber(text, valueStart, valueLength, &value))
            return false;
        if (isId) {
            // A repeated id is accepted only if the one before was 0: "id=0 id=5" gives 5, "id=5
            // id=0" rejects the whole tag.
            if (haveId && tag->id != 0)
                return false;
            haveId = true;
            tag->id = value;
        } else {
            // The flag matters here because style starts at -1, which the test against 0 alone
            // would take for an earlier value.
            if (haveStyle && tag->style != 0)
                return false;
            haveStyle = true;
            tag->style = value;
        }
    }
}

void ApplyOpening(const Tag& tag, MarkupStyle* style)
{
    style->kind = tag.kind;
    // Without an id of its own a tag keeps the enclosing one, so "<b>" inside "<a id=5>" still
    // belongs to link 5.
    if (tag.id != 0)
        style->linkId = tag.id;
    switch (tag.kind) {
    case MarkupStyle::A:
        style->font.lfUnderline = TRUE;
        style->colour = MarkupParser::kLinkColour;
        break;
    case MarkupStyle::B:
        style->font.lfWeight = 800 - style->font.lfWeight;
        break;
    case MarkupStyle::U:
        // Toggles, so "<u>" inside a link takes the link's underline away.
        style->font.lfUnderline = !style->font.lfUnderline;
        break;
    case MarkupStyle::I:
        style->font.lfItalic = !style->font.lfItalic;
        break;
    default:
        break;
    }
    // Comes after the switch so that an explicit style wins over the link colour.
    if (tag.style == 10)
        style->colour = RGB(0, 0, 0);
    else if (tag.style == 11)
        style->colour = 0x999999;
}

} // namespace

std::vector<MarkupRun> MarkupParser::Parse(const std::wstring& text, COLORREF colour, const LOGFONTW& font)
{
    // The bottom entry is the caller's style. It is never popped, so stack.back() is valid
    // throughout.
    std::vector<MarkupStyle> stack(1);
    stack[0].colour = colour;
    stack[0].font = font;

    std::vector<MarkupRun> runs;
    size_t runStart = 0;
    size_t i = 0;
    while (i < text.size()) {
        Tag tag;
        if (text[i] != L'<' || !ParseTag(text, i, &tag)) {
            ++i;
            continue;
        }
        const bool open = stack.size() > 1;
        // A closing tag must match the innermost open one: in "<b><i>x</b>" the "</b>" stays as
        // text. An opening tag is refused once kMaxOpenTags are open; the base entry makes the
        // stack one larger than that count.
        if (tag.closing ? !open || stack.back().kind != tag.kind : stack.size() > kMaxOpenTags) {
            ++i;
            continue;
        }
        // Stored before the stack changes, since this text still has the old style. Empty runs are
        // kept: "<b>x</b>" gives "", "x" and "".
        runs.push_back({text.substr(runStart, i - runStart), stack.back()});
        if (tag.closing) {
            stack.pop_back();
        } else {
            MarkupStyle next = stack.back();
            ApplyOpening(tag, &next);
            stack.push_back(next);
        }
        runStart = i = tag.end;
    }
    runs.push_back({text.substr(runStart), stack.back()});
    return runs;
}

// Swaps each "<" for a similar-looking quotation mark, so Parse finds no tag and returns the text
// as one run. The length stays the same, but the original cannot be recovered from the result.
std::wstring MarkupParser::Escape(const std::wstring& text)
{
    std::wstring safe = text;
    for (wchar_t& c : safe) {
        if (c == L'<')
            c = L'\u2039';
    }
    return safe;
}

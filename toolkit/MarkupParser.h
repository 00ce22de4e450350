#pragma once
// The label markup: a, b, i, u and span tags (attributes id and style with
// decimal values), at most three open. Malformed markup is plain text.
#include <string>
#include <vector>
#include <windows.h>

struct MarkupStyle {
    enum Kind { None, A, B, I, U, Span };
    Kind kind = None;
    COLORREF colour = 0;
    LOGFONTW font{};
    int linkId = 0;
};

struct MarkupRun {
    std::wstring text;
    MarkupStyle style;
};

class MarkupParser {
public:
    static constexpr COLORREF kLinkColour = 0xCC0022;
    static constexpr int kMaxOpenTags = 3;

    // Splits text into runs at every tag; runs may be empty.
    static std::vector<MarkupRun> Parse(const std::wstring& text, COLORREF colour, const LOGFONTW& font);
    // Makes outside text (a torrent name) safe to put into markup: no "<" of
    // it can begin a tag. The look-alike U+2039 takes its place.
    static std::wstring Escape(const std::wstring& text);
};

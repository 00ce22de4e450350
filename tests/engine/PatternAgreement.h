#pragma once
// Compares a linear address check with the regular expression it must agree
// with: the pattern's verdict (boost, on short inputs only), every short tail
// behind a set of heads, random inputs, and the comparison itself, which
// fails the test on each disagreement. Test thread only.
#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// The pattern's verdict, or false in `known` when the library gives up
// (complexity).
inline bool PatternVerdict(const boost::wregex& pattern, const std::wstring& text, bool& known)
{
    try {
        known = true;
        return boost::regex_match(text, pattern);
    } catch (const std::runtime_error&) {
        known = false;
        return false;
    }
}

// Each head followed by every text of at most `depth` characters of the
// alphabet.
inline std::vector<std::wstring> ShortTails(const std::vector<std::wstring>& heads, const std::wstring& alphabet,
                                            int depth)
{
    std::vector<std::wstring> inputs;
    std::function<void(const std::wstring&, int)> extend = [&](const std::wstring& text, int more) {
        inputs.push_back(text);
        if (more > 0)
            for (wchar_t c : alphabet)
                extend(text + c, more - 1);
    };
    for (const auto& head : heads)
        extend(head, depth);
    return inputs;
}

// `count` inputs of a head and up to 15 characters, mostly of the address
// sets so that many match, a third drawn from the alphabet.
inline std::vector<std::wstring> RandomInputs(const std::vector<std::wstring>& heads, const std::wstring& alphabet,
                                              int count)
{
    std::mt19937 random(20261215);
    std::vector<std::wstring> inputs;
    for (int i = 0; i < count; ++i) {
        std::wstring text = heads[random() % heads.size()];
        const int length = static_cast<int>(random() % 16);
        for (int k = 0; k < length; ++k) {
            if (random() % 3 == 0)
                text += alphabet[random() % alphabet.size()];
            else
                text += L"a0-./:"[random() % 6];
        }
        inputs.push_back(text);
    }
    return inputs;
}

// One row of a table of verdicts: `check` gives `valid`, and so does the
// pattern where it decides.
inline void ExpectVerdict(const boost::wregex& pattern, const std::function<bool(const std::wstring&)>& check,
                          const std::wstring& text, bool valid)
{
    EXPECT_EQ(check(text), valid) << testing::PrintToString(text);
    bool known = false;
    const bool verdict = PatternVerdict(pattern, text, known);
    if (known) {
        EXPECT_EQ(verdict, valid) << "the table disagrees with the pattern: " << testing::PrintToString(text);
    }
}

// Expects `check` to give the pattern's verdict on every input the pattern
// decides, nearly every input to be decided, and both verdicts to be well
// represented.
inline void ExpectAgreesWithPattern(const boost::wregex& pattern, const std::function<bool(const std::wstring&)>& check,
                                    const std::vector<std::wstring>& inputs)
{
    int decided = 0, accepted = 0;
    for (const auto& text : inputs) {
        bool known = false;
        const bool expected = PatternVerdict(pattern, text, known);
        if (!known)
            continue;
        ++decided;
        accepted += expected;
        EXPECT_EQ(check(text), expected) << testing::PrintToString(text);
    }
    EXPECT_GE(decided, static_cast<int>(inputs.size() * 9 / 10));
    EXPECT_GE(accepted, decided / 20);
    EXPECT_GE(decided - accepted, decided / 20);
}

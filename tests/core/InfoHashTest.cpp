/*
 * Checks how a 20-byte torrent hash is read from text and from a COPYDATASTRUCT, written back as
 * text, and picked from a torrent's v1 and v2 hashes. The tests share one known hash, the bytes 0
 * to 19, held as text in kHex and built as a value by Expected; the two must stay in step.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/InfoHash.h"

namespace {

const wchar_t kHex[] = L"000102030405060708090A0B0C0D0E0F10111213";

lt::sha1_hash Expected()
{
    char bytes[20];
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<char>(i);
    return lt::sha1_hash(bytes);
}

TEST(InfoHashTest, ParseHashTextTable)
{
    // Exactly forty hexadecimal digits are needed, in either letter case, with spaces allowed
    // between groups. 39 or 41 digits fail, also when the extra one follows a space.
    const struct {
        std::wstring text;
        bool ok;
    } cases[] = {
        {kHex, true},
        {L"000102030405060708090a0b0c0d0e0f10111213", true},
        {L"00010203 04050607 08090A0B 0C0D0E0F 10111213", true},
        {std::wstring(kHex).substr(0, 39), false},
        {std::wstring(kHex) + L"4", false},
        {std::wstring(kHex) + L" 4", false},
        {L"", false},
        {L"not a hash at all", false},
    };
    for (const auto& c : cases) {
        lt::sha1_hash hash;
        EXPECT_EQ(ParseHashText(c.text.c_str(), hash), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(hash, Expected()) << c.text;
        }
    }
    lt::sha1_hash hash;
    EXPECT_FALSE(ParseHashText(nullptr, hash));
    EXPECT_EQ(TorrentHashText(Expected()), kHex);
}

TEST(InfoHashTest, CopyDataIsCheckedBeforeItIsRead)
{
    std::wstring good = kHex;
    // Forty characters including the spaces, so size and closing NUL are right and only the
    // content can be refused.
    std::wstring spaced = L"00010203 04050607 08090A0B 0C0D0E0F 1011";
    // The X takes the place of the NUL as the 41st character.
    std::wstring noNul = std::wstring(kHex) + L"X";
    // The one accepted size is (40 digits + NUL) * 2 bytes = 82. The row with 84 claims more than
    // the string holds, so the size has to be checked before the text is touched.
    const struct {
        const char* name;
        ULONG_PTR dwData;
        DWORD cbData;
        const wchar_t* text;
        bool ok;
    } cases[] = {
        {"plain", 0, 82, good.c_str(), true},
        {"dwData 1", 1, 82, good.c_str(), false},
        {"short", 0, 80, good.c_str(), false},
        {"long", 0, 84, good.c_str(), false},
        {"no terminating NUL", 0, 82, noNul.c_str(), false},
        {"spaces", 0, 82, spaced.c_str(), false},
        {"no data", 0, 82, nullptr, false},
    };
    for (const auto& c : cases) {
        COPYDATASTRUCT data{c.dwData, c.cbData, const_cast<wchar_t*>(c.text)};
        lt::sha1_hash hash;
        EXPECT_EQ(ReadCopyDataHash(data, hash), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(hash, Expected());
        }
    }
}

TEST(InfoHashTest, V1HashNamesTheTorrentWhenPresent)
{
    lt::info_hash_t both(Expected(), lt::sha256_hash("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(TorrentHash(both), Expected());
    // Without a v1 hash, the first 20 of the v2 hash's 32 bytes name the torrent.
    lt::info_hash_t v2only(lt::sha256_hash("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(TorrentHash(v2only), lt::sha1_hash("0123456789abcdef0123"));
}

} // namespace

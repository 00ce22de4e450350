/*
 * Feeds drop blocks and fake data objects to the functions that extract dropped paths and
 * addresses, and compares both the result code and the list. The inputs include empty, null,
 * cut-off and unterminated data, so reading has to stop at the block's end. The fake object counts
 * the media it hands out and gets back; equal counts after a call mean that nothing leaked, on
 * failure as well as on success.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "ui/DroppedData.h"
#include "../platform/FakeDataObject.h"

namespace {

std::vector<std::wstring> AsVector(const std::list<std::wstring>& list)
{
    return {list.begin(), list.end()};
}

TEST(DroppedDataTest, FilesOfADropWithPathsLongerThanMaxPath)
{
    // The path has 7 + 400 + 8 = 415 characters, well over the 260 of MAX_PATH, so a fixed buffer
    // of that size would cut it.
    const std::wstring longPath = L"\\\\?\\C:\\" + std::wstring(400, L'x') + L".torrent";
    const std::vector<std::wstring> paths = {L"C:\\a.torrent", longPath, L"Z:\\tmp\\b c.torrent"};
    HGLOBAL block = MakeDropBlock(paths);
    std::list<std::wstring> files;
    EXPECT_EQ(GetDroppedFiles(static_cast<HDROP>(block), files), S_OK);
    EXPECT_EQ(AsVector(files), paths);

    std::list<std::wstring> none;
    HGLOBAL empty = MakeDropBlock({});
    // An empty drop and a null handle both count as success with no files, unlike the null data
    // object further down.
    EXPECT_EQ(GetDroppedFiles(static_cast<HDROP>(empty), none), S_OK);
    EXPECT_EQ(GetDroppedFiles(static_cast<HDROP>(nullptr), none), S_OK);
    EXPECT_TRUE(none.empty());
    ::GlobalFree(block);
    ::GlobalFree(empty);
}

TEST(DroppedDataTest, AListRunningPastItsBlockGivesNoPath)
{
    // One path whose terminators were cut off.
    HGLOBAL good = MakeDropBlock({L"C:\\abcdef.torrent"});
    // Takes off two characters, the end of the path and the end of the list.
    const SIZE_T cut = ::GlobalSize(good) - 2 * sizeof(wchar_t);
    HGLOBAL bad = ::GlobalAlloc(GMEM_MOVEABLE, cut);
    std::memcpy(::GlobalLock(bad), ::GlobalLock(good), cut);
    ::GlobalUnlock(bad);
    ::GlobalUnlock(good);
    std::list<std::wstring> files;
    EXPECT_EQ(GetDroppedFiles(static_cast<HDROP>(bad), files), E_INVALIDARG);
    EXPECT_TRUE(files.empty());

    FakeDataObject data;
    // The same cut bytes now arrive through a data object, where the error path must also give the
    // medium back.
    data.Set(CF_HDROP, BlockBytes(bad));
    EXPECT_EQ(GetDroppedFiles(&data, files), E_INVALIDARG);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(data.mediaBack, data.mediaOut);
    ::GlobalFree(good);
    ::GlobalFree(bad);
}

TEST(DroppedDataTest, FilesOfADataObject)
{
    FakeDataObject data;
    std::list<std::wstring> files;
    EXPECT_EQ(GetDroppedFiles(&data, files), DV_E_FORMATETC); // no CF_HDROP
    data.SetFiles({L"C:\\a.torrent", L"C:\\b.torrent"});
    EXPECT_EQ(GetDroppedFiles(&data, files), S_OK);
    EXPECT_EQ(AsVector(files), (std::vector<std::wstring>{L"C:\\a.torrent", L"C:\\b.torrent"}));
    // Still one after two calls, since the first found no format and was lent nothing.
    EXPECT_EQ(data.mediaOut, 1);
    EXPECT_EQ(data.mediaBack, 1);
    EXPECT_EQ(GetDroppedFiles(static_cast<IDataObject*>(nullptr), files), E_INVALIDARG);
}

TEST(DroppedDataTest, UrlTextIsReadWithinItsBlockAndTheMediumIsAlwaysReleased)
{
    const struct {
        const char* name;
        bool hasUrl;
        // In the "text after the NUL" case the length 15 is 10 characters of address, the NUL and
        // 4 of junk; only the first 10 may come back.
        std::string text;
        bool terminated;
        HRESULT result;
        std::vector<std::wstring> urls;
    } cases[] = {
        {"link", true, "http://example.org/a.torrent", true, S_OK, {L"http://example.org/a.torrent"}},
        {"link without NUL", true, "http://example.org/b.torrent", false, S_OK, {L"http://example.org/b.torrent"}},
        {"text after the NUL", true, std::string("http://a/c\0junk", 15), false, S_OK, {L"http://a/c"}},
        {"empty text", true, "", true, E_FAIL, {}},
        {"empty block", true, "", false, E_FAIL, {}},
        {"plain text only", false, "", true, DV_E_FORMATETC, {}},
    };
    for (const auto& c : cases) {
        FakeDataObject data;
        // Plain text is offered in every case, and it must not stand in for a missing link format:
        // the last case expects DV_E_FORMATETC.
        data.Set(CF_TEXT, std::string("http://plain/text", 18));
        if (c.hasUrl)
            data.SetUrl(c.text, c.terminated);
        std::list<std::wstring> urls;
        EXPECT_EQ(GetDroppedUrls(&data, urls), c.result) << c.name;
        EXPECT_EQ(AsVector(urls), c.urls) << c.name;
        EXPECT_EQ(data.mediaBack, data.mediaOut) << c.name;
    }
    std::list<std::wstring> urls;
    EXPECT_EQ(GetDroppedUrls(nullptr, urls), E_INVALIDARG);
}

} // namespace

#include <gtest/gtest.h>

#include "core/PlaceToIncomingFolder.h"

namespace {

TEST(PlaceToIncomingFolderTest, CompletePathTable)
{
    const struct {
        const wchar_t* path;
        bool complete;
    } cases[] = {
        {L"C:\\t.torrent", true},       {L"c:/t.torrent", true},        {L"\\\\server\\share\\t.torrent", true},
        {L"t.torrent", false},          {L"C:t.torrent", false},        {L"\\t.torrent", false},
        {L"\\\\server", false},         {L"\\\\server\\", false},       {L"", false},
        {L"..\\t.torrent", false},      {L"1:\\t.torrent", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRV::IsCompletePath(c.path), c.complete) << c.path;
}

} // namespace

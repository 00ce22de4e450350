/*
 * Checks that CPeerAlertText words block alerts exactly as libtorrent's own message() does. The
 * fixture seeds two real torrents, one with a short name and one with a long name. The tests send
 * tables of peers through ExpectLibraryTexts(), which builds a requested and a finished alert per
 * row and compares both texts. One CPeerAlertText serves several passes in a test, so text wrongly
 * kept from an earlier peer, block or torrent shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/stack_allocator.hpp>

#include "HermeticSession.h"
#include "TestTorrent.h"
#include "engine/PeerAlertText.h"
#include "platform/StringConv.h"

namespace {

struct TPeerCase {
    const char* what;
    const char* address;
    int port;
    std::string pid; // 20 bytes
    int piece;
    int block;
};

lt::peer_id PeerId(const std::string& bytes)
{
    lt::peer_id pid;
    // Bytes past the twentieth are left out, as the id has no room for them; a shorter string
    // leaves zeros at the end.
    std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 20), pid.begin());
    return pid;
}

// The library's own texts, next to ours, for alerts of a real torrent's
// handle (its name in the alert) and of a handle without a torrent.
class PeerAlertTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = MakeHermeticSession();
        const std::string folder = MakeTestFolder("peer-alert-text");
        shortName = AddSeedingTorrent(*session, LoadTestTorrent(MakeTestTorrent(folder, "payload.bin", 40000)), folder);
        // The library cuts its text at 199 bytes: a name that takes it there.
        longName = AddSeedingTorrent(
            *session, LoadTestTorrent(MakeTestTorrent(folder, std::string(150, 'n') + ".bin", 30000)), folder);
        // An invalid handle would give the text of no torrent, and the tests could no longer tell
        // the two names apart.
        ASSERT_TRUE(shortName.is_valid());
        ASSERT_TRUE(longName.is_valid());
    }

    // Our texts and the library's for every case, for `handle`.
    void ExpectLibraryTexts(CPeerAlertText& texts, const lt::torrent_handle& handle, const std::vector<TPeerCase>& cases)
    {
        for (const TPeerCase& c : cases) {
            SCOPED_TRACE(c.what);
            const lt::tcp::endpoint endpoint(lt::make_address(c.address), static_cast<unsigned short>(c.port));
            // The alerts keep their strings in this allocator, so it must outlive both.
            lt::aux::stack_allocator alloc;
            const lt::block_downloading_alert requested(alloc, handle, endpoint, PeerId(c.pid), c.block,
                                                        lt::piece_index_t(c.piece));
            const lt::block_finished_alert finished(alloc, handle, endpoint, PeerId(c.pid), c.block,
                                                    lt::piece_index_t(c.piece));
            EXPECT_EQ(std::wstring(texts.Requested(requested)), platform::Utf8ToWide(requested.message()));
            EXPECT_EQ(std::wstring(texts.Finished(finished)), platform::Utf8ToWide(finished.message()));
        }
    }

    std::unique_ptr<lt::session> session;
    lt::torrent_handle shortName;
    lt::torrent_handle longName;
};

// The last row has the endpoint and id of the first but piece 5 instead of 0, so reusing the first
// row's whole text would fail. The zero id is built with a length because a zero byte would end a
// plain literal.
const std::vector<TPeerCase> kCases = {
    {"libtorrent's own peer id", "127.0.0.1", 6881, "-LT2080-abcdefghijkl", 0, 0},
    {"aria2's peer id", "127.0.0.1", 51413, "A2-1-36-0-0123456789", 12, 3},
    {"a mainline peer id", "10.0.0.7", 1, "M7-2-4--abcdefghijkl", 2147483647, 2147483647},
    {"a peer id of bytes outside ASCII", "192.168.1.20", 65535, std::string(20, '\xff'), 511, 63},
    {"a peer id of zeros", "127.0.0.1", 6882, std::string(20, '\0'), 7, 1},
    {"an IPv6 peer", "::1", 6881, "-qB4500-abcdefghijkl", 3, 15},
    {"an IPv6 peer with a long address", "2001:db8:85a3::8a2e:370:7334", 443, "-TR3000-abcdefghijkl", 1000000, 9},
    {"the first peer again, another block", "127.0.0.1", 6881, "-LT2080-abcdefghijkl", 5, 0},
};

TEST_F(PeerAlertTextTest, BlockTextsAreTheLibrarysForEveryKindOfPeer)
{
    CPeerAlertText texts;
    ExpectLibraryTexts(texts, shortName, kCases);
    // The same peers again: what was kept for them still holds.
    ExpectLibraryTexts(texts, shortName, kCases);
}

TEST_F(PeerAlertTextTest, AnotherTorrentOrNoneFromTheSamePeerIsItsOwnText)
{
    // The peers are the same in all four passes and only the handle changes, so a text kept by
    // peer alone would carry the wrong torrent's name.
    CPeerAlertText texts;
    ExpectLibraryTexts(texts, shortName, kCases);
    ExpectLibraryTexts(texts, lt::torrent_handle(), kCases); // " - " for the torrent
    ExpectLibraryTexts(texts, longName, kCases);             // cut at 199 bytes as the library's
    ExpectLibraryTexts(texts, shortName, kCases);
}

TEST_F(PeerAlertTextTest, MorePeersThanKeptStillGiveTheirTexts)
{
    std::vector<TPeerCase> many;
    // Ports 7000 to 7039 are all that tells these peers apart. The second pass comes back to the
    // first one after 39 others.
    for (int i = 0; i < 40; ++i)
        many.push_back({"one of many peers", "127.0.0.1", 7000 + i, "-LT2080-abcdefghijkl", i, i % 16});
    CPeerAlertText texts;
    ExpectLibraryTexts(texts, shortName, many);
    ExpectLibraryTexts(texts, shortName, many);
}

} // namespace

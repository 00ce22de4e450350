// The peer receive buffer of the patched library keeps its size while blocks
// are requested: no reallocation per read, grown by full reads, given back
// when reads get small or the peer chokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <libtorrent/aux_/receive_buffer.hpp>

namespace {

constexpr int KiB = 1024;
constexpr int kLimit = 2048 * KiB; // the library's max_peer_recv_buffer_size

// FullRead and Choke ignore the action's bytes: the first reads whatever size the buffer keeps at
// that moment, the second makes the same two calls whatever the number.
enum class Step { Floor, Read, FullRead, Choke };

struct Action {
    Step step;
    int bytes;
    int times;
};

struct KeptCase {
    const char* name;
    std::vector<Action> actions;
    // Both ranges are inclusive and checked once, after the last action; an equal minimum and
    // maximum demand that exact value.
    int keptMin, keptMax;
    int capacityMin, capacityMax;
};

// One socket read of `bytes`, as the peer connection does it: reserve, fill,
// consume, normalize.
void Read(lt::aux::receive_buffer& buffer, int bytes)
{
    buffer.reset(bytes);
    const int used = buffer.capacity() - buffer.max_receive();
    // Asks for the rest of the kept size even when the read is small: with nothing in use and 128
    // KiB kept, a 100-byte read still reserves 131072 bytes. A read larger than that rest reserves
    // its own size.
    buffer.reserve(std::max(bytes, buffer.kept_size() - used));
    buffer.received(bytes);
    buffer.advance_pos(bytes);
    buffer.cut(bytes, 1);
    buffer.normalize();
}

// Four doublings take 128 KiB to the 2048 KiB limit, so the last four of the eight full reads test
// that growth stops there. A Floor of 0 lifts the floor; without that step no row expects the kept
// size to fall.
const KeptCase kCases[] = {
    {"the floor holds against small reads", {{Step::Floor, 128 * KiB, 1}, {Step::Read, 100, 40}},
     128 * KiB, 128 * KiB, 128 * KiB, 128 * KiB},
    {"full reads double it up to the limit, no further",
     {{Step::Floor, 128 * KiB, 1}, {Step::FullRead, 0, 8}, {Step::Read, 64 * KiB, 1}},
     kLimit, kLimit, kLimit, kLimit},
    {"reads of a quarter of it keep it",
     {{Step::Floor, 1024 * KiB, 1}, {Step::Floor, 0, 1}, {Step::Read, 256 * KiB, 40}},
     1024 * KiB, 1024 * KiB, 1024 * KiB, 1024 * KiB},
    {"without a floor small reads halve it and the buffer follows",
     {{Step::Floor, 1024 * KiB, 1}, {Step::Read, 1024 * KiB, 1}, {Step::Floor, 0, 1}, {Step::Read, 16 * KiB, 60}},
     16 * KiB, 64 * KiB, 16 * KiB, 128 * KiB},
    {"without a floor an idle peer's buffer goes", {{Step::Floor, 128 * KiB, 1}, {Step::Read, 128 * KiB, 1},
                                                    {Step::Floor, 0, 1}, {Step::Read, 100, 60}},
     0, 0, 0, 16 * KiB},
    {"a choke gives it back",
     {{Step::Floor, 1024 * KiB, 1}, {Step::Read, 1024 * KiB, 1}, {Step::Floor, 0, 1}, {Step::Choke, 0, 1}},
     0, 0, 0, 16 * KiB},
};

class KeptReceiveBufferTest : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptReceiveBufferTest, KeepsGrowsAndGivesBack)
{
    const KeptCase& c = GetParam();
    lt::aux::receive_buffer buffer;
    for (const Action& a : c.actions) {
        for (int i = 0; i < a.times; ++i) {
            switch (a.step) {
            case Step::Floor:
                buffer.set_kept_floor(a.bytes);
                break;
            case Step::Read:
                Read(buffer, a.bytes);
                break;
            case Step::FullRead: {
                // Taken before the read, as Read() ends in normalize(), which may change the kept
                // size.
                const int size = buffer.kept_size();
                Read(buffer, size);
                buffer.grow_kept_size(kLimit);
                break;
            }
            case Step::Choke:
                buffer.reset(1);
                // Unlike the end of a Read, normalize() gets an argument here; the choke row
                // expects one such call to bring 1024 KiB down to 0 kept and at most 16 KiB of
                // capacity.
                buffer.normalize(100);
                break;
            }
        }
    }
    EXPECT_GE(buffer.kept_size(), c.keptMin);
    EXPECT_LE(buffer.kept_size(), c.keptMax);
    EXPECT_GE(buffer.capacity(), c.capacityMin);
    EXPECT_LE(buffer.capacity(), c.capacityMax);
}

// Reads below the kept size keep one allocation: the library alone shrank
// the buffer to their average and grew it again for the next large one.
TEST(KeptReceiveBufferTest, ReadsBelowTheKeptSizeKeepOneAllocation)
{
    struct {
        int floor, small, large;
    } const cases[] = {{512 * KiB, 100 * KiB, 300 * KiB}, {128 * KiB, 16 * KiB, 16 * KiB}, {128 * KiB, 200, 90 * KiB}};
    for (const auto& c : cases) {
        lt::aux::receive_buffer buffer;
        buffer.set_kept_floor(c.floor);
        Read(buffer, c.small);
        // The first read has allocated and was cut whole, so this is where the free space starts;
        // the address stays the same as long as the buffer is not moved.
        const char* first = buffer.reserve(1).data();
        for (int i = 0; i < 50; ++i) {
            Read(buffer, i % 2 ? c.large : c.small);
            ASSERT_EQ(buffer.reserve(1).data(), first) << "floor " << c.floor << ", read " << i;
        }
        EXPECT_EQ(buffer.capacity(), c.floor);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptReceiveBufferTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeptCase>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so "a
                             // choke gives it back" becomes a_choke_gives_it_back. Two case names
                             // that differ only in punctuation would collide.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace

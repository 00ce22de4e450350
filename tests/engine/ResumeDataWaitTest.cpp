// The exit's wait for its own resume data: an answer made before the exit
// asked (an earlier round's, still on its way) must not end it.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/ResumeDataWait.h"

namespace {

// One answer handed to the wait: the torrent's letter and the time at which it was made, not when
// it arrives.
struct Answer {
    char torrent;
    int atSeconds; // relative to the exit's request
};

struct Case {
    const char* name;
    std::vector<char> awaited;
    std::vector<Answer> answers;
    // How many torrents End must still report as unanswered.
    size_t left;
};

// The letter fills the first byte and the rest stays zero, so equal letters give equal hashes.
lt::sha1_hash Hash(char torrent)
{
    lt::sha1_hash hash;
    hash[0] = static_cast<unsigned char>(torrent);
    return hash;
}

TEST(ResumeDataWaitTest, OnlyAnswersMadeSinceTheRequestEndIt)
{
    const Case cases[] = {
        {"nothing awaited", {}, {}, 0},
        {"answered", {'a'}, {{'a', 1}}, 0},
        {"answered at the very time of the request", {'a'}, {{'a', 0}}, 0},
        {"an earlier round's answer still on its way", {'a'}, {{'a', -1}}, 1},
        {"the earlier round's answer, then the own one", {'a'}, {{'a', -1}, {'a', 1}}, 0},
        {"another torrent's answer", {'a', 'b'}, {{'b', 1}}, 1},
        {"a torrent nobody waits for", {'a'}, {{'c', 1}, {'a', 2}}, 0},
        {"one of two answered early", {'a', 'b'}, {{'a', 1}, {'b', -2}}, 1},
    };
    // All answer times are reckoned from this one value, so -1 is exactly a second before the
    // request and no case has to sleep.
    const lt::time_point asked = lt::clock_type::now();
    for (const Case& c : cases) {
        CResumeDataWait wait;
        wait.Begin(asked);
        for (char torrent : c.awaited)
            wait.Await(Hash(torrent));
        for (const Answer& answer : c.answers)
            wait.Answered(Hash(answer.torrent), asked + std::chrono::seconds(answer.atSeconds));
        // Done is asked before End because End also clears the wait. With a and b awaited and only
        // b answered, Done is false, End returns 1, and Done is true after it.
        EXPECT_EQ(wait.Done(), c.left == 0) << c.name;
        EXPECT_EQ(wait.End(), c.left) << c.name;
        EXPECT_TRUE(wait.Done()) << c.name << ": nothing awaited after the end";
    }
}

TEST(ResumeDataWaitTest, ANewWaitForgetsTheLastOnesTorrentsAndTime)
{
    CResumeDataWait wait;
    const lt::time_point first = lt::clock_type::now();
    wait.Begin(first);
    wait.Await(Hash('a'));
    const lt::time_point second = first + std::chrono::seconds(10);
    wait.Begin(second);
    EXPECT_TRUE(wait.Done());
    wait.Await(Hash('a'));
    // Five seconds after the first request but five before the second: a wait still holding the
    // old time would take this answer.
    wait.Answered(Hash('a'), first + std::chrono::seconds(5)); // made before the second request
    EXPECT_FALSE(wait.Done());
    wait.Answered(Hash('a'), second);
    EXPECT_TRUE(wait.Done());
}

} // namespace

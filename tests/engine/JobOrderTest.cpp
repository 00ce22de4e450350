/*
 * Checks how jobs are ordered for display and how new job ids are chosen. Keys compare by order
 * number first, then by title without regard to case. The fixture keeps the keys in a map and
 * hands them to the ordering functions through callbacks, so a test can count how often a title is
 * asked for.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/JobOrder.h"

namespace {

TEST(JobOrderTest, OrderFirstThenTitleWithoutCase)
{
    EXPECT_LT(CompareJobOrder({1, L"zeta"}, {2, L"alpha"}), 0);
    EXPECT_GT(CompareJobOrder({3, L"alpha"}, {2, L"zeta"}), 0);
    EXPECT_LT(CompareJobOrder({1, L"Alpha"}, {1, L"beta"}), 0);
    EXPECT_EQ(CompareJobOrder({1, L"ALPHA"}, {1, L"alpha"}), 0);
}

class DisplayOrderTest : public ::testing::Test {
protected:
    JobOrderKeyOf KeyOf()
    {
        JobOrderKeyOf keyOf;
        keyOf.order = [this](unsigned id) { return keys.at(id).order; };
        keyOf.title = [this](unsigned id) {
            ++titlesBuilt;
            return keys.at(id).title;
        };
        return keyOf;
    }
    std::map<unsigned, JobOrderKey> keys;
    JobOrder order;
    int titlesBuilt = 0;
};

TEST_F(DisplayOrderTest, InsertKeepsTheOrderAndPutsEqualsAfter)
{
    // Jobs 1 and 4 tie on order 2 and title "b", so 4 lands after 1. Job 3 has the same order, but
    // "A" sorts before "b", which gives 5, 2, 3, 1, 4.
    keys = {{1, {2, L"b"}}, {2, {1, L"x"}}, {3, {2, L"A"}}, {4, {2, L"b"}}, {5, {0, L"z"}}};
    for (unsigned id : {1u, 2u, 3u, 4u, 5u})
        InsertJobOrder(order, id, KeyOf());
    EXPECT_EQ(order, (JobOrder{5, 2, 3, 1, 4}));

    auto [first, last] = JobOrderRange(order, 4, KeyOf());
    EXPECT_EQ(first - order.begin(), 3);
    EXPECT_EQ(last - order.begin(), 5);
    EXPECT_EQ(JobOrderUpperBound(order, 2, KeyOf()) - order.begin(), 2);

    JobOrder empty;
    EXPECT_EQ(JobOrderUpperBound(empty, 1, KeyOf()), empty.begin());
}

// A start with thousands of stored torrents places each by its order value;
// a title (a status copy and two texts each) is built only to break a tie.
TEST_F(DisplayOrderTest, TitlesAreBuiltOnlyForEqualOrders)
{
    constexpr unsigned kJobs = 2000;
    // 7919 shares no factor with 2000, so the remainders run through 0 to 1999 without a repeat
    // and no insertion meets a tie.
    for (unsigned id = 1; id <= kJobs; ++id)
        keys[id] = {static_cast<int32_t>((id * 7919u) % kJobs), L"same"}; // every order once, shuffled
    for (unsigned id = 1; id <= kJobs; ++id)
        InsertJobOrder(order, id, KeyOf());
    EXPECT_EQ(titlesBuilt, 0);
    ASSERT_EQ(order.size(), kJobs);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(keys.at(order[i]).order, static_cast<int32_t>(i)) << "position " << i;

    keys[kJobs + 1] = {5, L"after"};
    InsertJobOrder(order, kJobs + 1, KeyOf());
    EXPECT_EQ(titlesBuilt, 2) << "its own title once, and the one job of the same order";
    EXPECT_EQ(keys.at(order[5]).title, L"after");
    EXPECT_EQ(keys.at(order[6]).title, L"same");
}

TEST(JobIdTest, IdsOnlyGrowWithinARun)
{
    std::map<unsigned, int> jobs;
    unsigned last = 0;
    auto add = [&] {
        last = NextFreeJobId(jobs, last);
        jobs[last] = 0;
        return last;
    };
    EXPECT_EQ(add(), 1u);
    EXPECT_EQ(add(), 2u);
    EXPECT_EQ(add(), 3u);
    jobs.erase(2);
    EXPECT_EQ(add(), 4u) << "a removed job's id is never given again";
    jobs.erase(4);
    EXPECT_EQ(add(), 5u);
    jobs.clear();
    EXPECT_EQ(add(), 6u);
    // The highest id in the map wins over a smaller last id: 7 is in use and 3 was the last given,
    // so the result is 8.
    EXPECT_EQ(NextFreeJobId(std::map<unsigned, int>{{7, 0}}, 3), 8u);
}

} // namespace

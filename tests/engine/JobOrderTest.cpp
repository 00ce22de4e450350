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
        return [this](unsigned id) { return keys.at(id); };
    }
    std::map<unsigned, JobOrderKey> keys;
    JobOrder order;
};

TEST_F(DisplayOrderTest, InsertKeepsTheOrderAndPutsEqualsAfter)
{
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
    EXPECT_EQ(NextFreeJobId(std::map<unsigned, int>{{7, 0}}, 3), 8u);
}

} // namespace

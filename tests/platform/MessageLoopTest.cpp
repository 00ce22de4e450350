/*
 * Checks the order of message filters, changes to the filter list during a pass, and how the loop
 * ends, with small recording filters and an idle handler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MessageLoop.h"

namespace {

struct Filter : platform::CMessageFilter {
    Filter(std::vector<std::string>& log, std::string name, bool take) : log(log), name(std::move(name)), take(take) {}
    BOOL PreTranslateMessage(MSG*) override
    {
        log.push_back(name);
        // Changes the loop's list while the loop is walking it; loop must be set whenever
        // removeOther is.
        if (removeOther)
            loop->RemoveMessageFilter(removeOther);
        return take;
    }
    std::vector<std::string>& log;
    std::string name;
    bool take;
    platform::CMessageLoop* loop = nullptr;
    Filter* removeOther = nullptr;
};

struct Idle : platform::CIdleHandler {
    BOOL OnIdle() override
    {
        ++calls;
        // Posts the quit message once only, so that no second one stays in the thread's queue for
        // a later test.
        if (calls == 1)
            ::PostQuitMessage(5);
        return FALSE;
    }
    int calls = 0;
};

// The newer filter runs first and removes the older one, which must then not be called in the same
// pass. A double registration would show as a second "second" in the log.
TEST(MessageLoopTest, NewestFilterFirstAndAFilterCanRemoveAnother)
{
    std::vector<std::string> log;
    platform::CMessageLoop loop;
    Filter first(log, "first", false), second(log, "second", false);
    second.loop = &loop;
    second.removeOther = &first;
    loop.AddMessageFilter(&first);
    loop.AddMessageFilter(&second);
    loop.AddMessageFilter(&second); // once only
    MSG msg{};
    EXPECT_FALSE(loop.PreTranslateMessage(&msg));
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));
}

TEST(MessageLoopTest, TakenMessageStopsTheFilters)
{
    std::vector<std::string> log;
    platform::CMessageLoop loop;
    Filter first(log, "first", false), second(log, "second", true);
    loop.AddMessageFilter(&first);
    loop.AddMessageFilter(&second);
    MSG msg{};
    EXPECT_TRUE(loop.PreTranslateMessage(&msg));
    EXPECT_EQ(log, (std::vector<std::string>{"second"}));
}

TEST(MessageLoopTest, RunsIdleHandlersAndReturnsTheQuitCode)
{
    platform::CMessageLoop loop;
    Idle idle;
    loop.AddIdleHandler(&idle);
    EXPECT_EQ(loop.Run(), 5);
    EXPECT_GE(idle.calls, 1);
    loop.RemoveIdleHandler(&idle);
}

} // namespace

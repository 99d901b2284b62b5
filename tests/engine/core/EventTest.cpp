/*
 * Checks what callback lists do when they change or throw during a call, and which result a
 * delegate with several callbacks returns.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Delegate.h"
#include "engine/core/Event.h"

using namespace engine;

namespace {

TEST(EventTest, AddRemoveDuringRaiseTakesEffectNextTime) {
    Event<int> e;
    std::vector<std::string> seen;
    EventToken self = 0;
    self = e.Add([&](int v) {
        seen.push_back("a" + std::to_string(v));
        // Removes itself and adds another handler in mid-raise: the first Invoke still reaches b
        // but not the new handler, which first runs with 2.
        e.Remove(self);
        e.Add([&](int w) { seen.push_back("late" + std::to_string(w)); });
    });
    e.Add([&](int v) { seen.push_back("b" + std::to_string(v)); });
    e.Invoke(1);
    e.Invoke(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "b2", "late2"}));
    EXPECT_FALSE(e.Remove(self));
}

TEST(EventTest, AThrowingHandlerLeavesTheEventUsable) {
    Event<> e;
    int calls = 0;
    EventToken bad = e.Add([] { throw std::runtime_error("x"); });
    e.Add([&] { ++calls; });
    EXPECT_THROW(e.Invoke(), std::runtime_error);
    e.Remove(bad);
    e.Invoke();
    // The throw cut the first Invoke short before this handler, so the single call comes from the
    // second.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(e.empty());
}

TEST(DelegateTest, MulticastWithLastResultAndEmptyDefault) {
    Delegate<int(int)> d;
    EXPECT_EQ(d(5), 0) << "an unset callback is skipped";
    auto first = d.Add([](int v) { return v + 1; });
    d += [](int v) { return v * 10; };
    // Both callbacks run, giving 6 and then 50; the last result is returned.
    EXPECT_EQ(d(5), 50);
    EXPECT_EQ(d.count(), 2u);
    d -= first;
    EXPECT_EQ(d.count(), 1u);
    d = nullptr;
    EXPECT_TRUE(d.empty());
    Delegate<void()> v = [] {};
    EXPECT_TRUE(static_cast<bool>(v));
}

}  // namespace

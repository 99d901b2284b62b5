/*
 * Tests a growable list whose arrays come from a static pool kept per element type. A list takes
 * an idle array when one is long enough, gives its old one back when it grows, trims or is
 * released, and the pool drops long unused arrays in small steps driven by a frame counter. The
 * fixture replaces that counter with its own field, so tests can jump thousands of frames. Many
 * checks compare storage pointers, because reuse of an array shows only in its address. The rest
 * covers editing, range insertion, iteration during changes and stable sorting.
 */
#include "app/BetterList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/time/Time.h"

namespace VKFramework {
namespace {

// Every test starts from an empty pool and a frame counter it controls.
class BetterListTest : public ::testing::Test {
protected:
    // Pool and frame source are static members of each instantiation, so int and string are set up
    // separately. A test with another element type must reset that pool itself.
    void SetUp() override {
        BetterList<int>::ResetPool();
        BetterList<std::string>::ResetPool();
        BetterList<int>::FrameSource = [this] { return frame; };
        BetterList<std::string>::FrameSource = [this] { return frame; };
    }
    // The lambdas capture this fixture, so the engine's counter has to go back in before the
    // fixture is destroyed, or a later lookup would call into a dead object.
    void TearDown() override {
        BetterList<int>::FrameSource = &engine::Time::frameCount;
        BetterList<std::string>::FrameSource = &engine::Time::frameCount;
        BetterList<int>::ResetPool();
        BetterList<std::string>::ResetPool();
    }

    static std::vector<int> Items(const BetterList<int>& list) { return {list.begin(), list.end()}; }
    // The values count up from first, so Fill(list, 3, 10) adds 10, 11 and 12 and a misplaced item
    // shows by its value.
    static void Fill(BetterList<int>& list, int count, int first = 0) {
        for (int i = 0; i < count; ++i) list.Add(first + i);
    }
    // Leaves one idle array of exactly `length` in the pool (plus whatever
    // growing to it gave up) and returns its storage.
    static int* PoolArrayOfLength(int length) {
        // With an empty pool, length 40 grows through 32 to 64, then Trim moves the items into an
        // array of exactly 40 and Release pools it. The returned pointer is for comparing
        // addresses only; the pool holds the array.
        BetterList<int> list;
        Fill(list, length);
        list.Trim();
        int* storage = list.buffer.get();
        list.Release();
        return storage;
    }

    // Read through the lambdas at each lookup, so assigning it moves the pool's clock at once.
    int frame = 1;
};

using BetterListPoolTest = BetterListTest;
using BetterListEditTest = BetterListTest;
using BetterListSortTest = BetterListTest;

TEST_F(BetterListTest, NewListHasNoBufferAndAnswersEveryQueryEmpty) {
    BetterList<std::string> list;
    EXPECT_FALSE(list.buffer);
    EXPECT_EQ(list.size, 0);
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_FALSE(list.Contains(""));
    EXPECT_EQ(list.IndexOf(""), -1);
    EXPECT_FALSE(list.Remove(""));
    EXPECT_EQ(list.Pop(), "");
    list.RemoveAt(0);
    list.Clear();
    list.Trim();
    list.Release();
    EXPECT_FALSE(list.buffer);
    EXPECT_FALSE(list.ToArray());
    EXPECT_THROW(list[0], engine::ArgumentError);
    // Trim and Release on a list without a buffer must not put anything into the pool.
    EXPECT_EQ(BetterList<std::string>::PoolIdleCount(32), 0);
}

// The limit is the capacity, here 32: index 31 works although size is 1, and index 32 throws.
// Writing past size does not make the slot part of the list.
TEST_F(BetterListTest, IndexerIsCheckedAgainstCapacityNotSize) {
    BetterList<int> list;
    list.Add(7);
    ASSERT_EQ(list.capacity(), 32);
    list[31] = 9;  // past size, inside the buffer: allowed
    EXPECT_EQ(list.buffer[31], 9);
    EXPECT_EQ(list[0], 7);
    EXPECT_EQ(list.size, 1);
    EXPECT_THROW(list[32], engine::ArgumentError);
    EXPECT_THROW(list[-1], engine::ArgumentError);
}

TEST_F(BetterListTest, IterationCoversOnlyTheItemsInUse) {
    BetterList<int> list;
    Fill(list, 3, 10);
    // Written directly behind the items in use; it would turn up in seen if iteration ran to the
    // capacity.
    list.buffer[5] = 99;
    std::vector<int> seen;
    for (int v : list) seen.push_back(v);
    EXPECT_EQ(seen, (std::vector<int>{10, 11, 12}));
    list.Clear();
    EXPECT_EQ(list.begin(), list.end());
}

TEST_F(BetterListTest, IterationRereadsTheListAtEveryStep) {
    struct Case {
        const char* name;
        int count;
        std::function<void(BetterList<int>&, int)> onItem;  // called with each item seen
        std::vector<int> expected;
    };
    // Holds 1 to 32, the items of the last case; grown adds the 99 that is appended while the loop
    // is running.
    std::vector<int> upTo32(32);
    for (int i = 0; i < 32; ++i) upTo32[static_cast<std::size_t>(i)] = i + 1;
    std::vector<int> grown = upTo32;
    grown.push_back(99);
    // Iteration goes by position. Removing 2 while it is the current item moves 3 into its slot,
    // the next step looks at index 2, which now equals size, and so 3 is not visited. Clear and
    // Release set size to 0, which ends the loop after the current item.
    const std::vector<Case> cases = {
        {"remove ahead", 3, [](BetterList<int>& l, int v) { if (v == 1) l.Remove(2); }, {1, 3}},
        {"remove the current item", 3, [](BetterList<int>& l, int v) { if (v == 2) l.Remove(2); }, {1, 2}},
        {"clear", 3, [](BetterList<int>& l, int v) { if (v == 1) l.Clear(); }, {1}},
        {"release", 3, [](BetterList<int>& l, int v) { if (v == 2) l.Release(); }, {1, 2}},
        {"add past the capacity", 32, [](BetterList<int>& l, int v) { if (v == 1) l.Add(99); }, grown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BetterList<int> list;
        Fill(list, c.count, 1);
        // The last case depends on this: its 32 items fill the buffer, so adding 99 must switch to
        // another array in the middle of the loop.
        ASSERT_EQ(list.capacity(), 32);
        std::vector<int> seen;
        // A range-for evaluates end() once, so stopping early or reaching the added 99 works only
        // if the comparison consults the list as it is now.
        for (int v : list) {
            seen.push_back(v);
            c.onItem(list, v);
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// Both requests go to Reserve on the same list, the first one to give it a starting buffer.
struct GrowthCase {
    int existingCapacityRequest;  // 0: start without a buffer
    int request;
    int expectedCapacity;
};

class BetterListGrowthTest : public BetterListTest, public ::testing::WithParamInterface<GrowthCase> {};

// The expected values fit one rule: double the request, round down to a multiple of 32, and use at
// least 32. So 100 gives 200 and then 192, and 200 gives 400 and then 384. A request that already
// fits leaves the capacity alone.
TEST_P(BetterListGrowthTest, ReserveWithAnEmptyPoolAllocatesTheDesiredLength) {
    const GrowthCase& c = GetParam();
    BetterList<int> list;
    if (c.existingCapacityRequest > 0) list.Reserve(c.existingCapacityRequest);
    list.Reserve(c.request);
    EXPECT_EQ(list.capacity(), c.expectedCapacity);
}

INSTANTIATE_TEST_SUITE_P(BetterListLengths, BetterListGrowthTest,
                         ::testing::Values(GrowthCase{0, 1, 32},      // the floor
                                           GrowthCase{0, 32, 32},
                                           GrowthCase{0, 33, 64},     // 2 x 33 rounded down to 64
                                           GrowthCase{0, 40, 64},
                                           GrowthCase{0, 64, 128},
                                           GrowthCase{0, 100, 192},
                                           GrowthCase{32, 33, 64},    // doubling
                                           GrowthCase{32, 20, 32},    // already big enough
                                           GrowthCase{64, 65, 128},
                                           GrowthCase{32, 200, 384}));  // doubling falls short

TEST_F(BetterListPoolTest, FirstAddTakesTheFirstNonEmptyLengthAtOrAbove32) {
    // Building a 40 also leaves its outgrown 32 and 64 arrays idle.
    int* a40 = PoolArrayOfLength(40);
    ASSERT_EQ(BetterList<int>::PoolIdleCount(32), 1);
    ASSERT_EQ(BetterList<int>::PoolIdleCount(40), 1);
    ASSERT_EQ(BetterList<int>::PoolIdleCount(64), 1);

    // The four lists live side by side to the end of the test, so each array taken stays out of
    // the pool while the next one is chosen.
    BetterList<int> first, second, third, fourth;
    first.Add(1);
    second.Add(1);
    third.Add(1);
    fourth.Add(1);
    EXPECT_EQ(first.capacity(), 32);
    EXPECT_EQ(second.buffer.get(), a40);  // the emptied 32 is skipped
    EXPECT_EQ(third.capacity(), 64);
    EXPECT_EQ(fourth.capacity(), 32);  // nothing idle left: a new one
    EXPECT_NE(fourth.buffer.get(), first.buffer.get());
    // The three idle arrays are now all in use, and the new 32 belongs to the fourth list.
    EXPECT_EQ(BetterList<int>::PoolIdleCount(32) + BetterList<int>::PoolIdleCount(40) +
                  BetterList<int>::PoolIdleCount(64),
              0);
}

TEST_F(BetterListPoolTest, The33rdAddTakesAnIdle40AndGivesUpThe32) {
    // This leaves a 32, a 40 and a 64 idle, so the Fill below starts on the pooled 32 and
    // allocates nothing.
    int* a40 = PoolArrayOfLength(40);
    BetterList<int> list;
    Fill(list, 32);
    int* a32 = list.buffer.get();
    ASSERT_EQ(list.capacity(), 32);
    // Item 33 no longer fits. The search starts at 33, finds the idle 40 before the 64, copies the
    // items over and pools the 32.
    list.Add(32);
    EXPECT_EQ(list.buffer.get(), a40);
    EXPECT_EQ(list.capacity(), 40);
    std::vector<int> expected(33);
    for (int i = 0; i < 33; ++i) expected[i] = i;
    EXPECT_EQ(Items(list), expected);

    BetterList<int> next;
    // Takes the 32 just given up, not the 64 that is idle as well.
    next.Add(5);
    EXPECT_EQ(next.buffer.get(), a32);
}

TEST_F(BetterListPoolTest, TrimShrinksToSizeAndTheOldArrayServesTheNextList) {
    BetterList<std::string> list;
    for (const char* s : {"a", "b", "c", "d", "e"}) list.Add(s);
    std::string* old = list.buffer.get();
    // Five items sit in a 32-slot array, so Trim copies them into one of length 5 and pools the
    // 32.
    list.Trim();
    EXPECT_EQ(list.capacity(), 5);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()),
              (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(BetterList<std::string>::PoolIdleCount(32), 1);

    BetterList<std::string> other;
    other.Add("x");
    // The same storage comes back with its old strings. Only slot 0 is overwritten by the Add,
    // which is why code must not read past size and expect default values.
    EXPECT_EQ(other.buffer.get(), old);
    EXPECT_EQ(other.buffer[1], "b");  // pooled arrays are not cleared
}

TEST_F(BetterListPoolTest, TrimOfAFullOrEmptyList) {
    BetterList<int> full;
    Fill(full, 32);
    int* storage = full.buffer.get();
    // Size equals capacity, so there is nothing to shrink and the array stays the same.
    full.Trim();
    EXPECT_EQ(full.buffer.get(), storage);

    // With size 0, Trim gives the buffer away entirely instead of keeping one of length 0.
    full.Clear();
    full.Trim();
    EXPECT_FALSE(full.buffer);
    EXPECT_EQ(BetterList<int>::PoolIdleCount(32), 1);
}

TEST_F(BetterListPoolTest, TrimReusesAnIdleArrayOfExactlyThatLength) {
    // The helper leaves a 32 and a 5 idle; the list below fills the 32, and its Trim must pick up
    // the 5 instead of allocating.
    int* a5 = PoolArrayOfLength(5);
    BetterList<int> list;
    Fill(list, 5, 100);
    list.Trim();
    EXPECT_EQ(list.buffer.get(), a5);
    EXPECT_EQ(Items(list), (std::vector<int>{100, 101, 102, 103, 104}));
}

TEST_F(BetterListPoolTest, ReleaseHandsTheBufferToTheNextList) {
    BetterList<int> list;
    Fill(list, 3);
    int* storage = list.buffer.get();
    list.Release();
    EXPECT_FALSE(list.buffer);
    EXPECT_EQ(list.size, 0);

    BetterList<int> next;
    // A request for 10 is raised to the minimum of 32, so the released array fits it.
    next.Reserve(10);
    EXPECT_EQ(next.buffer.get(), storage);
}

TEST_F(BetterListPoolTest, IdleArraysOfOneLengthAreHandedOutOldestFirst) {
    BetterList<int> a, b, c;
    for (BetterList<int>* list : {&a, &b, &c}) list->Add(1);
    // The release order b, a, c differs from the order of creation, so the test can tell oldest
    // released from oldest allocated.
    int* order[] = {b.buffer.get(), a.buffer.get(), c.buffer.get()};
    b.Release();
    a.Release();
    c.Release();
    ASSERT_EQ(BetterList<int>::PoolIdleCount(32), 3);
    for (int* expected : order) {
        BetterList<int> next;
        next.Add(2);
        EXPECT_EQ(next.buffer.get(), expected);
        next.buffer = nullptr;  // keep it out of the pool again
    }
}

TEST_F(BetterListPoolTest, ToArrayIsTheListsOwnTrimmedBuffer) {
    BetterList<int> list;
    EXPECT_FALSE(list.ToArray());
    Fill(list, 3, 7);
    // ToArray trims first, taking the capacity from 32 to 3, and then hands out the buffer itself
    // without a copy. Writes through either one are seen by the other.
    Array<int> array = list.ToArray();
    ASSERT_EQ(array.length, 3);
    EXPECT_EQ(array.get(), list.buffer.get());
    EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{7, 8, 9}));
    array[0] = 70;  // aliasing: the list sees it
    EXPECT_EQ(list[0], 70);
}

// Power-of-two lengths are never cleaned; others lose their idle arrays when
// a cleaning step reaches them 12000 frames after their last use. Each case
// starts with the nodes 5 and 32 (one idle array each, last used at frame
// 100) and the cleaner pointing at the 32.
class BetterListCleaningTest : public BetterListTest {
protected:
    // The order matters: the base class empties the pool and installs the frame source, and frame
    // must be 100 before the arrays are pooled, since that is the last use the cleaner measures
    // from.
    void SetUp() override {
        BetterListTest::SetUp();
        frame = 100;
        PoolArrayOfLength(5);
        ASSERT_EQ(BetterList<int>::PoolIdleCount(5), 1);
        ASSERT_EQ(BetterList<int>::PoolIdleCount(32), 1);
    }
    // Takes and returns a 128-slot array: one cleaning step (when this frame
    // has not had one) that touches neither the 5 nor the 32.
    static void Probe() {
        // Reserve(64) on a list without a buffer wants 128 slots, so neither idle array can serve
        // it and their last-use frames stay at 100.
        BetterList<int> list;
        list.Reserve(64);
        list.Release();
    }
    // One step per frame, visiting the 32, then the 128, then the 5.
    void VisitAllAt(int first, int second, int third) {
        // The cleaner moves on by one node per step, so the third frame is the one at which the 5
        // is judged.
        for (int f : {first, second, third}) {
            frame = f;
            Probe();
        }
    }
};

TEST_F(BetterListCleaningTest, OddLengthKeepsItsArraysFor11999FramesOfDisuse) {
    // The 5 is reached at frame 12099, which is 11999 frames after its last use and one short of
    // the limit.
    VisitAllAt(200, 201, 100 + 11999);
    EXPECT_EQ(BetterList<int>::PoolIdleCount(5), 1);
}

TEST_F(BetterListCleaningTest, OddLengthLosesItsArraysAt12000FramesPowerOfTwoNever) {
    // At frame 12100 the disuse is exactly 12000, so the limit itself already counts as expired.
    VisitAllAt(200, 201, 100 + 12000);
    EXPECT_EQ(BetterList<int>::PoolIdleCount(5), 0);

    // Three steps bring the cleaner round to the 32 again, which by then has been idle for 89900
    // frames and is still kept for its length.
    VisitAllAt(90000, 90001, 90002);  // the 32 reached long unused
    EXPECT_EQ(BetterList<int>::PoolIdleCount(32), 1);

    // The emptied node still answers: a new 5-slot array is allocated.
    BetterList<int> list;
    // The items are collected in the idle 32, so Trim is what asks the emptied node for an array
    // of 5.
    Fill(list, 5);
    list.Trim();
    EXPECT_EQ(list.capacity(), 5);
}

TEST_F(BetterListCleaningTest, AtMostOneStepPerFrameHoweverManyLookups) {
    // Far beyond the limit for the 5, so its survival can only come from the cleaner not having
    // reached it. If each lookup took a step, the third Probe would already remove it.
    frame = 50000;
    for (int i = 0; i < 5; ++i) Probe();  // visits the 32 only
    EXPECT_EQ(BetterList<int>::PoolIdleCount(5), 1);
    frame = 50001;
    Probe();  // the 128
    frame = 50002;
    Probe();  // the 5
    EXPECT_EQ(BetterList<int>::PoolIdleCount(5), 0);
}

// The item inserted is 99, into a list holding 10, 11 and 12.
struct InsertCase {
    int index;
    std::vector<int> expected;
};

class BetterListInsertTest : public BetterListTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(BetterListInsertTest, InsertPlacesOrAppends) {
    BetterList<int> list;
    Fill(list, 3, 10);
    list.Insert(GetParam().index, 99);
    EXPECT_EQ(Items(list), GetParam().expected);
}

// Insert does not throw for an index outside the items in use: -1, the size 3 and 8 all append.
// InsertRange is stricter and rejects such an index.
INSTANTIATE_TEST_SUITE_P(BetterListIndices, BetterListInsertTest,
                         ::testing::Values(InsertCase{0, {99, 10, 11, 12}}, InsertCase{2, {10, 11, 99, 12}},
                                           InsertCase{3, {10, 11, 12, 99}},    // at size: append
                                           InsertCase{8, {10, 11, 12, 99}},    // size + 5
                                           InsertCase{-1, {10, 11, 12, 99}}));

// Inserting into 32 of 32 slots needs 33, which gives a capacity of 64. Items from index 1 on move
// up by one, so the last value, 31, ends at index 32.
TEST_F(BetterListEditTest, InsertIntoAFullBufferGrowsFirst) {
    BetterList<int> list;
    Fill(list, 32);
    list.Insert(1, -1);
    EXPECT_EQ(list.capacity(), 64);
    ASSERT_EQ(list.size, 33);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], -1);
    EXPECT_EQ(list[2], 1);
    EXPECT_EQ(list[32], 31);
}

TEST_F(BetterListEditTest, ItemsTakenFromTheListItself) {
    BetterList<std::string> list;
    for (const char* s : {"a", "b", "c"}) list.Add(s);
    // The argument refers to slot 2 of the same buffer. After the shift that slot holds b, so the
    // value has to be secured before items move; c is expected at the front.
    list.Insert(0, list[2]);  // the shift must not change what is inserted
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), (std::vector<std::string>{"c", "a", "b", "c"}));

    while (list.size < 32) list.Add("x");
    // Slot 1 holds a since the insert above.
    list.Add(list[1]);  // grows while the item lives in the old buffer
    EXPECT_EQ(list.size, 33);
    EXPECT_EQ(list[32], "a");
}

TEST_F(BetterListEditTest, RemoveAtShiftsDownAndClearsTheFreedSlot) {
    BetterList<std::string> list;
    for (const char* s : {"a", "b", "c"}) list.Add(s);
    list.RemoveAt(0);
    ASSERT_EQ(list.size, 2);
    EXPECT_EQ(list[0], "b");
    EXPECT_EQ(list[1], "c");
    // The slot left behind is reset to the default value, so the removed list does not hold on to
    // an extra copy of c.
    EXPECT_EQ(list.buffer[2], "");

    list.RemoveAt(1);  // the last item
    EXPECT_EQ(list.size, 1);
    EXPECT_EQ(list.buffer[1], "");

    // With size 1 these are below the range, equal to size and beyond it; each call is ignored
    // without throwing.
    for (int index : {-1, 1, 5}) {
        list.RemoveAt(index);
        EXPECT_EQ(list.size, 1) << index;
    }
}

TEST_F(BetterListEditTest, ClearKeepsTheContentsPopClearsTheSlot) {
    BetterList<std::string> list;
    list.Add("a");
    list.Add("b");
    // Clear only sets size to 0, which is cheap but keeps the strings alive in the buffer until
    // they are overwritten.
    list.Clear();
    EXPECT_EQ(list.size, 0);
    EXPECT_EQ(list.buffer[0], "a");
    EXPECT_EQ(list.buffer[1], "b");
    // Slot 0 still holds a, but Pop goes by size and returns the default value.
    EXPECT_EQ(list.Pop(), "");  // size 0

    list.Add("x");
    list.Add("y");
    EXPECT_EQ(list.Pop(), "y");
    EXPECT_EQ(list.size, 1);
    EXPECT_EQ(list.buffer[1], "");
}

TEST_F(BetterListEditTest, RemoveContainsAndIndexOfSeeOnlyItemsInUse) {
    BetterList<int> list;
    for (int v : {4, 5, 4, 6}) list.Add(v);
    // The searches must stop at size 4 and not find this value.
    list.buffer[10] = 8;  // past size
    EXPECT_EQ(list.IndexOf(4), 0);
    EXPECT_EQ(list.IndexOf(6), 3);
    EXPECT_FALSE(list.Contains(8));
    EXPECT_EQ(list.IndexOf(8), -1);

    // The 4 at index 0 goes and the one at index 2 moves down to index 1.
    EXPECT_TRUE(list.Remove(4));  // the first one only
    EXPECT_EQ(Items(list), (std::vector<int>{5, 4, 6}));
    EXPECT_FALSE(list.Remove(7));
    EXPECT_EQ(list.size, 3);
}

TEST_F(BetterListEditTest, InsertRangeMovesTheTailUp) {
    BetterList<int> list;
    list.Add(1);
    list.Add(2);
    // The tail, here only 2, moves up by three places from index 1 to index 4 before 7, 8 and 9
    // are written into the gap.
    list.InsertRange(1, std::vector<int>{7, 8, 9}, 3);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 7, 8, 9, 2}));
    EXPECT_EQ(list[4], 2);

    list.AddRange(std::vector<int>{5, 6}, 10);  // count bounded by the collection
    EXPECT_EQ(Items(list), (std::vector<int>{1, 7, 8, 9, 2, 5, 6}));
}

TEST_F(BetterListEditTest, InsertRangeGrowsToFit) {
    BetterList<int> list;
    Fill(list, 30);
    std::vector<int> more(10, -5);
    // 30 items plus 10 need 40 slots, and the 32 grows to 64. The old item at index 2 moves to 12
    // and the last one, 29, moves from index 29 to 39.
    list.InsertRange(2, more, 10);
    EXPECT_EQ(list.size, 40);
    EXPECT_EQ(list.capacity(), 64);
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(list[2], -5);
    EXPECT_EQ(list[11], -5);
    EXPECT_EQ(list[12], 2);
    EXPECT_EQ(list[39], 29);
}

// The index is a position in the list, while start and count select from the source collection.
struct RangeCase {
    const char* name;
    int index;
    int start;
    int count;
    std::vector<int> expected;  // ignored when it throws
    bool throws;
};

class BetterListRangeTest : public BetterListTest, public ::testing::WithParamInterface<RangeCase> {};

// Into {1, 2} from {10, 20, 30, 40}.
TEST_P(BetterListRangeTest, InsertRangeFromAStartIndex) {
    const RangeCase& c = GetParam();
    BetterList<int> list;
    list.Add(1);
    list.Add(2);
    const std::vector<int> source{10, 20, 30, 40};
    // The arguments are checked before anything moves, so a rejected call leaves the list as it
    // was.
    if (c.throws) {
        EXPECT_THROW(list.InsertRange(c.index, c.start, source, c.count), engine::ArgumentError);
        EXPECT_EQ(Items(list), (std::vector<int>{1, 2}));
    } else {
        list.InsertRange(c.index, c.start, source, c.count);
        EXPECT_EQ(Items(list), c.expected);
    }
}

// The index may run from 0 to the list's size of 2 and start from 0 to the source's length of 4,
// both ends included. Start is measured against the source, so 3 is valid although the list has
// two items. A count of 10 from start 1 is cut to the three items left, and a negative count
// inserts nothing.
INSTANTIATE_TEST_SUITE_P(
    BetterListCases, BetterListRangeTest,
    ::testing::Values(RangeCase{"Middle", 1, 1, 2, {1, 20, 30, 2}, false},
                      RangeCase{"CountPastTheEndIsBounded", 2, 1, 10, {1, 2, 20, 30, 40}, false},
                      RangeCase{"StartAtTheEndInsertsNothing", 0, 4, 3, {1, 2}, false},
                      RangeCase{"StartPastSizeIsFine", 0, 3, 1, {40, 1, 2}, false},
                      RangeCase{"ZeroCount", 0, 0, 0, {1, 2}, false},
                      RangeCase{"NegativeCount", 0, 0, -3, {1, 2}, false},
                      RangeCase{"StartPastTheCollection", 0, 5, 1, {}, true},
                      RangeCase{"NegativeStart", 0, -1, 1, {}, true},
                      RangeCase{"NegativeIndex", -1, 0, 1, {}, true},
                      RangeCase{"IndexPastSize", 3, 0, 1, {}, true}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST_F(BetterListEditTest, InsertRangeFromPointers) {
    BetterList<int> list;
    list.InsertRange(5, nullptr, 0, 3);  // no collection: nothing, not even the index check
    EXPECT_EQ(list.size, 0);
    const int source[] = {3, 4, 5};
    // The pointer form takes the source length and then the count, so 3 and 2 append just 3 and 4.
    list.AddRange(source, 3, 2);
    // Starting at the third element with a length of 1 puts 5 at the front.
    list.InsertRange(0, source + 2, 1, 1);
    EXPECT_EQ(Items(list), (std::vector<int>{5, 3, 4}));
    // An empty collection is still a collection: the index is checked.
    EXPECT_THROW(list.InsertRange(9, std::vector<int>{}, 1), engine::ArgumentError);
}

TEST_F(BetterListSortTest, SortsAscendingAndKeepsEqualItemsInOrder) {
    BetterList<std::pair<int, int>> list;
    // The fixture resets only the int and string pools, so this element type is reset here.
    BetterList<std::pair<int, int>>::ResetPool();
    std::mt19937 rng(42);
    std::vector<std::pair<int, int>> reference;
    for (int i = 0; i < 80; ++i) {
        // The first member is the sort key from 0 to 9 and the second the position of adding.
        // Eighty items on ten keys must produce equal keys, and the position shows whether two of
        // them changed places. The fixed seed repeats the same data on each run.
        std::pair<int, int> item{static_cast<int>(rng() % 10), i};
        list.Add(item);
        reference.push_back(item);
    }
    // Looks at the key only; comparing the position too would hide an unstable sort. With keys
    // from 0 to 9 the subtraction cannot overflow.
    auto byKey = [](const std::pair<int, int>& l, const std::pair<int, int>& r) { return l.first - r.first; };
    list.Sort(byKey);
    std::stable_sort(reference.begin(), reference.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    EXPECT_EQ((std::vector<std::pair<int, int>>(list.begin(), list.end())), reference);
    BetterList<std::pair<int, int>>::ResetPool();
}

TEST_F(BetterListSortTest, EdgeOrders) {
    BetterList<int>::CompareFunc ascending = [](const int& l, const int& r) { return l - r; };
    struct Case {
        std::vector<int> input;
        std::vector<int> expected;
    };
    // The inputs cover no items, one item, a swapped pair, a fully reversed list, a disorder only
    // in the last pair, and a smallest item that has to travel from the end to the front.
    for (const Case& c : {Case{{}, {}}, Case{{1}, {1}}, Case{{2, 1}, {1, 2}}, Case{{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
                          Case{{1, 2, 3, 5, 4}, {1, 2, 3, 4, 5}}, Case{{1, 2, 9, 3, 4, 0}, {0, 1, 2, 3, 4, 9}}}) {
        BetterList<int> list;
        for (int v : c.input) list.Add(v);
        list.Sort(ascending);
        EXPECT_EQ(Items(list), c.expected);
    }

    BetterList<int> list;
    for (int v : {3, 1, 2}) list.Add(v);
    list.buffer[3] = -1;  // past size: untouched
    // A comparison that calls all items equal must leave 3, 1, 2 in the order they were added.
    list.Sort([](const int&, const int&) { return 0; });
    EXPECT_EQ(Items(list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(list.buffer[3], -1);
}

}  // namespace
}  // namespace VKFramework

/*
 * Tests the typed Promise<T> and the untyped PromiseState beneath it, from single settles to
 * chains of 10000 links. Handlers run synchronously, either inside the call that settles a promise
 * or inside Then when it has already settled, so results are checked on the next line without any
 * waiting. Copies share one state, and a rejection that nobody handled is logged when the last
 * reference to it goes. That is why tests that expect a quiet log end with a Catch on a rejected
 * promise, and why those that expect a report drop the promise before counting.
 */
#include "engine/promise/Promise.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/log/LogCapture.h"
#include "engine/core/Variant.h"

namespace engine {
namespace {

// Gives the what() text of a std::exception and "unknown error" for any other thrown type, such as
// an int.
std::string WhatOf(const std::exception_ptr& e) { return PromiseState::Describe(e); }

// A promise settled from outside, as a loader would.
template <typename T>
struct Deferred {
    // Both functions must be declared before promise. Members are initialised in declaration
    // order, and the executor assigns these two while promise is being initialised, so they have
    // to exist by then.
    typename Promise<T>::ResolveFn resolve;
    typename Promise<T>::RejectFn reject;
    // The captured this is used only while the executor runs inside Create, so the settle
    // functions do not depend on it later.
    Promise<T> promise = Promise<T>::Create([this](auto res, auto rej) {
        resolve = res;
        reject = rej;
    });
};

std::exception_ptr Error(const std::string& what) { return std::make_exception_ptr(std::runtime_error(what)); }

// ---------------------------------------------------------------- basics

TEST(PromiseBasics, FirstSettleWins) {
    struct Case {
        const char* name;
        // Spelling out the parameter types lets generic lambdas that take auto share one table.
        std::function<void(std::function<void(int)>, std::function<void(std::exception_ptr)>)> executor;
        PromiseState::Status status;
        int value;
        // Compared only when the promise ends up rejected, just as value is compared only when it
        // resolves; the other rows hold fillers.
        const char* error;
    };
    // The first settle decides, and a later throw counts as a late settle: in "resolve, throw" the
    // promise keeps 3 and the exception is dropped.
    const Case cases[] = {
        {"resolve, resolve", [](auto res, auto) { res(1); res(2); }, PromiseState::Status::Resolved, 1, ""},
        {"resolve, reject", [](auto res, auto rej) { res(1); rej(Error("late")); }, PromiseState::Status::Resolved, 1, ""},
        {"reject, resolve", [](auto res, auto rej) { rej(Error("first")); res(2); }, PromiseState::Status::Rejected, 0, "first"},
        {"reject, reject", [](auto, auto rej) { rej(Error("first")); rej(Error("second")); }, PromiseState::Status::Rejected, 0, "first"},
        {"resolve, throw", [](auto res, auto) { res(3); throw std::runtime_error("after"); }, PromiseState::Status::Resolved, 3, ""},
        {"throw", [](auto, auto) { throw std::runtime_error("thrown"); }, PromiseState::Status::Rejected, 0, "thrown"},
        {"nothing", [](auto, auto) {}, PromiseState::Status::Pending, 0, ""},
    };
    for (const auto& c : cases) {
        // Declared before p so that it is destroyed after it and catches the reports of the
        // rejected cases, which get no handler.
        LogCapture log;
        Promise<int> p(c.executor);
        ASSERT_EQ(p.status(), c.status) << c.name;
        if (p.isResolved()) {
            EXPECT_EQ(p.value(), c.value) << c.name;
        }
        if (p.isRejected()) {
            EXPECT_EQ(WhatOf(p.error()), c.error) << c.name;
        }
        // A resolved promise must have a null error(), even when a reject or a throw followed the
        // resolve.
        EXPECT_FALSE(p.isResolved() && p.error()) << c.name;
    }
}

TEST(PromiseBasics, ExecutorRunsAtOnceAndResolveMayComeLater) {
    bool ran = false;
    // Holds the resolve function beyond the executor's return, so the promise can be settled after
    // Create has finished.
    std::function<void(std::string)> keep;
    auto p = Promise<std::string>::Create([&](auto resolve, auto) {
        ran = true;
        keep = resolve;
    });
    EXPECT_TRUE(ran);
    auto copy = p;  // copies share one promise
    EXPECT_TRUE(copy.isPending());
    keep("done");
    EXPECT_TRUE(p.isResolved());
    EXPECT_EQ(copy.value(), "done");
    // Reading the value of a pending promise throws; it neither blocks nor returns a default.
    EXPECT_THROW(Promise<int>::Create([](auto, auto) {}).value(), std::logic_error);
}

TEST(PromiseBasics, Factories) {
    // The rejected promises below never get a handler, so their reports go into this capture. The
    // test makes no claim about their number.
    LogCapture log;
    EXPECT_EQ(Promise<int>::Resolved(7).value(), 7);
    EXPECT_TRUE(Promise<void>::Resolved().isResolved());
    EXPECT_EQ(WhatOf(Promise<int>::Rejected("boom").error()), "boom");
    EXPECT_EQ(WhatOf(Promise<void>::Rejected(std::make_exception_ptr(std::out_of_range("range"))).error()), "range");
    // A null error still leaves something to report.
    auto nullRejected = Promise<int>::Rejected(std::exception_ptr());
    EXPECT_TRUE(nullRejected.isRejected());
    EXPECT_NE(nullRejected.error(), nullptr);
    // 42 is not a std::exception, so there is no what() to read.
    EXPECT_EQ(WhatOf(std::make_exception_ptr(42)), "unknown error");
}

// ---------------------------------------------------------------- Then

TEST(PromiseThen, HandlerResultShapesTheChainedPromise) {
    // The handler's return type sets the chained type: 21 * 2 is 42, and to_string makes it a
    // Promise<std::string>.
    auto asText = Promise<int>::Resolved(21).Then([](int n) { return std::to_string(n * 2); });
    static_assert(std::is_same_v<decltype(asText), Promise<std::string>>);
    EXPECT_EQ(asText.value(), "42");

    int seen = 0;
    auto nothing = Promise<int>::Resolved(5).Then([&](const int& n) { seen = n; });
    static_assert(std::is_same_v<decltype(nothing), Promise<void>>);
    EXPECT_TRUE(nothing.isResolved());
    EXPECT_EQ(seen, 5);

    // A Promise<void> has no value to pass on, so its handler takes no argument.
    auto fromVoid = Promise<void>::Resolved().Then([] { return 1.5; });
    static_assert(std::is_same_v<decltype(fromVoid), Promise<double>>);
    EXPECT_EQ(fromVoid.value(), 1.5);
}

TEST(PromiseThen, ReturnedPromiseIsAdopted) {
    Deferred<double> inner;
    Deferred<int> source;
    auto chained = source.promise.Then([&](int) { return inner.promise; });
    static_assert(std::is_same_v<decltype(chained), Promise<double>>);
    // Runs the handler, which returns a promise that is still pending. The chained promise now
    // follows that one, so the 1 is used up here and 2.5 is what arrives in the end.
    source.resolve(1);
    EXPECT_TRUE(chained.isPending()) << "waits for the returned promise";
    inner.resolve(2.5);
    EXPECT_EQ(chained.value(), 2.5);

    LogCapture log;
    auto adoptsRejection = Promise<int>::Resolved(1).Then([](int) { return Promise<int>::Rejected("inner failed"); });
    EXPECT_EQ(WhatOf(adoptsRejection.error()), "inner failed");
    // Adopting the inner rejection counts as handling it, which leaves only the outer promise in
    // need of a handler to keep the log empty.
    adoptsRejection.Catch([](std::exception_ptr) { return 0; });
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

TEST(PromiseThen, AdoptingItselfRejects) {
    Deferred<int> source;
    // Optional because the handler has to name the very promise that Then is about to return. It
    // is filled before source is resolved, so the dereference in the handler is valid.
    std::optional<Promise<int>> self;
    self = source.promise.Then([&](int) { return *self; });
    LogCapture log;
    // The handler returns the promise that is waiting for the handler's result. Following it would
    // leave it pending forever, so it is rejected with an error that says so.
    source.resolve(1);
    ASSERT_TRUE(self->isRejected());
    EXPECT_NE(WhatOf(self->error()).find("itself"), std::string::npos);
    self->Catch([](std::exception_ptr) { return 0; });
}

TEST(PromiseThen, ThrowRejectsAndRejectionPassesThrough) {
    LogCapture log;
    int laterCalls = 0;
    std::string caught;
    // The throw skips both Then handlers and reaches the Catch. That handler returns normally, so
    // the end of the chain is resolved, not rejected. The explicit int return type is needed
    // because a lambda that only throws would otherwise return void.
    auto end = Promise<int>::Resolved(1)
                   .Then([](int) -> int { throw std::runtime_error("handler failed"); })
                   .Then([&](int n) { ++laterCalls; return n; })
                   .Then([&](int) { ++laterCalls; })
                   .Catch([&](std::exception_ptr e) { caught = WhatOf(e); });
    EXPECT_EQ(laterCalls, 0);
    EXPECT_EQ(caught, "handler failed");
    EXPECT_TRUE(end.isResolved());
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

TEST(PromiseThen, OnRejectedHandlesOnlyRejections) {
    int rejectedCalls = 0;
    // Of the two handlers only the one matching the outcome runs: 3 + 1 gives 4 and the rejection
    // handler is never called. Both must yield the same chained type.
    auto fromValue = Promise<int>::Resolved(3).Then([](int n) { return n + 1; },
                                                    [&](std::exception_ptr) { ++rejectedCalls; return -1; });
    EXPECT_EQ(fromValue.value(), 4);
    EXPECT_EQ(rejectedCalls, 0);

    int resolvedCalls = 0;
    auto fromError = Promise<int>::Rejected("bad").Then([&](int n) { ++resolvedCalls; return n; },
                                                       [](std::exception_ptr e) { return static_cast<int>(WhatOf(e).size()); });
    // The rejection handler returns the length of "bad", so the chain recovers with 3.
    EXPECT_EQ(fromError.value(), 3);
    EXPECT_EQ(resolvedCalls, 0);

    // onRejected may return a promise of the chained type too.
    auto adopted = Promise<int>::Rejected("x").Then([](int n) { return n; },
                                                   [](std::exception_ptr) { return Promise<int>::Resolved(9); });
    EXPECT_EQ(adopted.value(), 9);
}

TEST(PromiseThen, DeliveryOrder) {
    Deferred<int> d;
    std::vector<std::string> order;
    d.promise.Then([&](int) {
        order.push_back("a");
        // Attached to a promise that is settled but still delivering: runs
        // after the handlers attached before it.
        d.promise.Then([&](int) { order.push_back("late"); });
    });
    d.promise.Then([&](int) { order.push_back("b"); });
    d.promise.Then([&](int) { order.push_back("c"); });
    EXPECT_TRUE(order.empty());
    // Delivery happens inside this call. "a" attaches "late" while b and c are still queued, so
    // "late" goes behind them.
    d.resolve(1);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "late"}));

    // Once delivery is over, a new handler runs before Then returns.
    bool ran = false;
    d.promise.Then([&](int) { ran = true; });
    EXPECT_TRUE(ran);
}

// ---------------------------------------------------------------- Catch / Finally

TEST(PromiseCatch, RecoversRethrowsOrPassesValues) {
    LogCapture log;
    // The handler's result becomes the value of a promise of the original type, whether returned
    // plainly as 5 or through a promise that holds 6.
    EXPECT_EQ(Promise<int>::Rejected("x").Catch([](std::exception_ptr) { return 5; }).value(), 5);
    EXPECT_EQ(Promise<int>::Rejected("x").Catch([](std::exception_ptr) { return Promise<int>::Resolved(6); }).value(), 6);
    EXPECT_TRUE(Promise<void>::Rejected("x").Catch([](std::exception_ptr) {}).isResolved());

    int calls = 0;
    // With nothing to catch, the value 8 passes through unchanged and the handler's 0 is never
    // produced.
    EXPECT_EQ(Promise<int>::Resolved(8).Catch([&](std::exception_ptr) { ++calls; return 0; }).value(), 8);
    EXPECT_EQ(calls, 0);

    auto original = Error("kept");
    auto rethrown = Promise<int>::Rejected(original).Catch([](std::exception_ptr e) -> int { std::rethrow_exception(e); });
    // Compares the exception pointers and not their texts, so rethrowing has to keep the same
    // error object.
    EXPECT_EQ(rethrown.error(), original);
    // A rethrown error belongs to a new promise, which needs its own handler or it would be logged
    // and break the count below.
    rethrown.Catch([](std::exception_ptr) { return 0; });
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

TEST(PromiseFinally, RunsOnEitherOutcomeAndPassesItThrough) {
    LogCapture log;
    std::vector<std::string> order;
    Deferred<int> d;
    // The Finally handler gets no value and its return does not replace the one passing by: 2
    // becomes 20 in the first step and is still 20 after it.
    auto end = d.promise.Then([&](int n) { order.push_back("then"); return n * 10; })
                   .Finally([&] { order.push_back("finally"); })
                   .Then([&](int n) { order.push_back("after " + std::to_string(n)); return n; });
    d.resolve(2);
    EXPECT_EQ(order, (std::vector<std::string>{"then", "finally", "after 20"}));
    EXPECT_EQ(end.value(), 20);

    bool ran = false;
    auto error = Error("kept");
    auto rejected = Promise<int>::Rejected(error).Finally([&] { ran = true; });
    EXPECT_TRUE(ran);
    // The same exception object comes out of Finally, so the error is passed along and not
    // wrapped.
    EXPECT_EQ(rejected.error(), error);
    rejected.Catch([](std::exception_ptr) { return 0; });
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

TEST(PromiseFinally, ThrowReplacesTheOutcome) {
    LogCapture log;
    const std::vector<Promise<int>> sources = {Promise<int>::Resolved(1), Promise<int>::Rejected("original")};
    for (const auto& source : sources) {
        // A throw in the Finally handler wins over either outcome: it replaces the value 1 in the
        // first round and the error "original" in the second.
        auto p = source.Finally([] { throw std::runtime_error("cleanup failed"); });
        ASSERT_TRUE(p.isRejected());
        EXPECT_EQ(WhatOf(p.error()), "cleanup failed");
        p.Catch([](std::exception_ptr) { return 0; });
    }
}

// ---------------------------------------------------------------- All / Race

TEST(PromiseAll, KeepsListOrder) {
    // Builds three separate Deferred objects, each with its own promise. Copies of one object
    // would all share a single promise.
    std::vector<Deferred<int>> ds(3);
    auto all = Promise<int>::All({ds[0].promise, ds[1].promise, ds[2].promise});
    static_assert(std::is_same_v<decltype(all), Promise<std::vector<int>>>);
    // Settled in the order 2, 0, 1. Each value is stored by its place in the list and not by
    // arrival, so the result is 10, 20, 30, and it is complete only after the last input resolves.
    ds[2].resolve(30);
    ds[0].resolve(10);
    EXPECT_TRUE(all.isPending());
    ds[1].resolve(20);
    EXPECT_EQ(all.value(), (std::vector<int>{10, 20, 30}));
}

TEST(PromiseAll, FirstRejectionWins) {
    LogCapture log;
    std::vector<Deferred<int>> ds(3);
    auto all = Promise<int>::All({ds[0].promise, ds[1].promise, ds[2].promise});
    ds[0].resolve(1);
    ds[1].reject(Error("second"));
    // Too late to change the result. It is not logged either, because All has attached itself to
    // each input, which counts as handling it.
    ds[2].reject(Error("third"));
    ASSERT_TRUE(all.isRejected());
    EXPECT_EQ(WhatOf(all.error()), "second");
    // The recovery value has to match the type of the combined promise, here a vector.
    all.Catch([](std::exception_ptr) { return std::vector<int>{}; });
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

TEST(PromiseAll, VoidAndEmpty) {
    // With no inputs there is nothing to wait for, so the result is resolved at once instead of
    // staying pending.
    EXPECT_TRUE(Promise<int>::All({}).value().empty());
    EXPECT_TRUE(Promise<void>::All({}).isResolved());

    std::vector<Deferred<void>> ds(2);
    auto all = Promise<void>::All({ds[0].promise, ds[1].promise});
    static_assert(std::is_same_v<decltype(all), Promise<void>>);
    ds[1].resolve();
    EXPECT_TRUE(all.isPending());
    ds[0].resolve();
    EXPECT_TRUE(all.isResolved());
}

TEST(PromiseRace, FirstToSettleWins) {
    LogCapture log;
    {
        std::vector<Deferred<int>> ds(2);
        auto race = Promise<int>::Race({ds[0].promise, ds[1].promise});
        EXPECT_TRUE(race.isPending());
        ds[1].resolve(2);
        // The race is already decided by the 2, so this rejection is ignored, and it leaves no
        // report because Race handles its inputs.
        ds[0].reject(Error("too late"));
        EXPECT_EQ(race.value(), 2);
    }
    {
        std::vector<Deferred<int>> ds(2);
        auto race = Promise<int>::Race({ds[0].promise, ds[1].promise});
        ds[0].reject(Error("first"));
        ds[1].resolve(1);
        EXPECT_EQ(WhatOf(race.error()), "first");
        race.Catch([](std::exception_ptr) { return 0; });
    }
    // Already settled inputs: the first in the list wins.
    EXPECT_EQ(Promise<int>::Race({Promise<int>::Resolved(1), Promise<int>::Resolved(2)}).value(), 1);
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();

    // No input could ever settle an empty race, so it is rejected at once and does not stay
    // pending.
    auto empty = Promise<void>::Race({});
    EXPECT_TRUE(empty.isRejected());
    empty.Catch([](std::exception_ptr) {});
}

// ---------------------------------------------------------------- unhandled rejection

TEST(PromiseUnhandled, DroppedRejectionLogsOnce) {
    struct Case {
        const char* name;
        // Creates a promise that ends up rejected and drops it before returning, so the report is
        // already in the log when the count is taken.
        std::function<void()> make;
        const char* expected;
    };
    // Each case must log exactly one error, even where several promises carry it. In "through a
    // chain" the first three promises each have a follower, which marks them handled, so only the
    // last one reports "deep". From All, the input is handled by All and only the combined promise
    // reports.
    const Case cases[] = {
        {"std::exception", [] { Promise<int>::Rejected("boom"); }, "Unhandled promise rejection: boom"},
        {"other throw", [] { Promise<int>::Create([](auto, auto) { throw 7; }); },
         "Unhandled promise rejection: unknown error"},
        {"through a chain",
         [] {
             Promise<int>::Rejected("deep").Then([](int n) { return n; }).Then([](int) {}).Finally([] {});
         },
         "Unhandled promise rejection: deep"},
        {"from a handler", [] { Promise<void>::Resolved().Then([] { throw std::runtime_error("in handler"); }); },
         "Unhandled promise rejection: in handler"},
        {"from All", [] { Promise<int>::All({Promise<int>::Resolved(1), Promise<int>::Rejected("all")}); },
         "Unhandled promise rejection: all"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        c.make();
        EXPECT_EQ(log.Count(LogType::Error), 1) << c.name << "\n" << log.Dump();
        EXPECT_TRUE(log.Contains(c.expected)) << c.name << "\n" << log.Dump();
    }
}

TEST(PromiseUnhandled, LogsWhenTheLastReferenceGoes) {
    LogCapture log;
    std::optional<Promise<int>> kept;
    {
        auto p = Promise<int>::Rejected("held");
        // Both variables refer to one state, so the end of this block removes just one of two
        // references and nothing is reported yet.
        kept = p;
    }
    EXPECT_EQ(log.Count(LogType::Error), 0) << "a copy is still alive";
    kept.reset();
    EXPECT_EQ(log.Count(LogType::Error), 1);
}

TEST(PromiseUnhandled, HandledLaterIsNotLogged) {
    LogCapture log;
    {
        Deferred<int> d;
        // Neither handler runs, because the rejection passes straight through both links to tail.
        auto tail = d.promise.Then([](int n) { return n; }).Then([](int n) { return n + 1; });
        d.reject(Error("late catch"));
        ASSERT_TRUE(tail.isRejected());
        // Still referenced, so a handler attached now counts.
        tail.Catch([](std::exception_ptr) { return 0; });
    }
    Promise<int>::Resolved(1);  // resolved promises never report
    Promise<int>::Create([](auto, auto) {});  // nor pending ones
    EXPECT_EQ(log.Count(LogType::Error), 0) << log.Dump();
}

// ---------------------------------------------------------------- deep chains

constexpr int kDepth = 10000;

TEST(PromiseDepth, LongChainResolvesWithoutRecursion) {
    Deferred<int> d;
    auto tail = d.promise;
    // Each pass replaces tail, so the earlier links stay alive only through the chain itself.
    for (int i = 0; i < kDepth; ++i) tail = tail.Then([](int n) { return n + 1; });
    EXPECT_TRUE(tail.isPending());
    // Settles all 10000 links within one call. Delivery that nested one call per link could
    // exhaust the stack here. Starting from 0, each link adds 1, so the tail ends at kDepth.
    d.resolve(0);
    EXPECT_EQ(tail.value(), kDepth);
}

TEST(PromiseDepth, LongChainOfAdoptedPromises) {
    Deferred<int> d;
    auto tail = d.promise;
    for (int i = 0; i < kDepth; ++i) {
        // Each handler returns an already resolved promise, so every link also goes through
        // adoption, a separate path that must not nest either.
        tail = tail.Then([](int n) { return Promise<int>::Resolved(n + 1); });
    }
    d.resolve(0);
    EXPECT_EQ(tail.value(), kDepth);
}

TEST(PromiseDepth, LongRejectedChainReportsOnce) {
    LogCapture log;
    {
        Deferred<int> d;
        auto tail = d.promise;
        for (int i = 0; i < kDepth; ++i) tail = tail.Then([](int n) { return n + 1; });
        // No handler runs; the error just moves down the links. Each link except the tail has a
        // follower, so a single report is left, made when the tail is dropped at the end of the
        // block.
        d.reject(Error("long way down"));
        EXPECT_TRUE(tail.isRejected());
    }
    EXPECT_EQ(log.Count(LogType::Error), 1) << log.Dump();
    EXPECT_TRUE(log.Contains("Unhandled promise rejection: long way down"));
}

TEST(PromiseDepth, DroppingALongPendingChain) {
    LogCapture log;
    {
        Deferred<int> d;
        auto tail = d.promise;
        // The block ends with nothing settled, so the whole chain is destroyed while pending.
        // Destructors that nested once per link would go 10000 deep. Pending promises do not
        // report, so the log must stay empty.
        for (int i = 0; i < kDepth; ++i) tail = tail.Then([](int n) { return n + 1; });
    }
    EXPECT_TRUE(log.empty()) << log.Dump();
}

// ---------------------------------------------------------------- AsyncOperation

TEST(PromiseOperation, ResolvesWhenTheOperationCompletes) {
    auto op = std::make_shared<AsyncOperation>();
    auto p = PromiseFromOperation(op);
    bool ran = false;
    p.Then([&] { ran = true; });
    EXPECT_TRUE(p.isPending());
    // Progress alone must not settle the promise; only Complete does.
    op->SetProgress(0.5f);
    EXPECT_FALSE(ran);
    // Runs the handler before it returns, so ran can be checked straight away.
    op->Complete();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(p.isResolved());

    // Already done: resolved at once.
    EXPECT_TRUE(PromiseFromOperation(op).isResolved());
}

TEST(PromiseOperation, NullOperationRejects) {
    LogCapture log;
    std::string caught;
    // A null operation produces a rejected promise and no exception at the call, so callers can
    // deal with it in the same Catch as other failures.
    PromiseFromOperation(nullptr).Catch([&](std::exception_ptr e) { caught = WhatOf(e); });
    EXPECT_NE(caught.find("null operation"), std::string::npos) << caught;
    EXPECT_EQ(log.ErrorCount(), 0) << log.Dump();
}

// ---------------------------------------------------------------- untyped core

TEST(PromiseState, BindingStyleUseWithVariants) {
    auto state = PromiseState::Create();
    std::vector<std::string> seen;
    // The callback receives the settled state itself and has to check the outcome before it reads
    // the value, since a rejected state carries an error instead.
    state->OnSettled([&](const PromiseState& s) {
        // The value is a std::any, so the cast must name the exact type that was stored; another
        // type would throw std::bad_any_cast.
        seen.push_back(s.isResolved() ? std::any_cast<const Variant&>(s.value()).AsString() : "rejected");
    });
    // Wraps the existing state and does not make a new one, so settling state below also runs this
    // handler: 21 * 2 gives 42.
    auto typed = Promise<Variant>::FromState(state).Then([](const Variant& v) { return v.AsInt() * 2; });
    // True while the state is still pending: it records that something was attached, not that a
    // handler has run.
    EXPECT_TRUE(state->handled());
    // The return value tells whether this call settled the state. The Reject that follows returns
    // false and the callback is not run a second time.
    EXPECT_TRUE(state->Resolve(std::any(Variant(21))));
    EXPECT_FALSE(state->Reject(Error("late")));
    EXPECT_EQ(seen, (std::vector<std::string>{"21"}));
    EXPECT_EQ(typed.value(), 42);

    auto chained = PromiseState::Create();
    // The state has already settled, so chained takes over its outcome during this call.
    chained->Adopt(state);
    EXPECT_TRUE(chained->isResolved());

    EXPECT_THROW(Promise<int>::FromState(nullptr), std::invalid_argument);
}

TEST(PromiseState, WrongValueTypeRejectsTheChain) {
    LogCapture log;
    auto state = PromiseState::Create();
    // The untyped state accepts any value without a type check. The mismatch shows only when the
    // typed Then reads it as an int, and the std::bad_any_cast then rejects the chained promise
    // instead of escaping to the caller.
    state->Resolve(std::any(std::string("not an int")));
    auto p = Promise<int>::FromState(state).Then([](int n) { return n; });
    ASSERT_TRUE(p.isRejected());
    EXPECT_THROW(std::rethrow_exception(p.error()), std::bad_any_cast);
    p.Catch([](std::exception_ptr) { return 0; });
}

TEST(PromiseState, ThrowingCallbackIsLoggedAndOthersStillRun) {
    LogCapture log;
    auto state = PromiseState::Create();
    bool secondRan = false;
    // An OnSettled callback has no chained promise that could carry its exception, so the error is
    // logged and delivery goes on to the next callback.
    state->OnSettled([](const PromiseState&) { throw std::runtime_error("binding callback failed"); });
    state->OnSettled([&](const PromiseState&) { secondRan = true; });
    // An empty value is enough here, because neither callback reads it.
    state->Resolve(std::any());
    EXPECT_TRUE(secondRan);
    EXPECT_EQ(log.ErrorCount(), 1) << log.Dump();
    EXPECT_TRUE(log.Contains("binding callback failed"));
}

}  // namespace
}  // namespace engine

/*
 * Checks the logging path from the static Debug calls through the installed Logger to its
 * listeners and to the console. On the logger's main thread a message is delivered at once; from
 * other threads it waits in a queue until Flush() runs on the main thread. LogCapture records what
 * listeners receive, while captured stderr or a temporary file shows what ConsoleSink prints, with
 * runs of equal messages folded into a count. Capture, echo and main-thread settings all live on
 * the logger, so tests that change them depend on the order of those calls.
 */
#include "engine/log/Debug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/log/LogCapture.h"
#include "support/InstalledLogger.h"

namespace engine {
namespace {

// Gives each test its own installed logger, so the static Debug calls and the logger reference
// work on the same object.
class DebugTest : public ::testing::Test {
protected:
    InstalledLogger installed;
    // Bound to a member of installed, so it has to stay declared after it: members are initialised
    // in declaration order.
    Logger& logger = installed.logger;
};

// Scripts may compare these as plain integers, so reordering the enum or inserting a value in the
// middle would break them without a compile error.
TEST(DebugLogType, KeepsTheNumbersScriptsCompare) {
    EXPECT_EQ(static_cast<int>(LogType::Error), 0);
    EXPECT_EQ(static_cast<int>(LogType::Assert), 1);
    EXPECT_EQ(static_cast<int>(LogType::Warning), 2);
    EXPECT_EQ(static_cast<int>(LogType::Log), 3);
    EXPECT_EQ(static_cast<int>(LogType::Exception), 4);
}

TEST_F(DebugTest, FacadeReachesTheInstalledLoggerWithTheRightType) {
    // Six entries come out of seven calls, because an assertion that holds logs nothing. One that
    // fails without a message gets the default text "Assertion failed".
    LogCapture capture;
    Debug::Log("plain");
    Debug::LogWarning("careful");
    Debug::LogError("broken");
    Debug::LogAssert("asserted");
    Debug::Assert(true, "never logged");
    Debug::Assert(false, "failed check");
    Debug::Assert(false);

    const std::vector<std::pair<LogType, std::string>> expected = {
        {LogType::Log, "plain"},          {LogType::Warning, "careful"},
        {LogType::Error, "broken"},       {LogType::Assert, "asserted"},
        {LogType::Assert, "failed check"}, {LogType::Assert, "Assertion failed"},
    };
    ASSERT_EQ(capture.size(), expected.size()) << capture.Dump();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(capture.entries()[i].type, expected[i].first);
        EXPECT_EQ(capture.entries()[i].message, expected[i].second);
    }
    // Three asserts are LogAssert and the two failed checks. ErrorCount adds the one plain error
    // to them, 3 + 1 = 4, and leaves out the log and the warning.
    EXPECT_EQ(capture.Count(LogType::Assert), 3);
    EXPECT_EQ(capture.ErrorCount(), 4);
    EXPECT_TRUE(capture.Contains(LogType::Error, "brok"));
    EXPECT_FALSE(capture.Contains(LogType::Warning, "brok"));
    EXPECT_FALSE(capture.Contains("never"));
    // Someone listens, so the message carries a stack trace.
    EXPECT_FALSE(capture.entries()[0].stackTrace.empty());
}

TEST_F(DebugTest, OtherThreadsAreDeliveredOnlyByFlushOnTheMainThread) {
    LogCapture capture(logger);
    std::vector<std::thread::id> raisedOn;
    // Records the thread each handler call runs on. The list needs no lock, since delivery happens
    // on this thread only, after the worker has been joined.
    logger.logMessageReceived.Add(
        [&](const std::string&, const std::string&, LogType) { raisedOn.push_back(std::this_thread::get_id()); });

    std::thread worker([] {
        Debug::LogWarning("from worker");
        Debug::logger().Flush();  // not the main thread: must not deliver
    });
    // After the join the worker's message exists but hasn't been handed out: its own Flush() did
    // nothing, so the capture is empty and one message is pending.
    worker.join();
    EXPECT_TRUE(capture.empty());
    EXPECT_EQ(logger.pendingCount(), 1u);

    capture.Flush();
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.entries()[0].type, LogType::Warning);
    EXPECT_EQ(capture.entries()[0].message, "from worker");
    // A single call on this thread's id shows that the queue moves delivery to the main thread,
    // whichever thread did the logging.
    ASSERT_EQ(raisedOn.size(), 1u);
    EXPECT_EQ(raisedOn[0], std::this_thread::get_id());

    capture.Flush();  // delivered once only
    EXPECT_EQ(capture.size(), 1u);
}

TEST_F(DebugTest, SetMainThreadMovesDelivery) {
    LogCapture capture(logger);
    // The worker claims the main-thread role before it logs, so its message skips the queue and is
    // in the capture by the time of the join, without a flush.
    std::thread other([&] {
        logger.SetMainThread();
        Debug::Log("now main");  // raised at once on the new main thread
    });
    other.join();
    EXPECT_EQ(capture.size(), 1u);

    Debug::Log("queued now");  // this thread is no longer main
    EXPECT_EQ(capture.size(), 1u);
    // The role has to be taken back before flushing. While the other thread still holds it, a
    // Flush() from here would deliver nothing and the message would stay queued.
    logger.SetMainThread();
    capture.Flush();
    EXPECT_TRUE(capture.Contains("queued now"));
}

TEST_F(DebugTest, DisabledLoggingPrintsQueuesAndRaisesNothing) {
    logger.set_echo(true);
    // Leaves echo on, so that a message that slipped through would show in the captured stderr as
    // well as in the capture.
    LogCapture capture(logger, /*silence=*/false);
    Debug::set_logEnabled(false);
    EXPECT_FALSE(Debug::logEnabled());

    ::testing::internal::CaptureStderr();
    Debug::LogError("hidden");
    Debug::LogException(std::runtime_error("hidden too"));
    // The worker covers the queue: a message logged while logging is off must not be stored for a
    // later flush either, which the pending count of 0 confirms.
    std::thread([] { Debug::Log("hidden from worker"); }).join();
    const std::string printed = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(printed, "");
    EXPECT_EQ(logger.pendingCount(), 0u);
    capture.Flush();
    EXPECT_TRUE(capture.empty());

    Debug::set_logEnabled(true);
    // The count of 1 shows that logging works again and that none of the hidden messages were kept
    // back and delivered late.
    Debug::Log("visible");
    EXPECT_EQ(capture.size(), 1u);
}

TEST_F(DebugTest, EchoesToStderrWithLevelTags) {
    logger.set_echo(true);
    ::testing::internal::CaptureStderr();
    Debug::Log("a");
    Debug::LogWarning("b");
    Debug::LogError("c");
    Debug::LogAssert("d");
    Debug::LogException(std::logic_error("e"));
    // Googletest allows one stderr capture at a time, so each CaptureStderr has to be ended by
    // this call before the next begins.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "[Log] a\n[Warning] b\n[Error] c\n[Assert] d\n[Exception] std::logic_error: e\n");

    logger.set_echo(false);
    ::testing::internal::CaptureStderr();
    Debug::LogError("quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(DebugTest, ExceptionsNameTheirTypeAndCauses) {
    LogCapture capture;
    struct GameError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    try {
        try {
            throw std::out_of_range("index 7");
        } catch (...) {
            // Has to be called inside the handler, because it picks up the exception being handled
            // as the cause. The object it throws has a library type derived from
            // std::runtime_error and std::nested_exception, so the message below is searched for
            // its text and not compared whole.
            std::throw_with_nested(std::runtime_error("loading level"));
        }
    } catch (const std::exception& e) {
        Debug::LogException(e);
    }
    // An int isn't a std::exception and has no text to show, so it is logged as "unknown
    // exception".
    Debug::LogException(std::make_exception_ptr(42));
    // Rethrowing a null exception_ptr is undefined behaviour, so this input has to be told apart
    // before any rethrow. It still produces an entry, "null exception".
    Debug::LogException(std::exception_ptr{});
    Debug::LogException(std::make_exception_ptr(std::invalid_argument("bad arg")));

    ASSERT_EQ(capture.Count(LogType::Exception), 4) << capture.Dump();
    const auto& nested = capture.entries()[0];
    EXPECT_NE(nested.message.find("loading level"), std::string::npos);
    // The outer exception stays in the message and the inner one goes into the stack trace, with
    // its type and text.
    EXPECT_NE(nested.stackTrace.find("Caused by: std::out_of_range: index 7"), std::string::npos);
    EXPECT_EQ(capture.entries()[1].message, "unknown exception");
    EXPECT_EQ(capture.entries()[2].message, "null exception");
    EXPECT_EQ(capture.entries()[3].message, "std::invalid_argument: bad arg");
}

TEST_F(DebugTest, ListenerThatLogsIsDeliveredNextFlushInsteadOfRecursing) {
    LogCapture capture;
    int calls = 0;
    // Each delivery logs one more message. If that were delivered at once the handler would call
    // itself without end, so a message logged during delivery is queued instead.
    logger.logMessageReceived.Add([&](const std::string& msg, const std::string&, LogType) {
        ++calls;
        Debug::Log("echo of " + msg);
    });
    Debug::Log("first");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(capture.size(), 1u);
    // Delivers "echo of first", and the handler answers with yet another message. Calls stop at 2,
    // so a flush hands out only what was waiting when it began and leaves the new message for the
    // next one.
    capture.Flush();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(capture.Contains("echo of first"));
}

TEST_F(DebugTest, ThrowingListenerDoesNotEscapeIntoTheCaller) {
    LogCapture capture;
    logger.logMessageReceived.Add(
        [](const std::string&, const std::string&, LogType) { throw std::runtime_error("listener bug"); });
    EXPECT_NO_THROW(Debug::LogError("first"));
    EXPECT_NO_THROW(Debug::LogError("second"));
    // Both errors are recorded, so a throwing handler neither loses the message it was called for
    // nor stops later ones.
    EXPECT_EQ(capture.Count(LogType::Error), 2);
}

TEST_F(DebugTest, OverflowingQueueDropsOldestAndSaysSo) {
    LogCapture capture;
    const std::size_t extra = 5;
    // Logging from a worker is what fills the queue, since messages from the main thread are
    // delivered directly and never pile up.
    std::thread([&] {
        for (std::size_t i = 0; i < Logger::kMaxPending + extra; ++i) Debug::Log(std::to_string(i));
    }).join();
    capture.Flush();
    // With 5 messages too many, numbers 0 to 4 are dropped and kMaxPending remain. The warning
    // that reports the loss comes first and adds one entry, so the oldest survivor, "5", is entry
    // 1.
    ASSERT_EQ(capture.size(), Logger::kMaxPending + 1);
    EXPECT_EQ(capture.entries()[0].type, LogType::Warning);
    EXPECT_EQ(capture.entries()[0].message, "5 log messages were dropped before delivery");
    EXPECT_EQ(capture.entries()[1].message, std::to_string(extra));
}

TEST_F(DebugTest, CaptureRestoresEchoAndStopsListening) {
    logger.set_echo(true);
    {
        LogCapture capture(logger);
        EXPECT_FALSE(logger.echo());
        {
            // The inner capture doesn't silence, so echo stays as the outer one left it, off. Each
            // capture puts back the value it found when it ends: off after the inner one, on after
            // the outer one.
            LogCapture loud(logger, /*silence=*/false);
            EXPECT_FALSE(logger.echo());
        }
        EXPECT_FALSE(logger.echo());
    }
    EXPECT_TRUE(logger.echo());
    EXPECT_TRUE(logger.logMessageReceived.empty());
}

// What a sink wrote so far into its temporary file.
std::string Written(std::FILE* file) {
    // Pushes out the C library's buffer, which doesn't touch a repeat count that the sink itself
    // still holds. C also requires a flush or a seek between writing and reading the same stream.
    std::fflush(file);
    std::string text;
    std::rewind(file);
    char buffer[256];
    // fread returns 0 at the end of the file, which ends the loop. Appending n bytes keeps the
    // short last block exact.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    // Back to the end, so the sink's next write continues after the old text. The seek is also
    // what C asks for when a stream goes from reading to writing.
    std::fseek(file, 0, SEEK_END);
    return text;
}

// Exact repeats of the last message are counted, and the count is written
// when another message comes or at the flush; N leaves out the printed one.
TEST(ConsoleSink, FoldsRunsOfTheSameMessage) {
    struct Message {
        LogType type;
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<Message> messages;
        std::string beforeFlush;
        std::string afterFlush;
    };
    const Message a{LogType::Error, "A"}, b{LogType::Error, "B"};
    // The "run" row holds four equal messages: the first is printed at once, the other three are
    // counted, and the count appears only at the flush. In "interleaved" B writes out the count,
    // and the last A starts a run of one, so the flush adds nothing. A repeat needs the same level
    // and the whole text; a shared prefix isn't enough.
    const std::vector<Case> cases = {
        {"single", {a}, "[Error] A\n", "[Error] A\n"},
        {"run", {a, a, a, a}, "[Error] A\n", "[Error] A\n... repeated 3 times\n"},
        {"one repeat", {a, a}, "[Error] A\n", "[Error] A\n... repeated 1 time\n"},
        {"interleaved", {a, a, b, a},
         "[Error] A\n... repeated 1 time\n[Error] B\n[Error] A\n",
         "[Error] A\n... repeated 1 time\n[Error] B\n[Error] A\n"},
        {"run ended by another", {a, a, a, b}, "[Error] A\n... repeated 2 times\n[Error] B\n",
         "[Error] A\n... repeated 2 times\n[Error] B\n"},
        {"same text, other level", {a, {LogType::Warning, "A"}}, "[Error] A\n[Warning] A\n",
         "[Error] A\n[Warning] A\n"},
        {"prefix is not a repeat", {a, {LogType::Error, "AB"}, a}, "[Error] A\n[Error] AB\n[Error] A\n",
         "[Error] A\n[Error] AB\n[Error] A\n"},
        {"several lines", {{LogType::Exception, "E\nCaused by: x"}, {LogType::Exception, "E\nCaused by: x"}},
         "[Exception] E\nCaused by: x\n", "[Exception] E\nCaused by: x\n... repeated 1 time\n"},
    };
    for (const Case& c : cases) {
        // Closes the file at the end of each case. It is declared before the sink, so the sink is
        // destroyed first and can still write to the open file.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
        ASSERT_TRUE(file);
        ConsoleSink sink(file.get());
        for (const Message& m : c.messages) sink.Write(m.type, m.text);
        EXPECT_EQ(Written(file.get()), c.beforeFlush) << c.name;
        sink.Flush();
        EXPECT_EQ(Written(file.get()), c.afterFlush) << c.name;
    }
}

// After a flush the same message starts a new run; a sink going away writes
// its pending count.
TEST(ConsoleSink, FlushAndDestructionEndARun) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    ASSERT_TRUE(file);
    {
        // The first run prints one line and leaves a count of 1 for the flush. The next tick is
        // printed again in spite of the equal text, and the two after it are counted and written
        // when the block ends. The file is read only after that.
        ConsoleSink sink(file.get());
        sink.Write(LogType::Log, "tick");
        sink.Write(LogType::Log, "tick");
        sink.Flush();
        sink.Flush();  // nothing pending: writes nothing
        sink.Write(LogType::Log, "tick");
        sink.Write(LogType::Log, "tick");
        sink.Write(LogType::Log, "tick");
    }
    EXPECT_EQ(Written(file.get()), "[Log] tick\n... repeated 1 time\n[Log] tick\n... repeated 2 times\n");
}

// The folding is the console's alone: handlers see every message.
TEST_F(DebugTest, HandlersGetEveryMessageTheConsoleFolds) {
    logger.set_echo(true);
    LogCapture capture(logger, /*silence=*/false);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) Debug::LogError("boom");
    Debug::Log("other");
    Debug::LogError("boom");
    Debug::LogError("boom");
    // The last "boom" is still only counted at this point. Without the flush its "repeated 1 time"
    // line would be missing from the captured text.
    logger.FlushConsole();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "[Error] boom\n... repeated 4 times\n[Log] other\n[Error] boom\n... repeated 1 time\n");
    // Five errors before "other" and two after it make seven, although the console shows only two
    // "boom" lines.
    EXPECT_EQ(capture.Count(LogType::Error), 7) << capture.Dump();
    EXPECT_EQ(capture.Count(LogType::Log), 1);
}

// A run pending when echo goes off, or when the logger goes away, is still
// written.
TEST(DebugConsole, PendingRepeatsAreWrittenWhenEchoStopsAndAtTheEnd) {
    ::testing::internal::CaptureStderr();
    {
        // A separate logger in its own block, so its destructor runs while stderr is still being
        // captured and the final count is seen.
        Logger logger;
        logger.Log(LogType::Warning, "low");
        logger.Log(LogType::Warning, "low");
        // Switching echo off writes the pending count of 1 and ends the run. That is why the first
        // message after switching it back on is printed in full and followed by a count of 2, not
        // folded into the earlier run.
        logger.set_echo(false);
        logger.Log(LogType::Warning, "low");  // not echoed, not counted as a repeat
        logger.set_echo(true);
        logger.Log(LogType::Warning, "low");
        logger.Log(LogType::Warning, "low");
        logger.Log(LogType::Warning, "low");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Warning] low\n... repeated 1 time\n[Warning] low\n... repeated 2 times\n");
}

// Errors, asserts and exceptions count, from any thread and echoed or not;
// logging that is switched off counts nothing.
TEST_F(DebugTest, CountsErrorLevelMessages) {
    Debug::Log("fine");
    Debug::LogWarning("careful");
    EXPECT_EQ(logger.errorCount(), 0u);
    Debug::LogError("bad");
    Debug::LogError("bad");
    Debug::LogAssert("false");
    Debug::LogException(std::runtime_error("thrown"));
    // Counted without a flush, so the counter goes up when the message is logged and not when it
    // is delivered. With two errors, one assert and one exception it makes five.
    std::thread([] { Debug::LogError("from a worker"); }).join();
    EXPECT_EQ(logger.errorCount(), 5u);
    Debug::set_logEnabled(false);
    Debug::LogError("hidden");
    Debug::set_logEnabled(true);
    EXPECT_EQ(logger.errorCount(), 5u);
}

TEST(DebugDefault, FacadeWithNothingInstalledStillLogs) {
    Debug::Install(nullptr);
    // Debug::logger() returns a usable logger even with nothing installed, which lets code log
    // before the runtime exists.
    Logger& fallback = Debug::logger();
    // This logger isn't owned by the test and outlives it, so the echo setting is saved here and
    // put back at the end.
    const bool echo = fallback.echo();
    fallback.set_echo(false);
    {
        LogCapture capture;
        Debug::LogWarning("before the runtime exists");
        EXPECT_TRUE(capture.Contains(LogType::Warning, "before the runtime"));
    }
    fallback.set_echo(echo);
}

TEST(DebugFormat, IndexedPlaceholders) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"{0} of {1}", "3 of lives"},
        {"{1}{0}{1}", "lives3lives"},
        {"{0:F2} kept", "3 kept"},
        {"{{0}} and }}", "{0} and }"},
        {"{7} {x} {", "{7} {x} {"},
        {"", ""},
    };
    // Arguments may be used in any order and more than once, and a format part such as :F2 is
    // accepted but has no effect, so 3 stays "3". Doubled braces give single ones. An index
    // without an argument, a name or an unclosed brace is left as it stands, not treated as an
    // error.
    for (const auto& c : cases) EXPECT_EQ(Debug::Format(c.format, 3, "lives"), c.expected) << c.format;
    // A bool is written with a capital, "True", unlike both C++ and Lua.
    EXPECT_EQ(Debug::Format("{0}/{1}/{2}", true, 1.5, std::string("s")), "True/1.5/s");
}

}  // namespace
}  // namespace engine

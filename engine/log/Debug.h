#pragma once
// Logging. A Logger instance owns all state; the static Debug facade reaches
// the installed one (or a process default, so logging before the runtime is
// up, or after it is gone, still works).
//
// Messages may be logged from any thread. They are echoed to stderr at once
// (through a ConsoleSink, which folds exact repeats into one line), but
// logMessageReceived is raised only on the main thread, for every message:
// messages from other threads wait in a queue until Flush(), which the
// runtime calls once a frame.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/core/Event.h"

namespace engine {

class Object;

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };
VELOR_ENUM_NAMES(LogType, "LogType", {"Error", LogType::Error}, {"Assert", LogType::Assert},
                 {"Warning", LogType::Warning}, {"Log", LogType::Log}, {"Exception", LogType::Exception})

const char* LogTypeName(LogType type);  // "Error", "Warning"...

// The console side of logging: each message becomes one line "[Type] text".
// A message equal to the one just written (same type and text) is only
// counted, so a script failing every frame does not flood the console; when
// a different message comes, or on Flush, one line "... repeated N times"
// says how many were left out (N does not count the line that was printed,
// so the message came N + 1 times). Handlers of the Logger are not affected:
// they receive every message. Thread-safe.
class ConsoleSink {
public:
    explicit ConsoleSink(std::FILE* out = stderr) : out_(out) {}
    ~ConsoleSink() { Flush(); }
    ConsoleSink(const ConsoleSink&) = delete;
    ConsoleSink& operator=(const ConsoleSink&) = delete;

    // `text` may span lines; the sink adds the tag and the final newline.
    void Write(LogType type, std::string_view text);
    // Writes the pending "... repeated" line, if any; the next message is
    // printed even when it equals the last one.
    void Flush();

private:
    void WriteRepeats();  // mutex_ held

    std::mutex mutex_;
    std::FILE* out_;
    std::string last_;  // reused, so a repeat costs one comparison
    LogType lastType_ = LogType::Log;
    bool hasLast_ = false;
    std::size_t repeats_ = 0;
};

class Logger {
public:
    using MessageEvent = Event<const std::string& /*condition*/,
                               const std::string& /*stackTrace*/, LogType>;

    // The constructing thread becomes the main thread.
    Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // When false nothing is printed, queued or raised.
    bool logEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    void set_logEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
    // Whether messages go to stderr; tests turn it off to keep output clean.
    bool echo() const { return echo_.load(std::memory_order_relaxed); }
    // Turning echo off first writes out a pending "... repeated" line.
    void set_echo(bool echo);
    // Writes out a pending "... repeated" line now (destruction does too).
    void FlushConsole() { console_.Flush(); }

    // Error, Assert and Exception messages logged so far (any thread), echoed
    // or not: `velor run --strict` fails a run that had any.
    std::size_t errorCount() const { return errors_.load(std::memory_order_relaxed); }

    void Log(LogType type, std::string_view message, const Object* context = nullptr);
    // Condition is "<exception type>: <what()>"; nested exceptions are
    // listed in the stack trace text.
    void LogException(const std::exception& e, const Object* context = nullptr);
    void LogException(std::exception_ptr e, const Object* context = nullptr);

    // Raises the messages queued by other threads, oldest first. Does nothing
    // off the main thread.
    void Flush();
    void SetMainThread();  // the calling thread becomes the main thread
    bool IsMainThread() const;
    std::size_t pendingCount() const;

    MessageEvent logMessageReceived;

    // Messages kept for Flush at most; beyond it the oldest are dropped and a
    // warning says how many.
    static constexpr std::size_t kMaxPending = 10000;

private:
    struct Entry {
        LogType type;
        std::string condition;
        std::string stackTrace;
    };
    void Emit(LogType type, std::string condition, const Object* context,
              std::string stackTrace, bool wantTrace);
    void Raise(const Entry& entry);
    bool ShouldCaptureTrace();

    std::atomic<bool> enabled_{true};
    std::atomic<bool> echo_{true};
    std::atomic<std::size_t> errors_{0};
    ConsoleSink console_;
    // Read by worker threads, which must not touch the event itself.
    std::atomic<bool> hasListeners_{false};
    std::atomic<std::thread::id> mainThread_;

    mutable std::mutex pendingMutex_;
    std::deque<Entry> pending_;
    std::size_t dropped_ = 0;
    int raising_ = 0;  // main thread only
};

// Best-effort text of the calling thread's stack, at most `maxFrames` lines,
// skipping `skip` innermost frames.
std::string CaptureStackTrace(int skip = 1, int maxFrames = 16);

// Replaces {0}, {1}... with the arguments streamed through operator<<.
// "{{" and "}}" are literal braces; a format part after ':' is ignored.
std::string FormatIndexedArgs(std::string_view format, const std::vector<std::string>& args);

class Debug {
public:
    static Logger& logger();
    static void Install(Logger* logger);  // nullptr: back to the default

    static void Log(std::string_view message, const Object* context = nullptr);
    static void LogWarning(std::string_view message, const Object* context = nullptr);
    static void LogError(std::string_view message, const Object* context = nullptr);
    static void LogAssert(std::string_view message = "Assertion failed",
                          const Object* context = nullptr);
    static void LogException(const std::exception& e, const Object* context = nullptr);
    static void LogException(std::exception_ptr e, const Object* context = nullptr);
    // Logs an Assert message when the condition is false.
    static void Assert(bool condition, std::string_view message = "Assertion failed",
                       const Object* context = nullptr);

    static bool logEnabled();
    static void set_logEnabled(bool enabled);

    template <typename... Args>
    static std::string Format(std::string_view format, const Args&... args) {
        return FormatIndexedArgs(format, {ToText(args)...});
    }
    template <typename... Args>
    static void LogFormat(std::string_view format, const Args&... args) {
        Log(Format(format, args...));
    }
    template <typename... Args>
    static void LogWarningFormat(std::string_view format, const Args&... args) {
        LogWarning(Format(format, args...));
    }
    template <typename... Args>
    static void LogErrorFormat(std::string_view format, const Args&... args) {
        LogError(Format(format, args...));
    }

private:
    template <typename T>
    static std::string ToText(const T& value) {
        std::ostringstream out;
        if constexpr (std::is_same_v<T, bool>)
            out << (value ? "True" : "False");
        else
            out << value;
        return out.str();
    }
};

}  // namespace engine

/*
 * Takes log messages from any thread, echoes them to the console and hands them to listeners on
 * the main thread. The Debug functions forward to the installed Logger, whose Log and LogException
 * meet in Emit. Emit counts errors, writes to the ConsoleSink, then raises the event at once or
 * queues the entry for Flush. The console and the queue have a mutex each, while raising_ belongs
 * to the main thread alone.
 */
#include "engine/log/Debug.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace engine {

// Provided by the object model; declared here so logging does not pull in
// the object headers.
std::string DescribeObject(const Object* object);

namespace {

// Not owned: nothing here deletes it, so a logger has to be uninstalled before it is destroyed.
// Null selects the default logger.
std::atomic<Logger*> g_installed{nullptr};

Logger& DefaultLogger() {
    static Logger logger;
    return logger;
}
// Built during static initialisation so the default logger's main thread is
// the real main thread, not whichever thread happens to log first.
[[maybe_unused]] const bool g_defaultBuilt = (DefaultLogger(), true);

const char* Tag(LogType type) {
    switch (type) {
        case LogType::Error: return "[Error] ";
        case LogType::Assert: return "[Assert] ";
        case LogType::Warning: return "[Warning] ";
        case LogType::Log: return "[Log] ";
        case LogType::Exception: return "[Exception] ";
    }
    // Reached by a value outside the enumeration, such as one cast from an integer.
    return "[Log] ";
}

// __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. When it reports a
// failure the name comes back unchanged.
std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

std::string Describe(const std::exception& e) {
    // typeid on a polymorphic reference gives the dynamic type, so a std::runtime_error received
    // as std::exception is still named as such.
    return Demangle(typeid(e).name()) + ": " + e.what();
}

// "Caused by" lines for std::nested_exception chains.
void AppendCauses(const std::exception& e, std::string& out, int depth = 0) {
    // Depth runs from 0 to 8, so at most nine causes are listed.
    if (depth > 8) return;
    try {
        // Returns normally when e carries no nested exception, which ends the recursion.
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        out += "Caused by: " + Describe(inner) + "\n";
        AppendCauses(inner, out, depth + 1);
    } catch (...) {
        out += "Caused by: unknown exception\n";
    }
}

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    return "Log";
}

std::string CaptureStackTrace(int skip, int maxFrames) {
    constexpr int kCap = 64;
    if (maxFrames <= 0) return {};
    if (skip < 0) skip = 0;
    void* frames[kCap];
    // Frame 0 is this function. The defaults skip = 1 and maxFrames = 16 ask for 17 frames and
    // print up to 16 of them.
    const int want = std::min(kCap, skip + maxFrames);
    const int n = ::backtrace(frames, want);
    if (n <= skip) return {};
    // The array and its strings are one malloc'd block, so a single free releases both.
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames + skip, n - skip),
                                                    std::free);
    if (!symbols) return {};
    std::string out;
    for (int i = 0; i < n - skip; ++i) {
        // glibc form: "binary(mangled+0x1f) [0xaddr]"; show the function name
        // demangled when there is one.
        std::string line = symbols.get()[i];
        const auto open = line.find('(');
        const auto plus = line.find('+', open == std::string::npos ? 0 : open);
        // For "app(_Z3foov+0x1f) [0x10]" the text between '(' and '+' is _Z3foov, and the line
        // becomes "foo() [app]". In "app(+0x1f)" the plus follows the parenthesis directly, so the
        // line is kept as it is.
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            const std::string mangled = line.substr(open + 1, plus - open - 1);
            line = Demangle(mangled.c_str()) + " [" + line.substr(0, open) + "]";
        }
        out += line;
        out += '\n';
    }
    return out;
}

// One pass from left to right; argument text is appended without being scanned, so braces inside
// it stay. With the argument "7", "{{{0:x}}}" gives "{7}": a literal brace, the placeholder, a
// literal brace.
std::string FormatIndexedArgs(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            ++i;
        } else if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
            out += '}';
            ++i;
        } else if (c == '{') {
            const auto close = format.find('}', i);
            std::size_t index = 0;
            std::size_t j = i + 1;
            bool digits = false;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                index = index * 10 + static_cast<std::size_t>(format[j] - '0');
                ++j;
                digits = true;
            }
            // Testing close first also keeps format[j] in range, because the digits end at or
            // before the closing brace. "{5}" with two arguments fails the index test and stays in
            // the text.
            const bool ok = close != std::string_view::npos && digits &&
                            (j == close || format[j] == ':' || format[j] == ',') &&
                            index < args.size();
            if (ok) {
                out += args[index];
                i = close;
            } else {
                out += c;  // not a placeholder: keep as written
            }
        } else {
            out += c;
        }
    }
    return out;
}

// ---- ConsoleSink ----------------------------------------------------------

void ConsoleSink::Write(LogType type, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (hasLast_ && type == lastType_ && text == last_) {
        ++repeats_;
        return;
    }
    // Has to precede the new line: for A, A, A, B the console shows A, "... repeated 2 times", B.
    WriteRepeats();
    // One stream lock for the whole line, so other writers cannot cut it.
    ::flockfile(out_);
    std::fputs(Tag(type), out_);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
    ::funlockfile(out_);
    last_.assign(text);
    lastType_ = type;
    hasLast_ = true;
}

void ConsoleSink::WriteRepeats() {
    if (repeats_ == 0) return;
    std::fprintf(out_, "... repeated %zu time%s\n", repeats_, repeats_ == 1 ? "" : "s");
    repeats_ = 0;
}

void ConsoleSink::Flush() {
    std::lock_guard lock(mutex_);
    WriteRepeats();
    hasLast_ = false;
    std::fflush(out_);
}

// ---- Logger ---------------------------------------------------------------

Logger::Logger() : mainThread_(std::this_thread::get_id()) {}

void Logger::SetMainThread() { mainThread_.store(std::this_thread::get_id()); }

bool Logger::IsMainThread() const { return mainThread_.load() == std::this_thread::get_id(); }

void Logger::set_echo(bool echo) {
    // Comes first because Emit stops calling the sink once echo is off, and a pending repeat count
    // would be held back.
    if (!echo) console_.Flush();
    echo_.store(echo, std::memory_order_relaxed);
}

std::size_t Logger::pendingCount() const {
    std::lock_guard lock(pendingMutex_);
    return pending_.size();
}

void Logger::Log(LogType type, std::string_view message, const Object* context) {
    if (!logEnabled()) return;
    Emit(type, std::string(message), context, {}, true);
}

void Logger::LogException(const std::exception& e, const Object* context) {
    if (!logEnabled()) return;
    std::string causes;
    // The causes travel as the stack trace, where Emit can print them before it appends the
    // captured frames.
    AppendCauses(e, causes);
    Emit(LogType::Exception, Describe(e), context, std::move(causes), true);
}

void Logger::LogException(std::exception_ptr e, const Object* context) {
    if (!logEnabled()) return;
    if (!e) {
        Emit(LogType::Exception, "null exception", context, {}, true);
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        LogException(ex, context);
    } catch (...) {
        Emit(LogType::Exception, "unknown exception", context, {}, true);
    }
}

// The main thread refreshes hasListeners_ whenever it logs or flushes, and workers read that copy.
// It can lag: until the next refresh, a worker's message is queued without a trace even though a
// listener was just added.
bool Logger::ShouldCaptureTrace() {
    if (IsMainThread()) {
        const bool listening = !logMessageReceived.empty();
        hasListeners_.store(listening, std::memory_order_relaxed);
        return listening;
    }
    return hasListeners_.load(std::memory_order_relaxed);
}

void Logger::Emit(LogType type, std::string condition, const Object* context,
                  std::string stackTrace, bool wantTrace) {
    if (type == LogType::Error || type == LogType::Assert || type == LogType::Exception)
        errors_.fetch_add(1, std::memory_order_relaxed);
    if (echo()) {
        // Only an exception's stack trace is printed here: its nested causes.
        const bool causes = type == LogType::Exception && !stackTrace.empty();
        if (!context && !causes) {
            console_.Write(type, condition);  // the common case builds nothing
        } else {
            std::string text = condition;
            if (context) text += " (context: " + DescribeObject(context) + ")";
            if (causes) {
                text += '\n';
                text.append(stackTrace, 0, stackTrace.size() - (stackTrace.back() == '\n'));
            }
            console_.Write(type, text);
        }
    }

    const bool onMain = IsMainThread();
    const bool listening = ShouldCaptureTrace();
    // A worker goes on even without listeners, since one may be added before Flush delivers the
    // entry.
    if (onMain && !listening) return;  // nobody to tell
    // Skip Emit, Log and the facade's frame.
    if (wantTrace && listening) stackTrace += CaptureStackTrace(3);

    Entry entry{type, std::move(condition), std::move(stackTrace)};
    // raising_ is a plain int, so it may be read only after onMain has been found true.
    if (onMain && raising_ == 0) {
        Raise(entry);
        return;
    }
    // Another thread, or a listener logging from inside a raise: the next
    // Flush delivers it, so a listener that logs cannot recurse forever.
    std::lock_guard lock(pendingMutex_);
    // The oldest entry makes room, so the queue stays at kMaxPending; dropped_ is guarded by the
    // same mutex.
    if (pending_.size() >= kMaxPending) {
        pending_.pop_front();
        ++dropped_;
    }
    pending_.push_back(std::move(entry));
}

// While listeners run, raising_ is above zero, which sends their own messages to the queue. Both
// handlers swallow the exception so that the decrement is reached. The failure goes straight to
// the console, because through Emit it would be queued for the same listener again.
void Logger::Raise(const Entry& entry) {
    ++raising_;
    try {
        logMessageReceived.Invoke(entry.condition, entry.stackTrace, entry.type);
    } catch (const std::exception& e) {
        errors_.fetch_add(1, std::memory_order_relaxed);
        if (echo()) console_.Write(LogType::Exception, std::string("log listener threw: ") + e.what());
    } catch (...) {
        errors_.fetch_add(1, std::memory_order_relaxed);
        if (echo()) console_.Write(LogType::Exception, "log listener threw");
    }
    --raising_;
}

void Logger::Flush() {
    // A Flush called by a listener returns at once instead of raising the queue inside the current
    // message.
    if (!IsMainThread() || raising_ > 0) return;
    hasListeners_.store(!logMessageReceived.empty(), std::memory_order_relaxed);
    std::deque<Entry> batch;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(pendingMutex_);
        // The swap keeps the lock short and releases it before any listener runs, as a listener
        // that logs locks pendingMutex_ again. What it logs lands in the emptied queue and waits
        // for the next Flush.
        batch.swap(pending_);
        std::swap(dropped, dropped_);
    }
    // Raised ahead of the batch because the dropped entries were older than those left.
    if (dropped > 0) {
        Raise(Entry{LogType::Warning,
                    std::to_string(dropped) + " log messages were dropped before delivery",
                    {}});
    }
    for (const auto& entry : batch) Raise(entry);
}

// ---- Debug facade ---------------------------------------------------------

Logger& Debug::logger() {
    // Acquire pairs with the release in Install: a thread that sees the pointer also sees the
    // logger's construction.
    Logger* l = g_installed.load(std::memory_order_acquire);
    return l ? *l : DefaultLogger();
}

void Debug::Install(Logger* logger) { g_installed.store(logger, std::memory_order_release); }

void Debug::Log(std::string_view message, const Object* context) {
    logger().Log(LogType::Log, message, context);
}
void Debug::LogWarning(std::string_view message, const Object* context) {
    logger().Log(LogType::Warning, message, context);
}
void Debug::LogError(std::string_view message, const Object* context) {
    logger().Log(LogType::Error, message, context);
}
void Debug::LogAssert(std::string_view message, const Object* context) {
    logger().Log(LogType::Assert, message, context);
}
void Debug::LogException(const std::exception& e, const Object* context) {
    logger().LogException(e, context);
}
void Debug::LogException(std::exception_ptr e, const Object* context) {
    logger().LogException(std::move(e), context);
}
void Debug::Assert(bool condition, std::string_view message, const Object* context) {
    if (!condition) logger().Log(LogType::Assert, message, context);
}

bool Debug::logEnabled() { return logger().logEnabled(); }
void Debug::set_logEnabled(bool enabled) { logger().set_logEnabled(enabled); }

}  // namespace engine

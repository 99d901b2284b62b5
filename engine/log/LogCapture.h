#pragma once
// Test helper: records what a Logger raises while it is alive, and (by
// default) keeps the logger quiet on stderr meanwhile.
//
// Messages logged on other threads arrive only when the logger is flushed on
// the main thread: call Flush() before counting them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/Debug.h"

namespace engine {

class LogCapture {
public:
    struct Entry {
        LogType type;
        std::string message;
        std::string stackTrace;
    };

    // Listens to Debug::logger() as installed at construction.
    explicit LogCapture(bool silence = true);
    explicit LogCapture(Logger& logger, bool silence = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    int Count(LogType type) const;
    // Errors, asserts and exceptions together.
    int ErrorCount() const;
    bool Contains(std::string_view substring) const;
    bool Contains(LogType type, std::string_view substring) const;
    int CountContaining(std::string_view substring) const;

    void Clear() { entries_.clear(); }
    void Flush() { logger_.Flush(); }
    // One line per entry, for failure messages: EXPECT_EQ(..) << capture.Dump();
    std::string Dump() const;

private:
    Logger& logger_;
    EventToken token_ = 0;
    bool restoreEcho_ = false;
    bool previousEcho_ = true;
    std::vector<Entry> entries_;
};

}  // namespace engine

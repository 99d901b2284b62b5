/*
 * Collects the messages a Logger raises during the capture's lifetime and answers counts and
 * searches over them. The constructor adds a listener and may turn the echo off; the destructor
 * undoes both. The queries scan the entries in order of arrival.
 */
#include "engine/log/LogCapture.h"

namespace engine {

LogCapture::LogCapture(bool silence) : LogCapture(Debug::logger(), silence) {}

LogCapture::LogCapture(Logger& logger, bool silence) : logger_(logger) {
    // The listener holds this, so the capture must stay at one address, and the logger must
    // outlive it.
    token_ = logger_.logMessageReceived.Add(
        [this](const std::string& condition, const std::string& stackTrace, LogType type) {
            entries_.push_back({type, condition, stackTrace});
        });
    if (silence) {
        restoreEcho_ = true;
        previousEcho_ = logger_.echo();
        logger_.set_echo(false);
    }
}

LogCapture::~LogCapture() {
    logger_.logMessageReceived.Remove(token_);
    if (restoreEcho_) logger_.set_echo(previousEcho_);
}

int LogCapture::Count(LogType type) const {
    int n = 0;
    for (const auto& e : entries_) n += e.type == type;
    return n;
}

int LogCapture::ErrorCount() const {
    return Count(LogType::Error) + Count(LogType::Assert) + Count(LogType::Exception);
}

bool LogCapture::Contains(std::string_view substring) const {
    return CountContaining(substring) > 0;
}

bool LogCapture::Contains(LogType type, std::string_view substring) const {
    for (const auto& e : entries_)
        if (e.type == type && e.message.find(substring) != std::string::npos) return true;
    return false;
}

// An empty substring is found at position 0 and so counts every entry.
int LogCapture::CountContaining(std::string_view substring) const {
    int n = 0;
    for (const auto& e : entries_) n += e.message.find(substring) != std::string::npos;
    return n;
}

std::string LogCapture::Dump() const {
    std::string out;
    for (const auto& e : entries_) {
        out += '[';
        out += LogTypeName(e.type);
        out += "] ";
        out += e.message;
        out += '\n';
    }
    return out;
}

}  // namespace engine

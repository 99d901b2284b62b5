#pragma once
// Timed input events for headless runs, read from a text file
// (docs/input-script.md): one event a line, "<seconds> <down|move|up|cancel>
// <x> <y> [touch ID | mouse BUTTON]", "<seconds> key <down|up> NAME",
// "<seconds> scroll DX DY" or "<seconds> text "..."" (C-style escapes);
// '#' outside quotes starts a comment.
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"

namespace engine {

struct TimedInputEvent {
    double time = 0;  // seconds of unscaled time since the start
    InputEvent event;
};

class InputScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Events in time order (lines with equal times keep their order). Throws
// InputScriptError naming the line for anything it cannot read.
std::vector<TimedInputEvent> ParseInputScript(std::string_view text);
std::vector<TimedInputEvent> LoadInputScript(const std::filesystem::path& file);

// Hands the events over as their time comes.
class InputScriptPlayer {
public:
    explicit InputScriptPlayer(std::vector<TimedInputEvent> events) : events_(std::move(events)) {}
    // Pushes every event due by `time` that was not pushed yet.
    void Feed(InputState& input, double time);
    bool finished() const { return next_ >= events_.size(); }

private:
    std::vector<TimedInputEvent> events_;
    std::size_t next_ = 0;
};

}  // namespace engine

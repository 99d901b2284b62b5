#include "engine/host/InputScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

template <typename T>
bool ParseNumber(std::string_view word, T& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    if (ec != std::errc{} || p != end) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
    return true;
}

}  // namespace

std::vector<TimedPointerEvent> ParseInputScript(std::string_view text) {
    std::vector<TimedPointerEvent> events;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string_view> w = Words(line);
        if (w.empty()) continue;
        auto fail = [lineNumber](const std::string& why) {
            throw InputScriptError("input script line " + std::to_string(lineNumber) + ": " + why);
        };
        if (w.size() != 4 && w.size() != 6) fail("expected '<seconds> <down|move|up|cancel> <x> <y> [touch ID | mouse BUTTON]'");
        TimedPointerEvent e;
        if (!ParseNumber(w[0], e.time) || e.time < 0) fail("bad time '" + std::string(w[0]) + "'");
        if (w[1] == "down") e.event.kind = PointerEvent::Kind::Down;
        else if (w[1] == "move") e.event.kind = PointerEvent::Kind::Move;
        else if (w[1] == "up") e.event.kind = PointerEvent::Kind::Up;
        else if (w[1] == "cancel") e.event.kind = PointerEvent::Kind::Cancel;
        else fail("unknown action '" + std::string(w[1]) + "'");
        if (!ParseNumber(w[2], e.event.position.x) || !ParseNumber(w[3], e.event.position.y))
            fail("bad position '" + std::string(w[2]) + " " + std::string(w[3]) + "'");
        e.event.touch = true;
        if (w.size() == 6) {
            if (w[4] == "mouse") e.event.touch = false;
            else if (w[4] != "touch") fail("expected 'touch' or 'mouse', got '" + std::string(w[4]) + "'");
            const int limit = e.event.touch ? 9 : InputState::kMouseButtons - 1;
            if (!ParseNumber(w[5], e.event.id) || e.event.id < 0 || e.event.id > limit)
                fail("bad " + std::string(w[4]) + " id '" + std::string(w[5]) + "' (0.." + std::to_string(limit) + ")");
        }
        events.push_back(e);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedPointerEvent& a, const TimedPointerEvent& b) { return a.time < b.time; });
    return events;
}

std::vector<TimedPointerEvent> LoadInputScript(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputScriptError("cannot read input script " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return ParseInputScript(text.str());
}

void InputScriptPlayer::Feed(InputState& input, double time) {
    while (next_ < events_.size() && events_[next_].time <= time + 1e-9) input.Push(events_[next_++].event);
}

}  // namespace engine

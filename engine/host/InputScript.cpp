/*
 * Turns the text of an input script into a list of timed events and hands them to an InputState as
 * time passes. ParseInputScript cuts the text into lines, Words splits a line into words, and the
 * second word picks the parser that builds the event. The first thing that cannot be read throws
 * through Fail, so a caller gets the whole script or nothing. The list is sorted as the last step,
 * and Feed depends on that order: it only moves an index forward and stops at the first event that
 * is not due yet.
 */
#include "engine/host/InputScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/render/text/Utf8.h"

namespace engine {

namespace {

[[noreturn]] void Fail(int lineNumber, const std::string& why) {
    throw InputScriptError("input script line " + std::to_string(lineNumber) + ": " + why);
}

// One word of a line with its quotes and escapes already resolved. `quoted` keeps what the text
// alone no longer shows, so ParseText can insist on quotes and "" still counts as a word.
struct Word {
    std::string text;
    bool quoted = false;
};

// '\r' counts as blank because the file is read in binary mode: a CRLF line would otherwise end in
// a word with a stray '\r'.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the quoted word starting at line[i] (the opening quote) into `out`
// and returns the index after the closing quote.
std::size_t ReadQuoted(std::string_view line, std::size_t i, int lineNumber, std::string& out) {
    for (++i; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return i + 1;
        if (c != '\\') {
            out += c;  // UTF-8 bytes go through as they are
            continue;
        }
        // A backslash as the last character of the line has nothing to escape, so it leaves the
        // loop and is reported as an unterminated quote.
        if (++i >= line.size()) break;
        switch (line[i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'u': {
            const std::size_t close = line.find('}', i);
            if (i + 1 >= line.size() || line[i + 1] != '{' || close == std::string_view::npos)
                Fail(lineNumber, "bad escape '\\u': write \\u{XXXX}");
            const std::string_view hex = line.substr(i + 2, close - i - 2);
            char32_t code = 0;
            bool ok = !hex.empty() && hex.size() <= 6;
            for (char h : hex) {
                const int d = HexDigit(h);
                ok = ok && d >= 0;
                code = code * 16 + static_cast<char32_t>(d < 0 ? 0 : d);
            }
            // Surrogate halves (D800 to DFFF) are not characters of their own and have no valid
            // UTF-8 form, and zero is refused too.
            if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0)
                Fail(lineNumber, "bad code point '\\u{" + std::string(hex) + "}'");
            out += render::EncodeUtf8(std::u32string(1, code));
            // Leaves `i` on the closing brace; the loop's own ++i then steps past it.
            i = close;
            break;
        }
        default: Fail(lineNumber, "bad escape '\\" + std::string(1, line[i]) + "'");
        }
    }
    Fail(lineNumber, "unterminated quote");
}

// The words of a line. A word in double quotes may hold spaces and '#';
// elsewhere '#' starts a comment.
std::vector<Word> Words(std::string_view line, int lineNumber) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size() || line[i] == '#') break;
        Word w;
        if (line[i] == '"') {
            w.quoted = true;
            i = ReadQuoted(line, i, lineNumber, w.text);
            // "a"b is refused rather than read as two words, while "a"#b is accepted, with the
            // rest as a comment.
            if (i < line.size() && !IsBlank(line[i]) && line[i] != '#')
                Fail(lineNumber, "expected a space after the closing quote");
        } else {
            const std::size_t j = i;
            while (i < line.size() && !IsBlank(line[i]) && line[i] != '#') ++i;
            w.text = line.substr(j, i - j);
        }
        words.push_back(std::move(w));
    }
    return words;
}

// Succeeds only when the whole word is a number: "12px" stops at the 'p' and fails.
// std::from_chars ignores the locale and takes no leading '+', but it does read "inf" and "nan",
// which the finite check turns away for floating-point types.
template <typename T>
bool ParseNumber(std::string_view word, T& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    if (ec != std::errc{} || p != end) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
    return true;
}

// Expects w[1] to be one of the four pointer actions, which ParseInputScript has checked; that is
// why the last branch can take anything else as a cancel.
PointerEvent ParsePointer(const std::vector<Word>& w, int lineNumber) {
    if (w.size() != 4 && w.size() != 6)
        Fail(lineNumber, "expected '<seconds> <down|move|up|cancel> <x> <y> [touch ID | mouse BUTTON]'");
    PointerEvent e;
    if (w[1].text == "down") e.kind = PointerEvent::Kind::Down;
    else if (w[1].text == "move") e.kind = PointerEvent::Kind::Move;
    else if (w[1].text == "up") e.kind = PointerEvent::Kind::Up;
    else e.kind = PointerEvent::Kind::Cancel;
    if (!ParseNumber(std::string_view(w[2].text), e.position.x) || !ParseNumber(std::string_view(w[3].text), e.position.y))
        Fail(lineNumber, "bad position '" + w[2].text + " " + w[3].text + "'");
    e.touch = true;
    if (w.size() == 6) {
        if (w[4].text == "mouse") e.touch = false;
        else if (w[4].text != "touch") Fail(lineNumber, "expected 'touch' or 'mouse', got '" + w[4].text + "'");
        // Without the two extra words the event is a touch. With them the range depends on the
        // kind: 0 to 9 for a touch, and up to the last mouse button for a mouse.
        const int limit = e.touch ? 9 : InputState::kMouseButtons - 1;
        if (!ParseNumber(std::string_view(w[5].text), e.id) || e.id < 0 || e.id > limit)
            Fail(lineNumber, "bad " + w[4].text + " id '" + w[5].text + "' (0.." + std::to_string(limit) + ")");
    }
    return e;
}

KeyEvent ParseKey(const std::vector<Word>& w, int lineNumber) {
    if (w.size() != 4) Fail(lineNumber, "expected '<seconds> key <down|up> NAME' (quote names with spaces)");
    KeyEvent e;
    if (w[2].text == "down") e.down = true;
    else if (w[2].text == "up") e.down = false;
    else Fail(lineNumber, "expected 'down' or 'up', got '" + w[2].text + "'");
    const std::optional<KeyCode> key = KeyCodeFromName(w[3].text);
    if (!key) Fail(lineNumber, "unknown key '" + w[3].text + "'");
    e.key = *key;
    return e;
}

ScrollEvent ParseScroll(const std::vector<Word>& w, int lineNumber) {
    if (w.size() != 4) Fail(lineNumber, "expected '<seconds> scroll DX DY'");
    ScrollEvent e;
    if (!ParseNumber(std::string_view(w[2].text), e.delta.x) || !ParseNumber(std::string_view(w[3].text), e.delta.y))
        Fail(lineNumber, "bad scroll '" + w[2].text + " " + w[3].text + "'");
    return e;
}

TextEvent ParseText(const std::vector<Word>& w, int lineNumber) {
    // Unquoted text is refused even when it is a single word; an empty quoted string passes.
    if (w.size() != 3 || !w[2].quoted) Fail(lineNumber, "expected '<seconds> text \"...\"'");
    return TextEvent{w[2].text};
}

}  // namespace

std::vector<TimedInputEvent> ParseInputScript(std::string_view text) {
    std::vector<TimedInputEvent> events;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t eol = text.find('\n');
        const std::string_view line = text.substr(0, eol);
        // A last line without a newline takes the rest of the text and ends the loop; a final
        // newline adds no extra line.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        const std::vector<Word> w = Words(line, lineNumber);
        // Blank and comment-only lines are skipped after they were counted, so the numbers in
        // errors match the file.
        if (w.empty()) continue;
        TimedInputEvent e;
        if (!ParseNumber(std::string_view(w[0].text), e.time) || e.time < 0) Fail(lineNumber, "bad time '" + w[0].text + "'");
        if (w.size() < 2) Fail(lineNumber, "expected an action after the time (down, move, up, cancel, key, scroll, text)");
        const std::string& action = w[1].text;
        if (action == "down" || action == "move" || action == "up" || action == "cancel") e.event = ParsePointer(w, lineNumber);
        else if (action == "key") e.event = ParseKey(w, lineNumber);
        else if (action == "scroll") e.event = ParseScroll(w, lineNumber);
        else if (action == "text") e.event = ParseText(w, lineNumber);
        else Fail(lineNumber, "unknown action '" + action + "'");
        events.push_back(std::move(e));
    }
    // Lines may stand in any order in the script. The sort must be stable, so that a down and an
    // up with the same time keep the order they were written in.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedInputEvent& a, const TimedInputEvent& b) { return a.time < b.time; });
    return events;
}

std::vector<TimedInputEvent> LoadInputScript(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputScriptError("cannot read input script " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    // The string made here lives until the call returns, which is as long as the parser's views
    // into it are used.
    return ParseInputScript(text.str());
}

// The slack covers rounding in summed frame times: ten steps of 0.1 add up to slightly less than
// 1, yet an event at 1.0 is still due then. An earlier `time` than before pushes nothing, as the
// index never goes back.
void InputScriptPlayer::Feed(InputState& input, double time) {
    while (next_ < events_.size() && events_[next_].time <= time + 1e-9) input.Push(events_[next_++].event);
}

}  // namespace engine

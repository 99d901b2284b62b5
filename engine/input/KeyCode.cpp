/*
 * Translates between key codes and key names in both directions. A printable key's code is its
 * ASCII value, so its name is computed from the code or read back from the character; the other
 * keys go through a linear search of one table that both lookups share, so one new row serves both
 * directions.
 */
#include "engine/input/KeyCode.h"

#include <array>

namespace engine {

namespace {

// One row of the word table. The names are views of string literals, so KeyName can hand them out
// without copying.
struct KeyNameEntry {
    std::string_view name;
    KeyCode key;
};

// Every key that is not a printable character; those are named by their
// character (see CharName).
constexpr KeyNameEntry kWordNames[] = {
    {"backspace", KeyCode::Backspace}, {"tab", KeyCode::Tab}, {"clear", KeyCode::Clear},
    {"return", KeyCode::Return}, {"pause", KeyCode::Pause}, {"escape", KeyCode::Escape},
    {"space", KeyCode::Space}, {"delete", KeyCode::Delete},
    {"[0]", KeyCode::Keypad0}, {"[1]", KeyCode::Keypad1}, {"[2]", KeyCode::Keypad2}, {"[3]", KeyCode::Keypad3},
    {"[4]", KeyCode::Keypad4}, {"[5]", KeyCode::Keypad5}, {"[6]", KeyCode::Keypad6}, {"[7]", KeyCode::Keypad7},
    {"[8]", KeyCode::Keypad8}, {"[9]", KeyCode::Keypad9}, {"[.]", KeyCode::KeypadPeriod},
    {"[/]", KeyCode::KeypadDivide}, {"[*]", KeyCode::KeypadMultiply}, {"[-]", KeyCode::KeypadMinus},
    {"[+]", KeyCode::KeypadPlus}, {"enter", KeyCode::KeypadEnter}, {"[=]", KeyCode::KeypadEquals},
    {"up", KeyCode::UpArrow}, {"down", KeyCode::DownArrow}, {"right", KeyCode::RightArrow},
    {"left", KeyCode::LeftArrow}, {"insert", KeyCode::Insert}, {"home", KeyCode::Home}, {"end", KeyCode::End},
    {"page up", KeyCode::PageUp}, {"page down", KeyCode::PageDown},
    {"f1", KeyCode::F1}, {"f2", KeyCode::F2}, {"f3", KeyCode::F3}, {"f4", KeyCode::F4}, {"f5", KeyCode::F5},
    {"f6", KeyCode::F6}, {"f7", KeyCode::F7}, {"f8", KeyCode::F8}, {"f9", KeyCode::F9}, {"f10", KeyCode::F10},
    {"f11", KeyCode::F11}, {"f12", KeyCode::F12},
    {"numlock", KeyCode::Numlock}, {"caps lock", KeyCode::CapsLock}, {"scroll lock", KeyCode::ScrollLock},
    {"right shift", KeyCode::RightShift}, {"left shift", KeyCode::LeftShift},
    {"right ctrl", KeyCode::RightControl}, {"left ctrl", KeyCode::LeftControl},
    {"right alt", KeyCode::RightAlt}, {"left alt", KeyCode::LeftAlt},
    {"right cmd", KeyCode::RightCommand}, {"left cmd", KeyCode::LeftCommand},
    {"alt gr", KeyCode::AltGr}, {"print", KeyCode::Print}, {"menu", KeyCode::Menu},
    {"mouse 0", KeyCode::Mouse0}, {"mouse 1", KeyCode::Mouse1}, {"mouse 2", KeyCode::Mouse2},
    {"mouse 3", KeyCode::Mouse3}, {"mouse 4", KeyCode::Mouse4}, {"mouse 5", KeyCode::Mouse5},
    {"mouse 6", KeyCode::Mouse6},
};

// Each byte at its own index, so a one-character name can point into it.
constexpr std::array<char, 128> kAscii = [] {
    std::array<char, 128> a{};
    for (int i = 0; i < 128; ++i) a[static_cast<std::size_t>(i)] = static_cast<char>(i);
    return a;
}();

// A printable character key (codes 33..126 that are declared: no capitals).
constexpr bool IsCharKey(int code) {
    // 32 and 127 stay out because they have the word names "space" and "delete"; 65 ('A') is in
    // range but not declared, so it fails too.
    return code > 32 && code < 127 && EnumNamesOf<KeyCode>().Contains(code);
}

}  // namespace

std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
    if (name.size() == 1) {
        // Through unsigned char, a byte above 127 becomes 128..255 instead of a negative number
        // where char is signed.
        const int code = static_cast<unsigned char>(name[0]);
        if (IsCharKey(code)) return static_cast<KeyCode>(code);
        // One-character names end here without reaching the table, so " " gives nullopt and a
        // one-character row there would not be found.
        return std::nullopt;
    }
    for (const KeyNameEntry& e : kWordNames)
        if (e.name == name) return e.key;
    // An empty name also ends here, as no row is empty.
    return std::nullopt;
}

std::string_view KeyName(KeyCode key) {
    const int code = static_cast<int>(key);
    // For 97 this is a view of the one byte 'a' inside kAscii, valid for the whole run but not
    // null-terminated: 'b' follows it.
    if (IsCharKey(code)) return {&kAscii[static_cast<std::size_t>(code)], 1};
    // Each code has one row, so the name found leads back to the same key through KeyCodeFromName.
    for (const KeyNameEntry& e : kWordNames)
        if (e.key == key) return e.name;
    return {};
}

}  // namespace engine

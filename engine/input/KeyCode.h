#pragma once
// Key codes and key names.
//
// The printable ASCII keys use their (lowercase) ASCII value, so 'a' is
// KeyCode::A and '1' is KeyCode::Alpha1; the other keys sit above 255. The
// mouse buttons are keys too (Mouse0 is the left button).
//
// Key names are what scripts pass to Input.GetKey("...") and input scripts
// write after `key down`: a printable key is its character ("a", "1", "[",
// "/"), keypad keys are bracketed ("[1]", "[+]", "enter" for the keypad's
// Enter), and the others are lowercase words ("space", "return", "left
// shift", "up", "f1", "page down", "mouse 0"). Names are exact: "A" and
// "Space" are not names.
#include <optional>
#include <string_view>

#include "engine/core/EnumNames.h"

namespace engine {

enum class KeyCode {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Clear = 12,
    Return = 13,
    Pause = 19,
    Escape = 27,
    Space = 32,
    Exclaim = 33,
    DoubleQuote = 34,
    Hash = 35,
    Dollar = 36,
    Percent = 37,
    Ampersand = 38,
    Quote = 39,
    LeftParen = 40,
    RightParen = 41,
    Asterisk = 42,
    Plus = 43,
    Comma = 44,
    Minus = 45,
    Period = 46,
    Slash = 47,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Colon = 58,
    Semicolon = 59,
    Less = 60,
    Equals = 61,
    Greater = 62,
    Question = 63,
    At = 64,
    LeftBracket = 91,
    Backslash = 92,
    RightBracket = 93,
    Caret = 94,
    Underscore = 95,
    BackQuote = 96,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    LeftCurlyBracket = 123,
    Pipe = 124,
    RightCurlyBracket = 125,
    Tilde = 126,
    Delete = 127,
    Keypad0 = 256, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod = 266,
    KeypadDivide = 267,
    KeypadMultiply = 268,
    KeypadMinus = 269,
    KeypadPlus = 270,
    KeypadEnter = 271,
    KeypadEquals = 272,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Insert = 277,
    Home = 278,
    End = 279,
    PageUp = 280,
    PageDown = 281,
    F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Numlock = 300,
    CapsLock = 301,
    ScrollLock = 302,
    RightShift = 303,
    LeftShift = 304,
    RightControl = 305,
    LeftControl = 306,
    RightAlt = 307,
    LeftAlt = 308,
    RightCommand = 309,
    LeftCommand = 310,
    AltGr = 313,
    Print = 316,
    Menu = 319,
    Mouse0 = 323, Mouse1, Mouse2, Mouse3, Mouse4, Mouse5, Mouse6,
};

// One past the largest code: the size of a table indexed by code.
inline constexpr int kKeyCodeCount = static_cast<int>(KeyCode::Mouse6) + 1;

VELOR_ENUM_NAMES(KeyCode, "KeyCode", {"None", KeyCode::None}, {"Backspace", KeyCode::Backspace},
                 {"Tab", KeyCode::Tab}, {"Clear", KeyCode::Clear}, {"Return", KeyCode::Return},
                 {"Pause", KeyCode::Pause}, {"Escape", KeyCode::Escape}, {"Space", KeyCode::Space},
                 {"Exclaim", KeyCode::Exclaim}, {"DoubleQuote", KeyCode::DoubleQuote}, {"Hash", KeyCode::Hash},
                 {"Dollar", KeyCode::Dollar}, {"Percent", KeyCode::Percent}, {"Ampersand", KeyCode::Ampersand},
                 {"Quote", KeyCode::Quote}, {"LeftParen", KeyCode::LeftParen}, {"RightParen", KeyCode::RightParen},
                 {"Asterisk", KeyCode::Asterisk}, {"Plus", KeyCode::Plus}, {"Comma", KeyCode::Comma},
                 {"Minus", KeyCode::Minus}, {"Period", KeyCode::Period}, {"Slash", KeyCode::Slash},
                 {"Alpha0", KeyCode::Alpha0}, {"Alpha1", KeyCode::Alpha1}, {"Alpha2", KeyCode::Alpha2},
                 {"Alpha3", KeyCode::Alpha3}, {"Alpha4", KeyCode::Alpha4}, {"Alpha5", KeyCode::Alpha5},
                 {"Alpha6", KeyCode::Alpha6}, {"Alpha7", KeyCode::Alpha7}, {"Alpha8", KeyCode::Alpha8},
                 {"Alpha9", KeyCode::Alpha9}, {"Colon", KeyCode::Colon}, {"Semicolon", KeyCode::Semicolon},
                 {"Less", KeyCode::Less}, {"Equals", KeyCode::Equals}, {"Greater", KeyCode::Greater},
                 {"Question", KeyCode::Question}, {"At", KeyCode::At}, {"LeftBracket", KeyCode::LeftBracket},
                 {"Backslash", KeyCode::Backslash}, {"RightBracket", KeyCode::RightBracket},
                 {"Caret", KeyCode::Caret}, {"Underscore", KeyCode::Underscore}, {"BackQuote", KeyCode::BackQuote},
                 {"A", KeyCode::A}, {"B", KeyCode::B}, {"C", KeyCode::C}, {"D", KeyCode::D}, {"E", KeyCode::E},
                 {"F", KeyCode::F}, {"G", KeyCode::G}, {"H", KeyCode::H}, {"I", KeyCode::I}, {"J", KeyCode::J},
                 {"K", KeyCode::K}, {"L", KeyCode::L}, {"M", KeyCode::M}, {"N", KeyCode::N}, {"O", KeyCode::O},
                 {"P", KeyCode::P}, {"Q", KeyCode::Q}, {"R", KeyCode::R}, {"S", KeyCode::S}, {"T", KeyCode::T},
                 {"U", KeyCode::U}, {"V", KeyCode::V}, {"W", KeyCode::W}, {"X", KeyCode::X}, {"Y", KeyCode::Y},
                 {"Z", KeyCode::Z}, {"LeftCurlyBracket", KeyCode::LeftCurlyBracket}, {"Pipe", KeyCode::Pipe},
                 {"RightCurlyBracket", KeyCode::RightCurlyBracket}, {"Tilde", KeyCode::Tilde},
                 {"Delete", KeyCode::Delete}, {"Keypad0", KeyCode::Keypad0}, {"Keypad1", KeyCode::Keypad1},
                 {"Keypad2", KeyCode::Keypad2}, {"Keypad3", KeyCode::Keypad3}, {"Keypad4", KeyCode::Keypad4},
                 {"Keypad5", KeyCode::Keypad5}, {"Keypad6", KeyCode::Keypad6}, {"Keypad7", KeyCode::Keypad7},
                 {"Keypad8", KeyCode::Keypad8}, {"Keypad9", KeyCode::Keypad9},
                 {"KeypadPeriod", KeyCode::KeypadPeriod}, {"KeypadDivide", KeyCode::KeypadDivide},
                 {"KeypadMultiply", KeyCode::KeypadMultiply}, {"KeypadMinus", KeyCode::KeypadMinus},
                 {"KeypadPlus", KeyCode::KeypadPlus}, {"KeypadEnter", KeyCode::KeypadEnter},
                 {"KeypadEquals", KeyCode::KeypadEquals}, {"UpArrow", KeyCode::UpArrow},
                 {"DownArrow", KeyCode::DownArrow}, {"RightArrow", KeyCode::RightArrow},
                 {"LeftArrow", KeyCode::LeftArrow}, {"Insert", KeyCode::Insert}, {"Home", KeyCode::Home},
                 {"End", KeyCode::End}, {"PageUp", KeyCode::PageUp}, {"PageDown", KeyCode::PageDown},
                 {"F1", KeyCode::F1}, {"F2", KeyCode::F2}, {"F3", KeyCode::F3}, {"F4", KeyCode::F4},
                 {"F5", KeyCode::F5}, {"F6", KeyCode::F6}, {"F7", KeyCode::F7}, {"F8", KeyCode::F8},
                 {"F9", KeyCode::F9}, {"F10", KeyCode::F10}, {"F11", KeyCode::F11}, {"F12", KeyCode::F12},
                 {"Numlock", KeyCode::Numlock}, {"CapsLock", KeyCode::CapsLock},
                 {"ScrollLock", KeyCode::ScrollLock}, {"RightShift", KeyCode::RightShift},
                 {"LeftShift", KeyCode::LeftShift}, {"RightControl", KeyCode::RightControl},
                 {"LeftControl", KeyCode::LeftControl}, {"RightAlt", KeyCode::RightAlt},
                 {"LeftAlt", KeyCode::LeftAlt}, {"RightCommand", KeyCode::RightCommand},
                 {"LeftCommand", KeyCode::LeftCommand}, {"AltGr", KeyCode::AltGr}, {"Print", KeyCode::Print},
                 {"Menu", KeyCode::Menu}, {"Mouse0", KeyCode::Mouse0}, {"Mouse1", KeyCode::Mouse1},
                 {"Mouse2", KeyCode::Mouse2}, {"Mouse3", KeyCode::Mouse3}, {"Mouse4", KeyCode::Mouse4},
                 {"Mouse5", KeyCode::Mouse5}, {"Mouse6", KeyCode::Mouse6})

// The code a key name stands for; nullopt for a name that is none.
std::optional<KeyCode> KeyCodeFromName(std::string_view name);
// The key name of a code ("left shift"); empty for None and values that
// are no key.
std::string_view KeyName(KeyCode key);

}  // namespace engine

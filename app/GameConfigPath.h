#pragma once
// Where the UI root's built-in template lives, and its camera's depth.
class GameConfigPath {
public:
    static constexpr const char* UIROOT = "UI/UI Root";
    static constexpr int UICAMERADEPTH = 1;
};

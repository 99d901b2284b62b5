#pragma once
// The on-screen log viewer: captures every log message of the process,
// opens itself when an error or exception is logged (outside the editor),
// and shows the messages coloured by level, newest first, in at most three
// recycled text blocks of about 10000 characters each.
//
// The window object (panel, scrolling content, clear and close buttons) is
// a template: "ConsoleLogWindow/ConsoleLogWindow" in the package's built-in
// resources, whose component fields point at its parts. Each text block is
// an instance of "ConsoleLogWindow/LogText" (an object with a Text).
//
// Messages captured while the window is hidden wait in the two shared
// capture lists and appear when it is next shown. The lists keep only the
// newest kMaxCapturedEntries messages, so a long run with the window
// closed does not grow without bound; the window could never show more
// than its three blocks anyway.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/log/Debug.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class ConsoleLogWindow : public engine::Behaviour {
public:
    // Captured messages kept while the window is hidden (the newest win).
    static constexpr std::size_t kMaxCapturedEntries = 1000;
    // A block takes new messages while its text has at most this many
    // characters.
    static constexpr std::size_t kBlockCharacters = 10000;
    // Blocks under the content before the oldest is reused.
    static constexpr int kMaxBlocks = 3;
    static constexpr const char* kLogTextResource = "ConsoleLogWindow/LogText";
    static constexpr const char* kWindowResource = "ConsoleLogWindow/ConsoleLogWindow";

    // Shows or hides the window; nothing when it is already in that state.
    // Showing takes effect one frame later.
    void SetVisible(bool isVisible);
    // "\n" and the message inside its level's colour markup.
    static std::string GetFormatLog(engine::LogType logType, const std::string& logMsg);
    // The clear and close buttons' action.
    void OnClick(engine::Button* btn);

    // The captured messages not yet shown (formatted) and their levels, in
    // capture order; shared by every window.
    static const std::deque<std::string>& m_logEntries() { return logEntries_; }
    static const std::deque<engine::LogType>& m_logTypeEntries() { return logTypeEntries_; }
    static std::vector<std::string> LogEntriesList() { return {logEntries_.begin(), logEntries_.end()}; }
    static std::vector<engine::LogType> LogTypeEntriesList() { return {logTypeEntries_.begin(), logTypeEntries_.end()}; }
    // Appends one message as the window's capture does (bounded).
    static void Capture(const std::string& condition, const std::string& stackTrace, engine::LogType type);
    // Empties both capture lists.
    static void ClearCaptured();

    bool IsVisible() const { return m_IsVisible; }
    // Whether the feed routine runs (from the frame after showing until
    // hidden).
    bool isFeeding() const { return feeding_; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("contentGo", &ConsoleLogWindow::contentGo);
        f.Add("panelGo", &ConsoleLogWindow::panelGo);
        f.Add("clearBtn", &ConsoleLogWindow::clearBtn);
        f.Add("closeBtn", &ConsoleLogWindow::closeBtn);
        f.Add("currentLogText", &ConsoleLogWindow::currentLogText);
    }

    bool m_IsVisible = false;
    engine::Handle<engine::GameObject> contentGo;
    engine::Handle<engine::GameObject> panelGo;
    engine::Handle<engine::Button> clearBtn;
    engine::Handle<engine::Button> closeBtn;
    engine::Handle<engine::Text> currentLogText;

private:
    engine::Routine ShowAfterAFrame();
    engine::Routine Feed();
    void PrepareBlock();
    void ClearContent();
    void OnLogMessage(const std::string& condition, const std::string& stackTrace, engine::LogType type);

    static std::deque<std::string> logEntries_;
    static std::deque<engine::LogType> logTypeEntries_;

    engine::EventToken logToken_ = 0;
    engine::Coroutine* showRoutine_ = nullptr;
    engine::Coroutine* feedRoutine_ = nullptr;  // for StopCoroutine only: the runtime checks it
    bool feeding_ = false;
};

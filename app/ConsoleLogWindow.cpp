/*
 * Queues log messages in two lists shared by the process and, while a window is open, moves them
 * into its text blocks. Start subscribes to the logger, and OnLogMessage stores each message
 * through Capture. SetVisible starts ShowAfterAFrame, which opens the panel and starts Feed; Feed
 * empties the lists and asks PrepareBlock for a block with room before each message. Hiding stops
 * both routines but leaves capture running, so messages pile up until the next show.
 */
#include "app/ConsoleLogWindow.h"

#include "engine/app/Application.h"
#include "engine/assets/Resources.h"
#include "engine/core/FieldTable.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

VELOR_COMPONENT(ConsoleLogWindow)

std::deque<std::string> ConsoleLogWindow::logEntries_;
// Parallel to logEntries_: index i in both is the same message, so each push, pop, clear and swap
// must touch both.
std::deque<engine::LogType> ConsoleLogWindow::logTypeEntries_;

namespace {
// The capture lists belong to the process; each test runtime starts them empty.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { ConsoleLogWindow::ClearCaptured(); }), true);
}  // namespace

std::string ConsoleLogWindow::GetFormatLog(engine::LogType logType, const std::string& logMsg) {
    switch (logType) {
        case engine::LogType::Error:
        case engine::LogType::Exception: return "\n<color=red>" + logMsg + "</color>";
        case engine::LogType::Warning: return "\n<color=yellow>" + logMsg + "</color>";
        case engine::LogType::Log:
        case engine::LogType::Assert: return "\n<color=white>" + logMsg + "</color>";
    }
    // Reached only by a value outside the listed levels; the message text is then left out.
    return "\n";
}

void ConsoleLogWindow::Capture(const std::string& condition, const std::string& stackTrace, engine::LogType type) {
    logTypeEntries_.push_back(type);
    logEntries_.push_back("<b>" + condition + "</b>\n<size=20>" + stackTrace + "</size>");
    // With 1000 held, the next message makes 1001 and the loop drops the oldest from both lists.
    while (logEntries_.size() > kMaxCapturedEntries) {
        logEntries_.pop_front();
        logTypeEntries_.pop_front();
    }
}

void ConsoleLogWindow::ClearCaptured() {
    logEntries_.clear();
    logTypeEntries_.clear();
}

void ConsoleLogWindow::Awake() {
    // The listeners hold a handle, not this, so a click after the window is gone finds null and
    // does nothing.
    engine::Handle<ConsoleLogWindow> self(this);
    if (clearBtn) clearBtn->onClick().AddListener([self] {
        if (ConsoleLogWindow* w = self.get()) w->OnClick(w->clearBtn.get());
    });
    if (closeBtn) closeBtn->onClick().AddListener([self] {
        if (ConsoleLogWindow* w = self.get()) w->OnClick(w->closeBtn.get());
    });
    if (panelGo) panelGo->SetActive(false);
    m_IsVisible = false;
    engine::Object::DontDestroyOnLoad(gameObject());
}

void ConsoleLogWindow::Start() {
    engine::Handle<ConsoleLogWindow> self(this);
    logToken_ = engine::Debug::logger().logMessageReceived.Add(
        [self](const std::string& condition, const std::string& stackTrace, engine::LogType type) {
            if (ConsoleLogWindow* w = self.get()) w->OnLogMessage(condition, stackTrace, type);
        });
}

void ConsoleLogWindow::OnDestroy() {
    // Zero means Start never subscribed, or the token was already given back.
    if (logToken_ != 0) engine::Debug::logger().logMessageReceived.Remove(logToken_);
    logToken_ = 0;
}

void ConsoleLogWindow::OnLogMessage(const std::string& condition, const std::string& stackTrace,
                                    engine::LogType type) {
    if (!engine::Application::isEditor() && (type == engine::LogType::Error || type == engine::LogType::Exception))
        SetVisible(true);
    Capture(condition, stackTrace, type);
}

void ConsoleLogWindow::SetVisible(bool isVisible) {
    if (isVisible == m_IsVisible) return;
    m_IsVisible = isVisible;
    if (isVisible) {
        showRoutine_ = StartCoroutine(ShowAfterAFrame());
        return;
    }
    // A show still waiting for its frame must not reopen the window.
    StopCoroutine(showRoutine_);
    showRoutine_ = nullptr;
    if (panelGo) panelGo->SetActive(false);
    StopCoroutine(feedRoutine_);
    feedRoutine_ = nullptr;
}

engine::Routine ConsoleLogWindow::ShowAfterAFrame() {
    co_yield nullptr;
    if (panelGo) panelGo->SetActive(true);
    // Two feeds at once would share feeding_, and the first to end would clear it while the other
    // still ran.
    StopCoroutine(feedRoutine_);
    feedRoutine_ = StartCoroutine(Feed());
}

engine::Routine ConsoleLogWindow::Feed() {
    // Cleared however the routine ends (stopped, or its object gone).
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(feeding_);
    for (;;) {
        co_yield engine::WaitUntil([] { return !logTypeEntries_.empty(); });
        // Taken out first: a message logged while the blocks change waits
        // for the next pass instead of changing the lists under the loop.
        std::deque<std::string> entries;
        std::deque<engine::LogType> types;
        entries.swap(logEntries_);
        types.swap(logTypeEntries_);
        // Text is prepended, so going from oldest to newest leaves the newest on top. PrepareBlock
        // runs per message because a long batch can fill a block midway.
        for (std::size_t i = 0; i < entries.size() && i < types.size(); ++i) {
            PrepareBlock();
            if (engine::Text* text = currentLogText.get())
                text->set_text(GetFormatLog(types[i], entries[i]) + text->text());
        }
        co_yield engine::WaitForEndOfFrame{};
    }
}

void ConsoleLogWindow::PrepareBlock() {
    // The size is tested before the message is added, so a block may end up past the limit: at
    // 10000 characters it still takes one more message, at 10001 it does not.
    if (engine::Text* current = currentLogText.get(); current && current->text().size() <= kBlockCharacters) return;
    engine::GameObject* content = contentGo.get();
    if (content == nullptr) return;
    engine::Transform* parent = content->transform();
    if (parent->childCount() >= kMaxBlocks) {
        // Blocks become the first sibling when created or reused, so the last child is the oldest;
        // it is emptied and moved to the front.
        engine::Transform* oldest = parent->GetChild(parent->childCount() - 1);
        oldest->SetAsFirstSibling();
        engine::Text* text = oldest->gameObject()->GetComponent<engine::Text>();
        if (text == nullptr) text = oldest->gameObject()->AddComponent<engine::Text>();
        text->set_text("");
        currentLogText = text;
        return;
    }
    engine::GameObject* block = nullptr;
    if (auto* original = engine::Resources::Load<engine::GameObject>(kLogTextResource))
        block = engine::GameObject::Instantiate(original, parent);
    if (block == nullptr) {
        // Without the template a plain text block still shows the log; no
        // log line here, it would feed itself.
        block = engine::GameObject::CreateWithTransform<engine::RectTransform>("LogText");
        block->transform()->SetParent(parent, false);
    }
    block->transform()->SetAsFirstSibling();
    engine::Text* text = block->GetComponent<engine::Text>();
    if (text == nullptr) text = block->AddComponent<engine::Text>();
    text->set_text("");
    currentLogText = text;
}

void ConsoleLogWindow::ClearContent() {
    engine::GameObject* content = contentGo.get();
    if (content == nullptr) return;
    engine::Transform* parent = content->transform();
    std::vector<engine::GameObject*> children;
    for (int i = 0; i < parent->childCount(); ++i) children.push_back(parent->GetChild(i)->gameObject());
    // Detached first so that childCount is zero at once and PrepareBlock builds new blocks,
    // whenever the destroyed objects really go. The list was filled beforehand because detaching
    // leaves nothing to walk.
    parent->DetachChildren();
    for (engine::GameObject* child : children) engine::Object::Destroy(child);
    currentLogText = nullptr;
}

void ConsoleLogWindow::OnClick(engine::Button* btn) {
    engine::Debug::Log("clicked:" + (btn ? btn->gameObject()->name() : std::string("null")));
    if (btn == nullptr) return;
    if (btn == clearBtn.get()) {
        // Messages still waiting in the capture lists are not touched and show up on the next feed
        // pass.
        ClearContent();
    } else if (btn == closeBtn.get()) {
        ClearContent();
        SetVisible(false);
    }
}

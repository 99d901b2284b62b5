/*
 * Records log messages and draws them, or a grid of runnable commands, over the screen. Marks
 * registered during static initialisation become the grid when a surviving panel awakes; from
 * OnEnable to OnDisable a log listener formats each message into a log for its level and a
 * combined one. OnGUI copies the open flags at Layout and draws from those copies, so buttons and
 * commands that change the flags show their effect from the next Layout. The text-returning
 * operations at the end work on scenes, audio and stored preferences without touching the panel's
 * state.
 */
#include "app/Daddy.h"

#include <array>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "engine/app/Screen.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Texture2D.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/time/Clock.h"
#include "engine/ui/imgui/GUI.h"
#include "engine/ui/imgui/GUIEvent.h"
#include "engine/ui/imgui/GUILayout.h"
#include "engine/ui/imgui/GUISkin.h"

VELOR_COMPONENT(Daddy)

using engine::Debug;
using engine::GUI;
using engine::GUIContent;
using L = engine::GUILayout;

engine::Handle<Daddy> Daddy::instance_;
bool Daddy::instantiated_ = false;
std::vector<std::shared_ptr<DaddyCommandAttribute>> Daddy::attributes_;

namespace {
// The comma expression makes the registration call the initialiser of a constant, so it runs
// during static initialisation without any explicit call. The reset matters because the panel
// handle, its flag and the command list are static and would otherwise carry over from one runtime
// to the next.
const bool kResetRegistered = (engine::Runtime::RegisterStaticReset([] { Daddy::ResetForRuntime(); }), true);

std::string Fill(const char* pattern, const std::string& a) { return Debug::Format(pattern, a); }
std::string Fill(const char* pattern, const std::string& a, const std::string& b) {
    return Debug::Format(pattern, a, b);
}
}  // namespace

// A function-local static is built on first use, so Register can be called from the static
// initialisers of any source file, whichever of them runs first.
std::vector<DaddyCommandAttribute::Mark>& DaddyCommandAttribute::Marks() {
    static std::vector<Mark> marks;  // filled during static initialisation, read-only afterwards
    return marks;
}

// The order of these two lines is the order of the cells: the log command registers before the
// hide command. The macro builds its constant's name from the line number, so two marks cannot
// share a line.
VELOR_DADDY_COMMAND(DaddyCommands, ShowLogWindow, "Show log window")
VELOR_DADDY_COMMAND(DaddyCommands, HideMainWindow, "Hide This")

void Daddy::ResetForRuntime() {
    // The marks stay registered, since static initialisation does not run again; the next panel to
    // awake rebuilds attributes_ from them.
    instance_ = nullptr;
    instantiated_ = false;
    attributes_.clear();
}

// ---- creation -------------------------------------------------------------

void Daddy::StartPanel() {
    if (engine::GameObject::FindObjectOfType<Daddy>(true) != nullptr) return;
    engine::GameObject::Create("Daddy")->AddComponent<Daddy>();
}

Daddy* Daddy::Instance() {
    // Both the flag and the handle must agree. When the panel has been destroyed the handle yields
    // null, and the code below searches or creates again instead of returning a dead pointer.
    if (instantiated_ && instance_.get() != nullptr) return instance_.get();
    instantiated_ = false;
    Daddy* found = engine::GameObject::FindObjectOfType<Daddy>(true);
    // A duplicate that gave way in Awake may still turn up in the search, so it counts as not
    // found.
    if (found != nullptr && found->destroying) found = nullptr;
    if (found == nullptr) {
        if (auto* prefab = engine::Resources::Load<engine::GameObject>(kPrefabResource)) {
            // A prefab without a Daddy component leaves found null, which leads to the plain
            // object below just as a missing prefab does.
            if (engine::GameObject* go = engine::GameObject::Instantiate(prefab)) found = go->GetComponent<Daddy>();
        }
        if (found == nullptr) {
            Debug::Log("Failed to load default Daddy prefab...");
            found = engine::GameObject::Create("ScreenLogger")->AddComponent<Daddy>();
        }
    }
    // Checked again because a panel made above can itself be a duplicate: its Awake sets
    // destroying when it meets another one. Nothing is cached in that case, so the next call
    // starts over.
    if (found == nullptr || found->destroying) {
        Debug::LogError("Problem during the creation of Daddy");
        return nullptr;
    }
    instance_ = found;
    instantiated_ = true;
    return found;
}

void Daddy::Awake() {
    self_ = this;
    for (Daddy* other : engine::GameObject::FindObjectsOfType<Daddy>(true)) {
        // Panels already giving way are skipped, so a new one can take over from them instead of
        // both going away.
        if (other == this || other->destroying) continue;
        Debug::Log("Destroying Daddy Script, already exists...");
        // Set before Destroy so that OnEnable, Instance and other panels' Awake can tell this one
        // is leaving. The early return also keeps a duplicate from rebuilding the shared command
        // list.
        destroying = true;
        engine::Object::Destroy(gameObject());
        return;
    }
    BuildStyles();
    engine::Object::DontDestroyOnLoad(gameObject());
    DiscoverCommands();
}

void Daddy::OnEnable() {
    // Token 0 means not subscribed. The test prevents a second subscription, which would record
    // each message twice, and keeps a leaving duplicate from listening at all.
    if (destroying || logToken_ != 0) return;
    // The listener holds a handle rather than this, so a message that arrives after the panel is
    // gone is dropped.
    engine::Handle<Daddy> self(this);
    logToken_ = Debug::logger().logMessageReceived.Add(
        [self](const std::string& condition, const std::string& stackTrace, engine::LogType type) {
            if (Daddy* d = self.get()) d->OnLogMessage(condition, stackTrace, type);
        });
}

void Daddy::OnDisable() {
    if (logToken_ != 0) Debug::logger().logMessageReceived.Remove(logToken_);
    // Back to 0 so that the next OnEnable subscribes again. Messages logged in between are not
    // recorded.
    logToken_ = 0;
}

// Builds fresh container and button styles from the current fields, so it can be called again
// after those fields change. styleText is not part of this and keeps its look.
void Daddy::BuildStyles() {
    auto* texture = engine::Asset::Create<engine::Texture2D>(1, 1, engine::TextureFormat::RGBA32, false);
    engine::Color background = BackgroundColor;
    // The opacity field replaces the colour's own alpha: a BackgroundColor with alpha 1 still
    // gives 0.5 at the default opacity.
    background.a = BackgroundOpacity;
    texture->SetPixel(0, 0, background);
    texture->Apply();
    // Both styles share the one-pixel background and differ just in text colour.
    auto make = [&](const engine::Color& text) {
        auto style = std::make_shared<engine::GUIStyle>();
        style->normal()->set_background(texture);
        style->normal()->set_textColor(text);
        style->set_alignment(engine::TextAnchor::MiddleCenter);
        style->set_wordWrap(true);
        style->set_padding(engine::RectOffset(padding, padding, padding, padding));
        return style;
    };
    styleContainer = make(engine::Color::green());
    styleButton = make(engine::Color::yellow());
}

// Fills attributes_ and inputStrs in step, so index i means the same command in both.
// DrawCommandGrid relies on this when it turns a chosen cell into a callback.
void Daddy::DiscoverCommands() {
    attributes_.clear();
    attributes_.reserve(16);
    for (const DaddyCommandAttribute::Mark& mark : DaddyCommandAttribute::Marks()) {
        if (!mark.invoker) {
            Debug::LogError(Debug::Format("Method {0}.{1} takes the wrong arguments for a rule checker.",
                                          mark.typeName, mark.methodName));
            // Skipped before anything is added, so a mark that cannot be called leaves no gap in
            // the cell numbering.
            continue;
        }
        auto attribute = std::make_shared<DaddyCommandAttribute>(mark.msg);
        attribute->methodName = mark.methodName;
        attribute->CommandInvoker = mark.invoker;
        attributes_.push_back(std::move(attribute));
        Debug::Log("add :" + mark.msg);
    }
    inputStrs.clear();
    for (const auto& a : attributes_) inputStrs.push_back(a->msg);
}

// ---- logs -------------------------------------------------------------------

std::string Daddy::Join(const Log& log) {
    std::string out;
    out.reserve(log.size);
    for (const std::string& e : log.entries) out += e;
    return out;
}

// Keeps log.size equal to the summed length of the entries, which Join also uses to reserve its
// buffer. With 65,500 held and an entry of 100 added, the size becomes 65,600, and whole entries
// leave from the front until it is at most 65,536. Lengths are bytes and include the colour and
// size tags.
void Daddy::Append(Log& log, const std::string& entry) {
    log.entries.push_back(entry);
    log.size += entry.size();
    // The newest entry always stays, even when it alone passes the bound.
    while (log.size > kMaxLogCharacters && log.entries.size() > 1) {
        log.size -= log.entries.front().size();
        log.entries.pop_front();
    }
}

void Daddy::ClearLogs() {
    // Assigning a fresh Log resets entries and size together; clearing the entries alone would
    // leave Append trimming against a stale total.
    errorLog_ = {};
    warningLog_ = {};
    normalLog_ = {};
    allLog_ = {};
}

void Daddy::OnLogMessage(const std::string& condition, const std::string& stackTrace, engine::LogType type) {
    const char* pattern = nullptr;
    Log* log = nullptr;
    switch (type) {
        case engine::LogType::Error:
        case engine::LogType::Exception:
            // Errors and exceptions open the panel, then fall through to share the red pattern and
            // error log with asserts, which do not open it.
            isOpen = true;
            [[fallthrough]];
        case engine::LogType::Assert:
            pattern = ERROR;
            log = &errorLog_;
            break;
        case engine::LogType::Warning:
            pattern = WARNING;
            log = &warningLog_;
            break;
        case engine::LogType::Log:
            pattern = NORMAL;
            log = &normalLog_;
            break;
    }
    // A level the engine does not have is ignored: throwing here would keep
    // the message from the log's other listeners.
    if (log == nullptr) return;
    // Pushes the view down with each message so that it follows the newest text at the bottom. The
    // command grid uses the same scrollPos and moves too.
    scrollPos.y += 200;
    const std::string when =
        engine::FormatDateTime(engine::LocalNow(engine::Clock::Current()), "%m/%d/%Y %H:%M:%S");
    const std::string entry =
        Fill(pattern, when, "<b>" + condition + "</b>\n<size=14>" + stackTrace + "</size>\n\n");
    Append(*log, entry);
    // The two logs are trimmed separately, so an old error can still be in errorLog_ after a flood
    // of ordinary messages has pushed it out of allLog_.
    Append(allLog_, entry);
}

std::string Daddy::PrintEntries() const {
    switch (mPrintType) {
        case PrintType::Error: return Join(errorLog_);
        case PrintType::Warning: return Join(warningLog_);
        case PrintType::Normal: return Join(normalLog_);
        case PrintType::All: break;
    }
    return Join(allLog_);
}

// ---- frame and drawing --------------------------------------------------------

void Daddy::Update() {
    // This can open the panel but not close it: a hide command takes no lasting effect while eight
    // fingers stay down.
    if (engine::Input::touchCount() >= kOpenTouches) isOpen = true;
}

void Daddy::OnGUI() {
    const auto& event = engine::GUIEvent::current();
    if (!event) return;
    if (event->type() == engine::EventType::Layout) {
        frameOpen_ = isOpen;
        frameLogView_ = isLogWindowOpen;
        // The text is joined once per Layout, and just when the log view will show it, because
        // joining may copy up to 64 KB or more if a single entry is larger.
        if (frameOpen_ && frameLogView_) frameText_ = PrintEntries();
    }
    if (!frameOpen_) return;
    if (!styleText) {
        // Copied on the first draw so that the changes below do not alter the skin's own text area
        // style. The copy is kept, so a later change of skin does not reach it.
        styleText = std::make_shared<engine::GUIStyle>(*GUI::skin()->textArea());
        styleText->set_richText(true);
        styleText->set_alignment(engine::TextAnchor::LowerLeft);
    }
    // Drags over the panel scroll it; taken before the controls see them so
    // that a scroll view does not move it twice.
    if (event->type() == engine::EventType::MouseDrag && drawnRect_.Contains(event->mousePosition())) {
        scrollPos += event->delta();
        event->Use();
    }
    drawnRect_ = frameLogView_ ? DrawLogView() : DrawCommandGrid();
}

engine::Rect Daddy::DrawCommandGrid() {
    const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
    const engine::Rect area(1, 1, w, h);
    L::BeginArea(area, styleContainer);
    const std::array<engine::GUILayoutOption, 1> fill{L::ExpandHeight(true)};
    scrollPos = L::BeginScrollView(scrollPos, false, false, nullptr, fill);
    std::vector<GUIContent> cells;
    cells.reserve(inputStrs.size());
    for (const std::string& label : inputStrs) cells.emplace_back(label);
    const std::array<engine::GUILayoutOption, 1> gridHeight{L::MinHeight(150)};
    // Four cells to a row: six commands would take two rows, with indices 4 and 5 in the second.
    mSelect = L::SelectionGrid(mSelect, cells, 4, styleButton, gridHeight);
    // Runs a command on the event where the selection changes. Choosing cell 0 turns mSelect from
    // -1 to 0, the command runs, and both fields end at -1, so later events do not run it again.
    // The upper bound guards against attributes_ having been cleared while this panel kept its
    // labels.
    if (mSelect != mLastSelect && mSelect >= 0 && mSelect < static_cast<int>(attributes_.size())) {
        // A copy, because a command may lead to attributes_ being rebuilt while it runs, which
        // would destroy the original callback.
        const std::function<void()> invoke = attributes_[static_cast<std::size_t>(mSelect)]->CommandInvoker;
        mSelect = -1;  // the same command can be chosen again
        if (invoke) invoke();
    }
    mLastSelect = mSelect;
    L::EndScrollView();
    L::EndArea();
    return area;
}

engine::Rect Daddy::DrawLogView() {
    const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
    // On a 1280 by 720 screen the bar is 1278 by 70 and the body below starts at y 70 with height
    // 648. The returned rect spans both, so drags starting on either scroll the log.
    const engine::Rect bar(1, 1, w - 2, 70);
    L::BeginArea(bar, styleContainer);
    L::BeginHorizontal();
    const std::array<engine::GUILayoutOption, 2> size{L::Width(100), L::Height(60)};
    // Empties the logs at once, but the label below still draws frameText_ until the next Layout
    // joins them again. The level buttons take effect with the same delay.
    if (L::Button(GUIContent("Clear"), nullptr, size)) ClearLogs();
    if (L::Button(GUIContent("Hide"), nullptr, size)) isLogWindowOpen = false;
    if (L::Button(GUIContent("Top"), nullptr, size)) scrollPos = {0, 0};
    std::ostringstream bottom;
    bottom << "Bottom:" << heightValue;
    if (L::Button(GUIContent(bottom.str()), nullptr, size)) scrollPos.y = 1e9f;  // the view keeps it in range
    // These steps change scrollPos before BeginScrollView reads it further down, so they apply
    // within the same event.
    if (L::Button(GUIContent("Up"), nullptr, size)) scrollPos.y -= 50;
    if (L::Button(GUIContent("Down"), nullptr, size)) scrollPos.y += 50;
    if (L::Button(GUIContent("Error"), nullptr, size)) mPrintType = PrintType::Error;
    if (L::Button(GUIContent("Warning"), nullptr, size)) mPrintType = PrintType::Warning;
    if (L::Button(GUIContent("Info"), nullptr, size)) mPrintType = PrintType::Normal;
    if (L::Button(GUIContent("All"), nullptr, size)) mPrintType = PrintType::All;
    L::EndHorizontal();
    L::EndArea();

    const engine::Rect body(1, 70, w - 2, h - 72);
    L::BeginArea(body, styleContainer);
    const std::array<engine::GUILayoutOption, 1> fill{L::ExpandHeight(true)};
    scrollPos = L::BeginScrollView(scrollPos, false, false, nullptr, fill);
    const bool wasEnabled = GUI::enabled();
    // Draws the label as disabled, then restores the earlier state instead of plain true, so a
    // disabled state set outside this method survives.
    GUI::set_enabled(false);
    L::Label(GUIContent(frameText_), styleText);
    GUI::set_enabled(wasEnabled);
    L::EndScrollView();
    L::EndArea();
    return engine::Rect(1, 1, w - 2, h - 2);
}

// ---- commands -----------------------------------------------------------------

void DaddyCommands::ShowLogWindow() {
    // Sets the view and not isOpen, so calling it from code while the panel is closed shows
    // nothing until something opens it. Instance may create a panel here.
    if (Daddy* d = Daddy::Instance()) d->OpenOrCloseWindow(true);
}

void DaddyCommands::HideMainWindow() {
    // The chosen view is left as it is, so the panel reopens on the grid or the log, whichever was
    // set last.
    if (Daddy* d = Daddy::Instance()) d->isOpen = false;
}

namespace {

// Reuses the red log pattern with the operation's name where a log entry has its time. The error
// goes back as text and is not logged.
std::string Failed(const std::string& operation, const std::string& message) {
    return Fill(Daddy::ERROR, "DaddyCommands." + operation, message);
}

// key "," value, split at the first comma.
bool SplitKeyValue(const std::string& vals, std::string& key, std::string& value) {
    const std::size_t comma = vals.find(',');
    if (comma == std::string::npos) return false;
    key = vals.substr(0, comma);
    value = vals.substr(comma + 1);
    return !key.empty();
}

// Stream output drops trailing zeros, so 1.5 reads "1.5" where std::to_string gives "1.500000". It
// rounds to six significant digits, which affects the answer and not the stored value.
std::string FloatText(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string Changed(const std::string& key, const std::string& before, const std::string& after) {
    return ">> " + key + " : " + before + " --> " + after;
}

}  // namespace

std::string DaddyCommands::LoadScene(const std::string& sceneName) {
    // A result that tests false becomes the error text. Otherwise the answer comes back without
    // waiting for the asynchronous load to finish.
    if (!engine::SceneManager::LoadSceneAsync(sceneName))
        return Failed("LoadScene", "Scene '" + sceneName + "' couldn't be loaded");
    return Daddy::DONE;
}

std::string DaddyCommands::ShowPlayingSound(const std::string&) {
    std::string out = Fill(Daddy::MSG, "Audios:\n");
    for (engine::AudioSource* source : engine::GameObject::FindObjectsOfType<engine::AudioSource>()) {
        engine::AudioClip* clip = source->clip();
        if (clip == nullptr) continue;
        out += Fill(Daddy::MSG_1, "[ " + clip->name() + " ] is " + (source->isPlaying() ? "" : " NOT ") + " playing\n");
    }
    return out;
}

std::string DaddyCommands::CheckGameObjectExist(const std::string&) { return Daddy::DONE; }

std::string DaddyCommands::WriteKeyStringValue(const std::string& vals) {
    std::string key, value;
    if (!SplitKeyValue(vals, key, value)) return Failed("WriteKeyStringValue", "expected key,value: " + vals);
    // Read before the write, or the answer would show the new value twice. A key not stored yet
    // appears with an empty old value.
    const std::string before = engine::PlayerPrefs::GetString(key, "");
    engine::PlayerPrefs::SetString(key, value);
    engine::PlayerPrefs::Save();
    return Changed(key, before, value);
}

std::string DaddyCommands::WriteKeyIntValue(const std::string& vals) {
    std::string key, value;
    if (!SplitKeyValue(vals, key, value)) return Failed("WriteKeyIntValue", "expected key,integer: " + vals);
    int parsed = 0;
    try {
        std::size_t used = 0;
        parsed = std::stoi(value, &used);
        // std::stoi stops at the first character it cannot use: "12abc" yields 12 with used at 2
        // of 5, and is refused here. Empty text and numbers beyond int throw by themselves and
        // reach the same handler, so nothing is stored.
        if (used != value.size()) throw std::invalid_argument(value);
    } catch (const std::exception&) {
        return Failed("WriteKeyIntValue", "not an integer: " + value);
    }
    // An unknown key counts as 0, so "score,15" answers ">> score : 0 --> 15".
    const int before = engine::PlayerPrefs::GetInt(key, 0);
    engine::PlayerPrefs::SetInt(key, parsed);
    engine::PlayerPrefs::Save();
    return Changed(key, std::to_string(before), std::to_string(parsed));
}

std::string DaddyCommands::WriteKeyFloatValue(const std::string& vals) {
    std::string key, value;
    if (!SplitKeyValue(vals, key, value)) return Failed("WriteKeyFloatValue", "expected key,decimal: " + vals);
    float parsed = 0;
    try {
        std::size_t used = 0;
        // std::stof also takes forms such as "1e3" and "inf". "1.5f" is refused below, since 3 of
        // its 4 characters are used.
        parsed = std::stof(value, &used);
        if (used != value.size()) throw std::invalid_argument(value);
    } catch (const std::exception&) {
        return Failed("WriteKeyFloatValue", "not a decimal: " + value);
    }
    const float before = engine::PlayerPrefs::GetFloat(key, 0.0f);
    engine::PlayerPrefs::SetFloat(key, parsed);
    engine::PlayerPrefs::Save();
    return Changed(key, FloatText(before), FloatText(parsed));
}

#pragma once
// The on-screen developer panel, drawn with the immediate-mode GUI over the
// whole screen. It keeps its own copy of every log message, split by level,
// and offers a grid of the commands marked with DaddyCommandAttribute.
//
// The panel opens by itself when an error or exception is logged, or when
// eight or more fingers touch the screen at once; "Hide This" closes it.
// Nothing creates it on its own: it exists when a scene or template carries
// a Daddy, or when Daddy::StartPanel ("Daddy.Start" in scripts) or
// Daddy::Instance is called.
//
// The logs keep only their newest kMaxLogCharacters characters (whole
// entries), so a panel that stays closed for a long run does not grow
// without bound.
//
// Commands: C++ has no attribute scan, so a command is marked where it is
// defined, in a source file:
//
//   VELOR_DADDY_COMMAND(DaddyCommands, ShowLogWindow, "Show log window");
//
// Each panel walks the marks in registration order when it is created.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Event.h"
#include "engine/log/Debug.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/ui/imgui/GUIStyle.h"

// A command marker: the label it was given, and (filled when a panel
// discovers it) the method's name and a parameterless callback.
class DaddyCommandAttribute {
public:
    DaddyCommandAttribute() = default;
    explicit DaddyCommandAttribute(std::string label) : msg(std::move(label)) {}

    std::string methodName;
    std::string msg;
    std::function<void()> CommandInvoker;

    // One marked static method, as registered.
    struct Mark {
        std::string typeName;
        std::string methodName;
        std::string msg;
        std::function<void()> invoker;  // empty: the method takes arguments
    };
    // Marks a public static method; one that needs arguments is kept too,
    // so that discovery reports it.
    template <typename F>
    static bool Register(std::string typeName, std::string methodName, std::string label, F method) {
        Mark m{std::move(typeName), std::move(methodName), std::move(label), {}};
        if constexpr (std::is_invocable_v<F>) m.invoker = [method] { (void)method(); };
        Marks().push_back(std::move(m));
        return true;
    }
    static std::vector<Mark>& Marks();
};

#define VELOR_DADDY_COMMAND_CAT2(a, b) a##b
#define VELOR_DADDY_COMMAND_CAT(a, b) VELOR_DADDY_COMMAND_CAT2(a, b)
#define VELOR_DADDY_COMMAND(Type, Method, Label)                                                    \
    namespace {                                                                                     \
    const bool VELOR_DADDY_COMMAND_CAT(kDaddyCommand_, __LINE__) =                                   \
        DaddyCommandAttribute::Register(#Type, #Method, Label, &Type::Method);                      \
    }

class Daddy : public engine::Behaviour {
public:
    enum class PrintType { Error = 0, Warning = 1, Normal = 2, All = 3 };

    static constexpr const char* ERROR = "{0}:\n<color=red>{1}</color>";
    static constexpr const char* WARNING = "{0}:\n<color=yellow>{1}</color>";
    static constexpr const char* NORMAL = "{0}:\n<color=white>{1}</color>";
    static constexpr const char* DONE = ">>> DONE <<<\n";
    static constexpr const char* MSG = ">> {0}";
    static constexpr const char* MSG_1 = "    {0}";
    static constexpr const char* kPrefabResource = "DaddyPrefab";
    // Each of the four logs keeps at most this many characters.
    static constexpr std::size_t kMaxLogCharacters = 64 * 1024;
    // Touches on the screen at once that open the panel.
    static constexpr int kOpenTouches = 8;

    // Creates an object "Daddy" with a panel when the loaded scenes hold
    // none.
    static void StartPanel();
    // The panel: an existing one, else an instance of "DaddyPrefab", else a
    // new object "ScreenLogger". Null (with an error) when none results.
    static Daddy* Instance();
    static bool instantiated() { return instantiated_; }
    static const std::vector<std::shared_ptr<DaddyCommandAttribute>>& _attributes() { return attributes_; }

    void OpenOrCloseWindow(bool open) { isLogWindowOpen = open; }
    void InspectorGUIUpdated() { BuildStyles(); }
    // The log of mPrintType.
    std::string PrintEntries() const;
    // The rect the panel covered at its last draw (GUI space).
    engine::Rect lastDrawnRect() const { return drawnRect_; }

    std::string errorLog() const { return Join(errorLog_); }
    std::string warningLog() const { return Join(warningLog_); }
    std::string normalLog() const { return Join(normalLog_); }
    std::string allLog() const { return Join(allLog_); }
    // Empties the four logs (the log view's "Clear").
    void ClearLogs();
    // Forgets the panel and the discovered commands (each runtime starts
    // without a panel).
    static void ResetForRuntime();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnGUI() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        f.Add("BackgroundOpacity", &Daddy::BackgroundOpacity);
        f.Add("BackgroundColor", &Daddy::BackgroundColor);
        f.Add("padding", &Daddy::padding);
    }

    float BackgroundOpacity = 0.5f;
    engine::Color BackgroundColor = engine::Color::black();
    std::shared_ptr<engine::GUIStyle> styleContainer;
    std::shared_ptr<engine::GUIStyle> styleButton;
    std::shared_ptr<engine::GUIStyle> styleText;
    int padding = 5;
    bool destroying = false;
    int mSelect = -1;
    int mLastSelect = -1;
    PrintType mPrintType = PrintType::All;
    float heightValue = 0;
    engine::Vector2 scrollPos{1, 1};
    std::vector<std::string> inputStrs;
    bool isOpen = false;
    bool isLogWindowOpen = false;

private:
    struct Log {
        std::deque<std::string> entries;
        std::size_t size = 0;
    };
    static std::string Join(const Log& log);
    static void Append(Log& log, const std::string& entry);

    void BuildStyles();
    void DiscoverCommands();
    void OnLogMessage(const std::string& condition, const std::string& stackTrace, engine::LogType type);
    engine::Rect DrawCommandGrid();
    engine::Rect DrawLogView();

    static engine::Handle<Daddy> instance_;
    static bool instantiated_;
    static std::vector<std::shared_ptr<DaddyCommandAttribute>> attributes_;

    Log errorLog_, warningLog_, normalLog_, allLog_;
    engine::EventToken logToken_ = 0;
    engine::Handle<Daddy> self_;
    // What this frame's GUI events draw, fixed at its Layout event so that
    // a command or a log line in the middle of the frame does not change
    // the controls between its events.
    bool frameOpen_ = false;
    bool frameLogView_ = false;
    std::string frameText_;
    engine::Rect drawnRect_;
};

VELOR_ENUM_NAMES(Daddy::PrintType, "Daddy.PrintType", {"Error", Daddy::PrintType::Error},
                 {"Warning", Daddy::PrintType::Warning}, {"Normal", Daddy::PrintType::Normal},
                 {"All", Daddy::PrintType::All})

// The panel's commands and a few developer operations that answer a text.
class DaddyCommands {
public:
    // Marked: "Show log window" and "Hide This".
    static void ShowLogWindow();
    static void HideMainWindow();

    static std::string LoadScene(const std::string& sceneName);
    static std::string ShowPlayingSound(const std::string& para);
    static std::string CheckGameObjectExist(const std::string& path);
    // vals: key "," value. Answers ">> key : old --> new", or the red
    // pattern with the error.
    static std::string WriteKeyStringValue(const std::string& vals);
    static std::string WriteKeyIntValue(const std::string& vals);
    static std::string WriteKeyFloatValue(const std::string& vals);
};

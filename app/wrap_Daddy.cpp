/*
 * Exposes the Daddy panel, its command attribute, its print type enum and the DaddyCommands
 * functions to Lua. The panel is a behaviour: its windows, logs, styles and input state are
 * reached through an instance, while opening it, finding the current instance and listing the
 * attributes go through statics. The commands are plain static functions that scripts call without
 * holding a panel.
 */
#include "app/Daddy.h"
#include "engine/core/FieldTable.h"
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"

VELOR_LUA_BINDINGS(Daddy) {
    using namespace engine::lua;
    using D = Daddy;
    using A = DaddyCommandAttribute;
    Class<A>("DaddyCommandAttribute")
        .Property("methodName", &A::methodName)
        .Property("msg", &A::msg)
        .Property("CommandInvoker", &A::CommandInvoker);

    // The text constants at the end go through small functions that build a std::string on each
    // read, and no setter is given for them.
    Class<D>("Daddy")
        .Base<engine::Behaviour>()
        .Fields()
        // Daddy.Start(): the C++ name differs from the component's Start.
        .Static("Start", &D::StartPanel)
        .StaticProperty("Instance", &D::Instance)
        .StaticProperty("instantiated", &D::instantiated)
        .StaticProperty("_attributes", &D::_attributes)
        .Method("OpenOrCloseWindow", &D::OpenOrCloseWindow)
        .Method("InspectorGUIUpdated", &D::InspectorGUIUpdated)
        .Method("PrintEntries", &D::PrintEntries)
        .Method("ClearLogs", &D::ClearLogs)
        .Property("styleContainer", &D::styleContainer)
        .Property("styleButton", &D::styleButton)
        .Property("styleText", &D::styleText)
        .Property("destroying", &D::destroying)
        .Property("mSelect", &D::mSelect)
        .Property("mLastSelect", &D::mLastSelect)
        .Property("mPrintType", &D::mPrintType)
        .Property("heightValue", &D::heightValue)
        .Property("scrollPos", &D::scrollPos)
        .Property("inputStrs", &D::inputStrs)
        .Property("errorLog", &D::errorLog)
        .Property("warningLog", &D::warningLog)
        .Property("normalLog", &D::normalLog)
        .Property("allLog", &D::allLog)
        .Property("isOpen", &D::isOpen)
        .Property("isLogWindowOpen", &D::isLogWindowOpen)
        .StaticProperty("ERROR", [] { return std::string(D::ERROR); })
        .StaticProperty("WARNING", [] { return std::string(D::WARNING); })
        .StaticProperty("NORMAL", [] { return std::string(D::NORMAL); })
        .StaticProperty("DONE", [] { return std::string(D::DONE); })
        .StaticProperty("MSG", [] { return std::string(D::MSG); })
        .StaticProperty("MSG_1", [] { return std::string(D::MSG_1); });
    Enum<Daddy::PrintType>();

    using C = DaddyCommands;
    // There is no constructor or base here, since every entry is static:
    // DaddyCommands.LoadScene(...) is called on the class. The string, int and float writers have
    // separate names, so a Lua number never has to choose between overloads.
    Class<C>("DaddyCommands")
        .Static("ShowLogWindow", &C::ShowLogWindow)
        .Static("HideMainWindow", &C::HideMainWindow)
        .Static("LoadScene", &C::LoadScene)
        .Static("ShowPlayingSound", &C::ShowPlayingSound)
        .Static("CheckGameObjectExist", &C::CheckGameObjectExist)
        .Static("WriteKeyStringValue", &C::WriteKeyStringValue)
        .Static("WriteKeyIntValue", &C::WriteKeyIntValue)
        .Static("WriteKeyFloatValue", &C::WriteKeyFloatValue);
}

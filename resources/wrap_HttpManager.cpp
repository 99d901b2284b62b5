// The HTTP session queue and the message packages for scripts. Scripts
// cannot derive from the C++ classes, so they use the ready-made parts:
// HttpScriptSendPackage (API name, text and answer package as fields),
// HttpDataConvertorFunctions and HttpResponserFunctions (made of Lua
// functions). Request bodies cross as Lua strings.
#include "engine/lua/BindEnum.h"
#include "engine/lua/Binder.h"
#include "resources/HttpManager.h"

namespace {

using namespace VESKO;
using Headers = std::map<std::string, std::string>;

std::string ConvertToString(IHttpDataConvertor* c, std::shared_ptr<HttpSendPackage> p, const Headers& h) {
    // The package is moved on because the wrapper has no further use for its share of it. The
    // converter's byte vector is then copied by length, so a body with zero bytes reaches Lua
    // whole.
    const std::vector<std::uint8_t> bytes = c->ConvertSendNetDataToBytes(std::move(p), h);
    return {bytes.begin(), bytes.end()};
}

// Fixes the argument to text and returns nothing to Lua: the script passes a JSON string and looks
// at the package itself for the outcome.
void SerializeFromText(INetPackage* p, const std::string& text) { p->SerializeFromJson(text); }

std::shared_ptr<HttpDataConvertorFunctions> NewConvertor(HttpDataConvertorFunctions::Convert convert,
                                                         HttpDataConvertorFunctions::Fill fill) {
    // The object owns both functions from here on, so the script need not keep them alive itself.
    return std::make_shared<HttpDataConvertorFunctions>(std::move(convert), std::move(fill));
}

}  // namespace

// Base classes are registered before the classes that name them in Base<>; keep to that order when
// adding a package type.
VELOR_LUA_BINDINGS(HttpManager) {
    using namespace engine::lua;
    using M = HttpManager;
    using S = HttpSession;
    using R = IHttpResponser;
    using SP = HttpScriptSendPackage;
    using Convert = HttpDataConvertorFunctions::Convert;
    using Fill = HttpDataConvertorFunctions::Fill;

    Enum<S::SessionState>();
    Enum<R::HttpResponseResult>();

    // Root of the package types. Its two methods reach the derived packages through Base, so they
    // are not bound again further down.
    Class<INetPackage>("VESKO.INetPackage")
        .Method("ToJson", &INetPackage::ToJson)
        .Method("SerializeFromJson", &SerializeFromText);
    Class<StringConvertPackege>("VESKO.StringConvertPackege")
        .Base<INetPackage>()
        .Method("To_string", &StringConvertPackege::To_string)
        .Method("To_double", &StringConvertPackege::To_double)
        .Method("To_float", &StringConvertPackege::To_float)
        .Method("To_bool", &StringConvertPackege::To_bool)
        .Method("To_byte", &StringConvertPackege::To_byte)
        .Method("To_long", &StringConvertPackege::To_long)
        .Method("To_int", &StringConvertPackege::To_int);
    // Has no constructor binding: scripts create one of the derived packages instead and inherit
    // MessageAPI from here.
    Class<HttpPackage>("VESKO.HttpPackage").Base<StringConvertPackege>().Property("MessageAPI", &HttpPackage::MessageAPI);
    Class<HttpRevPackage>("VESKO.HttpRevPackage").Base<HttpPackage>().Constructor<>();
    Class<HttpSendPackage>("VESKO.HttpSendPackage")
        .Base<HttpPackage>()
        .Constructor<>()
        .Property("RelevantRevPackage", &HttpSendPackage::RelevantRevPackage);
    // Derives from StringConvertPackege and not from HttpPackage, so it has the To_ conversions
    // but no MessageAPI.
    Class<HttpPublicPackage>("VESKO.HttpPublicPackage").Base<StringConvertPackege>().Constructor<>();
    Class<SocketPackage>("VESKO.SocketPackage").Base<INetPackage>().Constructor<>();
    Class<HttpScriptRevPackage>("VESKO.HttpScriptRevPackage")
        .Base<HttpRevPackage>()
        .Constructor<>()
        .Property("text", &HttpScriptRevPackage::text)
        .Property("headers", &HttpScriptRevPackage::headers);
    // Can be made with no arguments and filled through its fields, or with one or two strings, the
    // second being optional.
    Class<SP>("VESKO.HttpScriptSendPackage")
        .Base<HttpSendPackage>()
        .Constructor<>()
        .Constructor<std::string, std::string>(Defaults(std::string()))
        .Property("api", &SP::api)
        .Property("text", &SP::text)
        .Property("rev", &SP::rev);

    // ConvertSendNetDataToBytes goes through ConvertToString because it yields a byte vector;
    // FillRevNetData is bound directly.
    Class<IHttpDataConvertor>("VESKO.IHttpDataConvertor")
        .Method("ConvertSendNetDataToBytes", &ConvertToString)
        .Method("FillRevNetData", &IHttpDataConvertor::FillRevNetData);
    // Created with New instead of a constructor. Both functions may be left out, and convert and
    // fill can be assigned afterwards.
    Class<HttpDataConvertorFunctions>("VESKO.HttpDataConvertorFunctions")
        .Base<IHttpDataConvertor>()
        .Static("New", &NewConvertor, Defaults(Convert(), Fill()))
        .Property("convert", &HttpDataConvertorFunctions::convert)
        .Property("fill", &HttpDataConvertorFunctions::fill);
    Class<IHttpResponser>("VESKO.IHttpResponser")
        .Method("OnNotifyBeforePost", &R::OnNotifyBeforePost)
        .Method("OnNotifyResponseFailed", &R::OnNotifyResponseFailed)
        .Method("OnNotifyResponseSucceed", &R::OnNotifyResponseSucceed);
    // Starts without arguments; the script then assigns the functions it needs, one field for each
    // of the three notifications of IHttpResponser.
    Class<HttpResponserFunctions>("VESKO.HttpResponserFunctions")
        .Base<IHttpResponser>()
        .Constructor<>()
        .Property("beforePost", &HttpResponserFunctions::beforePost)
        .Property("responseFailed", &HttpResponserFunctions::responseFailed)
        .Property("responseSucceed", &HttpResponserFunctions::responseSucceed);

    // The package is required and the success and failure callbacks are optional. Both callbacks
    // can also be set later through the OnResponse properties.
    Class<HttpSession>("VESKO.HttpSession")
        .Constructor<std::shared_ptr<HttpSendPackage>, S::SuccessCallback, S::FailureCallback>(
            Defaults(S::SuccessCallback(), S::FailureCallback()))
        .Property("OnResponseSuccessed", &S::OnResponseSuccessed)
        .Property("OnResponseFailed", &S::OnResponseFailed)
        .Property("SendPackage", &S::SendPackage)
        .Property("IsKilled", &S::IsKilled)
        .Property("State", &S::State);

    // The static getters return copies. Adding a key to the table read from HTTPHeader therefore
    // changes nothing until the whole table is assigned back: h = HttpManager.HTTPHeader; h.A =
    // "1"; HttpManager.HTTPHeader = h. HttpSessions is likewise a snapshot of the container, and
    // it has no setter. For DataConvertor and HttpResponser the copy is a shared pointer, so the
    // script sees the object in use. HttpManagerInstance hands out a plain pointer without
    // ownership. POST is static and Post needs an instance; the two names differ only in case.
    Class<HttpManager>("VESKO.HttpManager")
        .Base<engine::Behaviour>()
        .StaticProperty("HTTPHeader", [] { return M::HTTPHeader; }, [](Headers h) { M::HTTPHeader = std::move(h); })
        .StaticProperty("HTTP_HOST_IP", [] { return M::HTTP_HOST_IP; }, [](std::string s) { M::HTTP_HOST_IP = std::move(s); })
        .StaticProperty("DataConvertor", [] { return M::DataConvertor; },
                        [](std::shared_ptr<IHttpDataConvertor> c) { M::DataConvertor = std::move(c); })
        .StaticProperty("HttpResponser", [] { return M::HttpResponser; },
                        [](std::shared_ptr<IHttpResponser> r) { M::HttpResponser = std::move(r); })
        .StaticProperty("HttpManagerInstance", [] { return M::HttpManagerInstance.get(); })
        .StaticProperty("HttpSessions", [] { return M::HttpSessions; })
        .Static("POST", &M::POST, Defaults(S::SuccessCallback(), S::FailureCallback()))
        .Static("KillSession", &M::KillSession)
        .Static("KillAllSession", &M::KillAllSession)
        .Method("Post", &M::Post, Defaults(S::SuccessCallback(), S::FailureCallback()));
}

/*
 * Runs the calls that a document attaches to a UI event, and reads, copies and writes them. Each
 * call holds a target object, a method name and an optional argument, which replaces the event's
 * own when present. The codec's Read and Copy both build a new list aside and then move it into
 * the event, so a failure on the way leaves the old list as it was. InvokePersistent later walks
 * the stored list in order and sends each call to its target.
 */
#include "engine/ui/events/UIEvent.h"

#include "engine/core/FieldTable.h"
#include "engine/core/GameObject.h"
#include "engine/log/Debug.h"

namespace engine {

// Gives null for an index out of range and also for a target that has been destroyed, so null
// alone does not tell the two apart.
Object* UIEventBase::GetPersistentTarget(int index) const {
    if (index < 0 || index >= GetPersistentEventCount()) return nullptr;
    return persistent_[static_cast<std::size_t>(index)].target.get();
}

std::string UIEventBase::GetPersistentMethodName(int index) const {
    // The negative test has to come before the cast, which would turn -1 into a huge index.
    if (index < 0 || index >= GetPersistentEventCount()) return {};
    return persistent_[static_cast<std::size_t>(index)].method;
}

void UIEventBase::LogListenerError(std::exception_ptr error) { Debug::LogException(error); }

void UIEventBase::InvokePersistent(const Variant& eventArgument) const {
    if (persistent_.empty()) return;
    // A call may change the list (a method that edits its own button): walk a copy.
    const std::vector<PersistentCall> calls = persistent_;
    for (const PersistentCall& call : calls) {
        Object* target = call.target.get();
        if (target == nullptr || call.method.empty()) continue;  // a target destroyed since the document loaded
        // A stored argument wins over the event's: a call with false stored sends false even when
        // the event passes true. A stored null counts as an argument too; only a call without one
        // passes the event's value on. The reference points into the local copy, so it stays valid
        // if the method edits the event's list.
        const Variant& arg = call.argument ? *call.argument : eventArgument;
        if (auto* go = dynamic_cast<GameObject*>(target)) {
            // SetActive acts on the object itself, so it is called directly; other names go to the
            // object as messages. A target that is neither a GameObject nor a Component is passed
            // over.
            if (call.method == "SetActive") {
                go->SetActive(arg.AsBool());
                continue;
            }
            go->SendMessage(call.method, arg, SendMessageOptions::RequireReceiver);
        } else if (auto* c = dynamic_cast<Component*>(target)) {
            // Straight to the component, as a direct call would be: also when
            // it is disabled.
            if (!c->ReceiveMessage(call.method, arg))
                Debug::LogError("UI event: " + c->gameObject()->name() + " (" + std::string(c->GetTypeName()) +
                                    ") has no method '" + call.method + "'",
                                c);
        }
    }
}

// ---- documents ----------------------------------------------------------

namespace {

Variant ReadArgument(const Json& v, FieldContext& ctx) {
    if (v.is_null()) return Variant();
    if (v.is_boolean()) return Variant(v.get<bool>());
    // Integers are tested before numbers in general, because is_number() is true for them as well:
    // 3 becomes an integer and 3.0 a double.
    if (v.is_number_integer()) {
        if (auto n = JsonNumberAs<std::int64_t>(v)) return Variant(*n);
        detail::FieldRangeError<std::int64_t>(v);
    }
    if (v.is_number()) return Variant(v.get<double>());
    if (v.is_string()) return Variant(v.get<std::string>());
    // Whatever is not null, a boolean, a number or a string is read as an object reference, so a
    // plain string is always taken as text.
    Handle<Object> ref;
    FieldCodec<Handle<Object>>::Read(ref, v, ctx);
    return Variant(ref.get());
}

Json WriteArgument(const Variant& v) {
    const auto& s = v.storage();
    if (auto* b = std::get_if<bool>(&s)) return *b;
    if (auto* i = std::get_if<std::int64_t>(&s)) return *i;
    if (auto* d = std::get_if<double>(&s)) return *d;
    if (auto* str = std::get_if<std::string>(&s)) return *str;
    if (auto* h = std::get_if<Handle<Object>>(&s)) return FieldCodec<Handle<Object>>::Write(*h);
    // Content of no type above is written as null, which ReadArgument reads back as an empty
    // Variant.
    return nullptr;
}

}  // namespace

void UIEventCodec::Read(UIEventBase& out, const Json& value, FieldContext& ctx) {
    if (!value.is_array()) detail::FieldTypeError("a list of calls [{\"target\", \"method\", \"argument\"}]", value);
    std::vector<PersistentCall> calls;
    calls.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Json& item = value[i];
        // Positions in messages count from 1, so the first call is "call [1]".
        const std::string where = "call [" + std::to_string(i + 1) + "]: ";
        if (!item.is_object()) throw FieldError(where + "a call is a record {\"target\", \"method\", \"argument\"}");
        PersistentCall call;
        try {
            // The find result is compared with end() before it is used, and the string test comes
            // before get, so a missing or mistyped member ends in a FieldError.
            auto method = item.find("method");
            if (method == item.end() || !method->is_string() || method->get<std::string>().empty())
                throw FieldError("\"method\" must be a method name");
            call.method = method->get<std::string>();
            auto target = item.find("target");
            if (target == item.end() || target->is_null()) throw FieldError("\"target\" must be an object reference");
            FieldCodec<Handle<Object>>::Read(call.target, *target, ctx);
            // Without the member, the call's argument stays unset, which is different from an
            // explicit null.
            if (auto arg = item.find("argument"); arg != item.end()) call.argument = ReadArgument(*arg, ctx);
        } catch (const FieldError& e) {
            // Adds the position to errors from nested readers as well. A second record without a
            // method gives: call [2]: "method" must be a method name.
            throw FieldError(where + e.what());
        }
        // Other members do not become part of the call; their names are handed to the context.
        for (const auto& member : item.items())
            if (member.key() != "target" && member.key() != "method" && member.key() != "argument")
                ctx.UnknownMember(member.key());
        calls.push_back(std::move(call));
    }
    out.persistentCalls() = std::move(calls);
}

void UIEventCodec::Copy(UIEventBase& out, const UIEventBase& in, FieldContext& ctx) {
    std::vector<PersistentCall> calls;
    calls.reserve(in.persistentCalls().size());
    for (const PersistentCall& original : in.persistentCalls()) {
        PersistentCall call = original;
        // Remap gives the object that the copy should refer to. A destroyed target becomes null
        // without being passed to it.
        call.target = original.target.get() ? ctx.Remap(original.target.get()) : nullptr;
        // Only a live object argument is remapped; plain values and null objects stay as copied
        // from the original.
        if (call.argument && call.argument->IsObject() && call.argument->AsObject())
            call.argument = Variant(ctx.Remap(call.argument->AsObject()));
        calls.push_back(std::move(call));
    }
    out.persistentCalls() = std::move(calls);
}

Json UIEventCodec::Write(const UIEventBase& value) {
    Json out = Json::array();
    for (const PersistentCall& call : value.persistentCalls()) {
        Json c{{"target", FieldCodec<Handle<Object>>::Write(call.target)}, {"method", call.method}};
        // The member is left out when the call has no argument, so reading the result back makes
        // the call use the event's value again.
        if (call.argument) c["argument"] = WriteArgument(*call.argument);
        out.push_back(std::move(c));
    }
    return out;
}

std::string UIEventCodec::TypeName() { return "UI event calls"; }

}  // namespace engine

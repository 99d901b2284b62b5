#pragma once
// The message package base classes of the HTTP session queue and the TCP
// client. A game derives its packages from them; the program itself has no
// subclasses. Packages are shared objects (held by std::shared_ptr).
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace VESKO {

class INetPackage {
public:
    virtual ~INetPackage() = default;
    // The package as JSON text; "" in the base.
    virtual std::string ToJson() { return {}; }
    // Fills the package from a parsed object; nothing in the base.
    virtual void SerializeFromJson(const nlohmann::json& json) { (void)json; }
    // Parses the text (nlohmann::json::parse_error when malformed) and
    // calls the operation above.
    virtual void SerializeFromJson(const std::string& jsonString);
};

// Parsers for subclasses that keep their fields as text. Malformed text
// (or a number out of the type's range, or trailing junk) throws
// engine::ArgumentError.
class StringConvertPackege : public INetPackage {
public:
    std::string To_string(const std::string& text) const { return text; }
    double To_double(const std::string& text) const;
    float To_float(const std::string& text) const;
    // "true" or "false" in any letter case.
    bool To_bool(const std::string& text) const;
    std::uint8_t To_byte(const std::string& text) const;
    std::int64_t To_long(const std::string& text) const;
    std::int32_t To_int(const std::string& text) const;
};

class HttpPackage : public StringConvertPackege {
public:
    // Appended to the queue's base address.
    virtual std::string MessageAPI() const { return "Unknown"; }
};

class HttpRevPackage : public HttpPackage {};

class HttpSendPackage : public HttpPackage {
public:
    // The package the answer to this request fills; none in the base.
    virtual std::shared_ptr<HttpRevPackage> RelevantRevPackage() { return nullptr; }
};

class HttpPublicPackage : public StringConvertPackege {};

class SocketPackage : public INetPackage {};

}  // namespace VESKO

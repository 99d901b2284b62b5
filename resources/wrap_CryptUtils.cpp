/*
 * Exposes digests, checksums, LZMA file compression and ciphers to scripts. Calls whose C++ types
 * already suit Lua are bound straight to CryptUtils; the wrappers exist for the rest. File
 * wrappers resolve paths before CryptUtils sees them, reading for inputs and writing for outputs,
 * and byte wrappers turn Lua strings into spans or vectors and results back into strings. The
 * asynchronous forms take a completion callback in place of a return value.
 */
#include "engine/app/ScriptPath.h"
#include "engine/lua/Binder.h"
#include "resources/CryptUtils.h"

namespace {

using VESKO::CryptUtils;

// Byte arrays cross as Lua strings; the text and byte forms of a digest are
// the same call for UTF-8 text.
std::span<const std::uint8_t> AsBytes(std::string_view s) {
    // A view, not a copy: it is valid only while the caller's string lives, which suits the
    // synchronous ciphers below but not work that outlasts the call.
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
// Built from the iterator range, so zero bytes in cipher output survive; a C-string conversion
// would cut the result at the first one.
std::string AsString(const CryptUtils::Bytes& b) { return {b.begin(), b.end()}; }

// Files named by scripts stay inside the folders scripts may use.
using engine::ScriptAccess;
std::string In(const std::string& path) { return engine::ScriptPathString(path, ScriptAccess::Read); }
std::string Out(const std::string& path) { return engine::ScriptPathString(path, ScriptAccess::Write); }

std::string Md5FromFile(const std::string& path) { return CryptUtils::Md5FromFile(In(path)); }
void Md5FromFileAsyn(const std::string& path, ED_1Param<std::string> onfinished) {
    // The path is resolved here, during the script's call, so the asynchronous work starts with a
    // finished path and needs no script path rules of its own.
    CryptUtils::Md5FromFileAsyn(In(path), std::move(onfinished));
}
std::int32_t CRC32FromFile(const std::string& path) { return CryptUtils::CRC32FromFile(In(path)); }
std::string CRC32Base64FromFile(const std::string& path) { return CryptUtils::CRC32Base64FromFile(In(path)); }
void CompressFileLZMA(const std::string& inFile, const std::string& outFile) {
    // The two paths need different access: the source is only read, the target is written.
    // Swapping In and Out would check each file against the wrong kind of use.
    CryptUtils::CompressFileLZMA(In(inFile), Out(outFile));
}
void DecompressFileLZMA(const std::string& inFile, const std::string& outFile) {
    CryptUtils::DecompressFileLZMA(In(inFile), Out(outFile));
}
void CompressFileLZMAAsyn(const std::string& inFile, const std::string& outFile, const std::string& key,
                          ED_2Param<std::string, bool> onFinished) {
    // Only the two paths are translated; key is passed on unchanged, and onFinished takes a string
    // and a bool.
    CryptUtils::CompressFileLZMAAsyn(In(inFile), Out(outFile), key, std::move(onFinished));
}
void DecompressFileLZMAAsyn(const std::string& inFile, const std::string& outFile, const std::string& key,
                            ED_2Param<std::string, bool> onFinished) {
    CryptUtils::DecompressFileLZMAAsyn(In(inFile), Out(outFile), key, std::move(onFinished));
}
bool IsLZMACompressFile(const std::string& path) { return CryptUtils::IsLZMACompressFile(In(path)); }

void Md5Asyn(std::string_view bytes, ED_1Param<std::string> onfinished) {
    // The bytes are copied into an owned vector because the view points into memory owned by Lua,
    // which may be collected before the asynchronous digest has read it.
    CryptUtils::Md5Asyn(CryptUtils::Bytes(bytes.begin(), bytes.end()), std::move(onfinished));
}
std::string TripleDESEncrypt(std::string_view data, std::string_view key, std::string_view iv) {
    // Only data needs converting to a byte span; key and iv go through as string views. The byte
    // result returns as a Lua string, as in the three cipher wrappers that follow.
    return AsString(CryptUtils::TripleDESEncrypt(AsBytes(data), key, iv));
}
std::string TripleDESDecrypt(std::string_view data, std::string_view key, std::string_view iv) {
    return AsString(CryptUtils::TripleDESDecrypt(AsBytes(data), key, iv));
}
std::string AESEncrypt(std::string_view data, std::string_view key, std::string_view iv) {
    return AsString(CryptUtils::AESEncrypt(AsBytes(data), key, iv));
}
std::string AESDecrypt(std::string_view data, std::string_view key, std::string_view iv) {
    return AsString(CryptUtils::AESDecrypt(AsBytes(data), key, iv));
}

}  // namespace

VELOR_LUA_BINDINGS(CryptUtils) {
    using namespace engine::lua;
    using C = CryptUtils;
    using Text = std::string (*)(std::string_view);
    using TextIn = std::string (*)(std::string_view, std::string_view);
    using Crc = std::int32_t (*)(std::string_view);
    using CrcIn = std::int32_t (*)(std::string_view, std::string_view);
    using CipherByName = std::string (*)(std::string_view, std::string_view, std::string_view, std::string_view);
    using CipherByType = std::string (*)(std::string_view, std::string_view, std::string_view, C::EncryptType);

    // Registers the enum with its names spelled out, so a script can pass EncryptType.C where the
    // by-type overloads of Encrypt and Decrypt expect their last argument.
    Enum<C::EncryptType>("VESKO.CryptUtils.EncryptType",
                         {{"C", C::EncryptType::C}, {"T", C::EncryptType::T}, {"N", C::EncryptType::N}});

    // The casts pick one C++ overload per registration, since the address of an overloaded
    // function is ambiguous by itself. Md5, CRC32 and CRC32Base64 each appear twice and differ in
    // argument count: one string or two. Encrypt and Decrypt take four arguments in both forms and
    // differ only in the type of the last.
    Class<CryptUtils>("VESKO.CryptUtils")
        .Static("Md5", static_cast<Text>(&C::Md5))
        .Static("Md5", static_cast<TextIn>(&C::Md5))
        .Static("Md5FromFile", &Md5FromFile)
        .Static("Md5Asyn", &Md5Asyn)
        .Static("Md5FromFileAsyn", &Md5FromFileAsyn)
        .Static("CRC32", static_cast<Crc>(&C::CRC32))
        .Static("CRC32", static_cast<CrcIn>(&C::CRC32))
        .Static("CRC32FromFile", &CRC32FromFile)
        .Static("CRC32Base64", static_cast<Text>(&C::CRC32Base64))
        .Static("CRC32Base64", static_cast<TextIn>(&C::CRC32Base64))
        .Static("CRC32Base64FromFile", &CRC32Base64FromFile)
        .Static("CompressFileLZMA", &CompressFileLZMA)
        .Static("DecompressFileLZMA", &DecompressFileLZMA)
        .Static("CompressFileLZMAAsyn", &CompressFileLZMAAsyn)
        .Static("DecompressFileLZMAAsyn", &DecompressFileLZMAAsyn)
        .Static("IsLZMACompressFile", &IsLZMACompressFile)
        // A type name is a string, an EncryptType an integer.
        .Static("Encrypt", static_cast<CipherByName>(&C::Encrypt))
        .Static("Encrypt", static_cast<CipherByType>(&C::Encrypt))
        .Static("Decrypt", static_cast<CipherByName>(&C::Decrypt))
        .Static("Decrypt", static_cast<CipherByType>(&C::Decrypt))
        .Static("EncryptC", &C::EncryptC)
        .Static("DecryptC", &C::DecryptC)
        .Static("EncryptT", &C::EncryptT)
        .Static("DecryptT", &C::DecryptT)
        .Static("TripleDESEncrypt", &TripleDESEncrypt)
        .Static("TripleDESDecrypt", &TripleDESDecrypt)
        .Static("AESEncrypt", &AESEncrypt)
        .Static("AESDecrypt", &AESDecrypt);
}

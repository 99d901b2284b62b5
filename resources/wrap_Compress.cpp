/*
 * Gives scripts LZMA compression and decompression of single files, plus the helpers that derive
 * file names. The wrappers resolve the input for reading and the output for writing, then hand
 * both to Compress. When the script names no output, the name is derived first and resolved
 * afterwards, so a derived path goes through the same step as an explicit one.
 */
#include "engine/app/ScriptPath.h"
#include "engine/lua/Binder.h"
#include "resources/Compress.h"

namespace {

using AssetBundleBrowser::AssetBundlePacker::Compress;
using engine::ScriptAccess;
using engine::ScriptPathString;

std::string In(const std::string& path) { return ScriptPathString(path, ScriptAccess::Read); }
// "" keeps its meaning (the name derived from the input).
std::string Out(const std::string& path) { return path.empty() ? path : ScriptPathString(path, ScriptAccess::Write); }

bool Decompress(const std::string& in, const std::string& out) {
    const std::string from = In(in);
    // The default name is derived from the script's own path, in, not from the resolved from; Out
    // then resolves it once. Deriving it from from would send an already resolved path through
    // ScriptPathString again.
    return Compress::DecompressFile(from, out.empty() ? Out(Compress::GetDefaultFileName(in)) : Out(out));
}
bool DecompressLength(const std::string& in, const std::string& out, std::int64_t expectedLength) {
    const std::string from = In(in);
    return Compress::DecompressFile(from, out.empty() ? Out(Compress::GetDefaultFileName(in)) : Out(out),
                                    expectedLength);
}
bool CompressOne(const std::string& in, const std::string& out) {
    const std::string from = In(in);
    return Compress::CompressFile(from, out.empty() ? Out(Compress::GetCompressFileName(in)) : Out(out));
}

}  // namespace

VELOR_LUA_BINDINGS(Compress) {
    using namespace engine::lua;
    // DecompressFile has two forms: a third argument, the expected length, picks DecompressLength,
    // while one or two arguments go to Decompress. The LZMA names require both paths.
    Class<Compress>("AssetBundleBrowser.AssetBundlePacker.Compress")
        .StaticProperty("EXTENSION", [] { return std::string(Compress::EXTENSION); })
        .Static("GetCompressFileName", &Compress::GetCompressFileName)
        .Static("IsCompressFile", &Compress::IsCompressFile)
        .Static("GetDefaultFileName", &Compress::GetDefaultFileName)
        .Static("DecompressFile", &DecompressLength)
        .Static("DecompressFile", &Decompress, Defaults(std::string()))
        .Static("DecompressFileLZMA", [](const std::string& in, const std::string& out) { return Decompress(in, out); })
        .Static("CompressFile", &CompressOne, Defaults(std::string()))
        .Static("CompressFileLZMA", [](const std::string& in, const std::string& out) { return CompressOne(in, out); })
        .Static("CompressDirectory", &Compress::CompressDirectory);
}

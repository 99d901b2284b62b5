/*
 * Wraps the LZMA routines of CryptUtils for single files, so that an exception becomes a logged
 * line and a false result. The general calls choose an output name when none is given, and the
 * LZMA calls then check the input and run the work inside Guarded. No state is kept between calls.
 */
#include "resources/Compress.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/log/Debug.h"
#include "resources/CryptUtils.h"

namespace AssetBundleBrowser::AssetBundlePacker {

namespace {

bool Exists(const std::string& file) {
    // With an error_code a failed lookup reads as "not there" rather than throwing outside
    // Guarded. A folder does not count as a file.
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

template <typename F>
bool Guarded(F&& body) {
    // True means only that the body finished without throwing; a value returned by the work itself
    // is not looked at.
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
    } catch (...) {
        engine::Debug::LogError("Compress: unknown failure");
    }
    return false;
}

}  // namespace

std::string Compress::GetCompressFileName(const std::string& name) { return name + EXTENSION; }

// Matches the extension anywhere in the name, not just at its end.
bool Compress::IsCompressFile(const std::string& name) { return name.find(EXTENSION) != std::string::npos; }

// Drops every occurrence of the extension, not only the last: with E standing for it, "aEbE"
// becomes "ab". A name without it comes back unchanged. The extension must not be empty, or the
// scan would never advance.
std::string Compress::GetDefaultFileName(const std::string& name) {
    const std::string ext = EXTENSION;
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        if (name.compare(i, ext.size(), ext) == 0) {
            i += ext.size();
        } else {
            out += name[i++];
        }
    }
    return out;
}

bool Compress::DecompressFile(const std::string& in_file, const std::string& out_file) {
    return DecompressFileLZMA(in_file, out_file.empty() ? GetDefaultFileName(in_file) : out_file);
}

bool Compress::DecompressFile(const std::string& in_file, const std::string& out_file, std::int64_t expectedLength) {
    return DecompressFileLZMA(in_file, out_file.empty() ? GetDefaultFileName(in_file) : out_file, expectedLength);
}

bool Compress::DecompressFileLZMA(const std::string& inFile, const std::string& outFile) {
    // Zero stands for a length that is not known.
    return DecompressFileLZMA(inFile, outFile, 0);
}

bool Compress::DecompressFileLZMA(const std::string& inFile, const std::string& outFile, std::int64_t expectedLength) {
    if (!Exists(inFile)) return false;
    return Guarded([&] {
        // A zero or negative length selects the overload that takes none.
        if (expectedLength > 0) VESKO::CryptUtils::DecompressFileLZMA(inFile, outFile, expectedLength);
        else VESKO::CryptUtils::DecompressFileLZMA(inFile, outFile);
    });
}

bool Compress::CompressFile(const std::string& in_file, const std::string& out_file) {
    return CompressFileLZMA(in_file, out_file.empty() ? GetCompressFileName(in_file) : out_file);
}

bool Compress::CompressFileLZMA(const std::string& inFile, const std::string& outFile) {
    // A missing input returns false without a log line, unlike a failure inside the work.
    if (!Exists(inFile)) return false;
    return Guarded([&] { VESKO::CryptUtils::CompressFileLZMA(inFile, outFile); });
}

bool Compress::CompressDirectory(const std::string& /*dir*/, const std::string& /*outFile*/) { return false; }

}  // namespace AssetBundleBrowser::AssetBundlePacker

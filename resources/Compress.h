#pragma once
// The ".7z" bundle file: a bundle stored compressed, fetched as its name +
// ".7z" and decompressed into place once it arrives.
//
//   offset 0, 5 bytes: LZMA coder properties ((pb * 5 + lp) * 9 + lc, then
//                      the dictionary size, 32-bit little-endian)
//   offset 5, 8 bytes: the decompressed length, signed 64-bit little-endian
//   offset 13:         the LZMA stream (the classic ".lzma" layout)
//
// Files written here use lc 3, lp 0, pb 2 and a 4 MiB dictionary, so they
// begin 5D 00 00 40 00 (CryptUtils::IsLZMACompressFile). The coding itself
// is CryptUtils' LZMA support; this class adds the naming rules and the
// boolean answers the bundle downloader wants. Failures are logged at
// error level and answer false; an output is written beside its target
// and renamed over it, so a failure never leaves half a file.
#include <cstdint>
#include <string>

namespace AssetBundleBrowser::AssetBundlePacker {

class Compress {
public:
    static constexpr const char* EXTENSION = ".7z";

    // name + ".7z".
    static std::string GetCompressFileName(const std::string& name);
    // True when ".7z" occurs anywhere in name.
    static bool IsCompressFile(const std::string& name);
    // name with every ".7z" removed.
    static std::string GetDefaultFileName(const std::string& name);

    // Decompresses in_file into out_file ("" : GetDefaultFileName(in_file)).
    static bool DecompressFile(const std::string& in_file, const std::string& out_file = "");
    // The same, for a file whose decompressed length must be expectedLength
    // (above 0; 0 or less: whatever the header says). The header's length
    // is checked before anything is decoded and the decoder never writes
    // more than expectedLength bytes, so a damaged or hostile file cannot
    // fill the disk.
    static bool DecompressFile(const std::string& in_file, const std::string& out_file,
                               std::int64_t expectedLength);
    static bool DecompressFileLZMA(const std::string& inFile, const std::string& outFile);
    static bool DecompressFileLZMA(const std::string& inFile, const std::string& outFile,
                                   std::int64_t expectedLength);

    // Writes the format (for packaging tools): out_file "" : in_file + ".7z".
    static bool CompressFile(const std::string& in_file, const std::string& out_file = "");
    static bool CompressFileLZMA(const std::string& inFile, const std::string& outFile);
    // Folders are not packed into one file: always false.
    static bool CompressDirectory(const std::string& dir, const std::string& outFile);
};

}  // namespace AssetBundleBrowser::AssetBundlePacker

#pragma once
// Zip archives: pack a folder, unpack an archive into a folder. Both throw
// std::runtime_error naming the file at fault.
#include <cstdint>
#include <string>

struct zip;  // libzip's archive handle (zip_t)

// What one unpack may write; an archive beyond any of these is refused
// before anything is written, or stopped (and rolled back) when its entries
// unpack to more than they declare. Defaults are in docs/formats.md.
struct UnzipLimits {
    std::uint64_t maxTotalBytes = std::uint64_t{512} << 20;  // all entries together, unpacked
    std::uint64_t maxEntryBytes = std::uint64_t{256} << 20;  // any one entry, unpacked
    // Left free on the target's filesystem after the declared total.
    std::uint64_t freeSpaceMargin = std::uint64_t{32} << 20;
};

class ZipHelper {
public:
    // Packs every file below the folder (names relative to it, '/' as the
    // separator, deflate level 9, current local time). Folders get no
    // entries of their own; an empty folder gives an empty archive. Files of
    // 2 GiB or more are refused. The archive is replaced only on success.
    static void CreateZip(const std::string& sourceFilePath, const std::string& destinationZipFilePath);

    // Unpacks into the folder destDirPath (with or without a trailing "/",
    // made when missing); each entry goes to that folder + its name. All or
    // nothing: names that climb out of the folder ("../x", "/x", "a/../../x",
    // also with '\') are refused before anything is written, and on any
    // failure the folder is left as it was: the files and folders this call
    // made are removed and the files it replaced are back in place. Work
    // happens in a hidden staging folder inside the target, named with the
    // process id; one left behind by a process that has ended is removed by
    // the next unpack there. Entries stored as symbolic links are written as
    // plain files holding the entry's bytes. The default limits apply.
    static void UnzipFile(const std::string& srcDirPath, const std::string& destDirPath);
    static void UnzipFile(const std::string& srcDirPath, const std::string& destDirPath, const UnzipLimits& limits);

    // The recursive worker of CreateZip: adds the files below `folder` to an
    // open archive, named relative to `root` (which ends with '/').
    static void CreateZipFiles(const std::string& folder, const std::string& root, zip* archive);
};

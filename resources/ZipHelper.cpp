#include "resources/ZipHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/time/Clock.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{1} << 31;  // 2 GiB
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;  // at most this much of an entry at a time
// Hidden folder inside the target: the prefix, the owner's process id, '-'
// and six random characters. Older runs wrote no process id.
constexpr std::string_view kStagingPrefix = ".unzip-";
constexpr std::size_t kStagingRandom = 6;

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct ArchiveDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

// DOS date and time of the clock's local time, clamped to the range the
// format can hold (1980-2107).
void DosNow(zip_uint16_t& dtime, zip_uint16_t& ddate) {
    engine::DateTime t = engine::LocalNow(engine::Clock::Current());
    if (t.year < 1980) t = engine::DateTime{.year = 1980};
    if (t.year > 2107) t = engine::DateTime{.year = 2107, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 58};
    dtime = static_cast<zip_uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
    ddate = static_cast<zip_uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
}

// An archive without entries: just the end-of-central-directory record.
// libzip deletes the file instead of writing one.
void WriteEmptyArchive(const std::string& path) {
    static constexpr char kEmpty[22] = {'P', 'K', 5, 6};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(kEmpty, sizeof kEmpty);
    out.close();
    if (!out) Fail("cannot write archive \"" + path + "\"");
}

// One entry to unpack: its index, its name resolved below the target
// folder ('/'-separated, no "." or ".."), and whether it is a folder.
struct PlannedEntry {
    zip_uint64_t index;
    std::string relative;
    bool folder;
};

// Resolves an entry name inside the target folder; throws when it is
// absolute or climbs above the folder at any point.
PlannedEntry Plan(zip_uint64_t index, std::string name, const std::string& archive) {
    auto refuse = [&](const char* why) {
        Fail("archive \"" + archive + "\": entry \"" + name + "\" " + why + "; nothing was unpacked");
    };
    for (char& c : name)
        if (c == '\\') c = '/';  // archives made on Windows
    if (name.empty()) refuse("has no name");
    if (name.front() == '/') refuse("has an absolute path");
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) refuse("lies outside the target folder");
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    const bool folder = name.back() == '/';
    if (parts.empty() && !folder) refuse("names no file");
    std::string relative;
    for (const auto& p : parts) relative += (relative.empty() ? "" : "/") + p;
    return {index, relative, folder};
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string Bytes(std::uint64_t n) { return std::to_string(n) + " bytes"; }

// Refuses, before anything is written, an archive whose entries declare
// more than the limits allow or than the target's filesystem has free.
void CheckDeclaredSizes(zip_t* za, const std::vector<PlannedEntry>& plan, const fs::path& folder,
                        const UnzipLimits& limits, const std::string& archive) {
    std::uint64_t total = 0;
    for (const PlannedEntry& entry : plan) {
        if (entry.folder) continue;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, entry.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
        if (st.size > limits.maxEntryBytes)
            Fail("archive \"" + archive + "\": entry \"" + entry.relative + "\" unpacks to " + Bytes(st.size) +
                 ", more than the limit of " + Bytes(limits.maxEntryBytes) + "; nothing was unpacked");
        total += st.size;
        if (total > limits.maxTotalBytes)
            Fail("archive \"" + archive + "\" unpacks to more than the limit of " + Bytes(limits.maxTotalBytes) +
                 "; nothing was unpacked");
    }
    // The nearest folder that exists tells which filesystem the files go to.
    fs::path probe = folder;
    std::error_code ec;
    while (!probe.empty() && !fs::exists(probe, ec) && probe != probe.parent_path()) probe = probe.parent_path();
    struct statvfs vfs;
    if (::statvfs(probe.empty() ? "." : probe.c_str(), &vfs) != 0) return;  // no answer: the writes will tell
    const std::uint64_t available = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (available < total || available - total < limits.freeSpaceMargin)
        Fail("archive \"" + archive + "\": not enough free space in \"" + folder.string() + "\" (" +
             Bytes(total) + " to unpack, " + Bytes(available) + " free); nothing was unpacked");
}

// Everything one UnzipFile call made, so a failure can take it back.
//
// Nothing lands in the target before every entry has been read without
// error: entries are written into a hidden staging folder inside it first.
// A folder the target lacks is built whole in there and moved in with one
// rename; a file for a folder the target already has is staged on its own
// and moved in by itself. So unpacking into a new folder costs about what
// writing the files does, and a crash before the moves leaves the target
// as it was (with a staging folder the next unpack removes).
class UnpackRun {
public:
    explicit UnpackRun(fs::path folder) : folder_(std::move(folder)) {}
    ~UnpackRun() {
        if (!committed_) Rollback();
        if (stagingFd_ >= 0) ::close(stagingFd_);
    }

    // Makes sure the folder `relative` will be there, and says where the
    // files meant for it are written now: "" when the target has it already
    // (they are staged one by one), else its path inside the staging folder.
    // A file in the way is an error.
    const std::string& PrepareFolder(const fs::path& relative) {
        static const std::string kInTarget;
        if (relative.empty()) return kInTarget;
        if (auto it = folders_.find(relative.native()); it != folders_.end()) return it->second;
        const std::string parent = PrepareFolder(relative.parent_path());
        std::string staged;
        if (!parent.empty()) {
            staged = parent + "/" + relative.filename().string();
            MakeStagedFolder(staged, relative);
        } else {
            const fs::path at = folder_ / relative;
            std::error_code ec;
            const auto st = fs::status(at, ec);
            if (fs::exists(st) && !fs::is_directory(st))
                Fail("cannot unpack to \"" + at.string() + "\": a file is in the way");
            if (!fs::exists(st)) {
                // The topmost new folder of a branch: built in staging, moved
                // in whole.
                OpenStaging();
                staged = "d" + std::to_string(newFolders_.size());
                MakeStagedFolder(staged, relative);
                newFolders_.push_back({relative, staged});
            }
        }
        return folders_.emplace(relative.native(), std::move(staged)).first->second;
    }

    void MakeTargetFolder() {
        std::vector<fs::path> missing;
        for (fs::path p = folder_; !p.empty(); p = p.parent_path()) {
            std::error_code ec;
            if (fs::exists(p, ec)) break;
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            std::error_code ec;
            if (!fs::create_directory(*it, ec) && ec)
                Fail("cannot create folder \"" + it->string() + "\": " + ec.message());
            createdFolders_.push_back(*it);
        }
        if (!fs::is_directory(folder_)) Fail("\"" + folder_.string() + "\" is not a folder");
    }

    // A new file, open for writing, for the entry `relative`: inside its
    // staged folder, or on its own in the staging folder when the target
    // has the folder. `name` gets the staging folder's name for the file
    // when it is to be moved in by itself, else "".
    int CreateFile(const fs::path& relative, std::string& name) {
        const std::string& folder = PrepareFolder(relative.parent_path());
        OpenStaging();
        std::string path;
        if (folder.empty()) {
            name = std::to_string(loneFiles_++);
            path = name;
        } else {
            name.clear();
            path = folder + "/" + relative.filename().string();
        }
        // O_TRUNC: an archive that names one file twice keeps the last one.
        const int fd = ::openat(stagingFd_, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int err = errno;
            if (err == EISDIR) Fail("cannot unpack to \"" + (folder_ / relative).string() + "\": a folder is in the way");
            Fail("cannot write into \"" + staging_.string() + "\": " + ErrnoText(err));
        }
        return fd;
    }

    // A staging folder whose process has ended was left by a run that never
    // finished: nothing refers to it any more. One of a live process (this
    // one included: another thread may be unpacking here) is left to it.
    void RemoveLeftovers() {
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!IsStaleStaging(name)) continue;
            std::error_code ignored;
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) fs::remove_all(it->path(), ignored);
        }
    }

    static bool IsStaleStaging(std::string_view name) {
        if (!name.starts_with(kStagingPrefix) || name.size() < kStagingPrefix.size() + kStagingRandom) return false;
        const std::string_view owner = name.substr(kStagingPrefix.size(), name.size() - kStagingPrefix.size() - kStagingRandom);
        if (owner.empty()) return true;  // written before the names held a process id
        if (owner.back() != '-') return false;
        const std::string_view digits = owner.substr(0, owner.size() - 1);
        pid_t pid = 0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // Exactly the name OpenStaging gives, and a real process id: kill(0)
        // or kill(-1) would ask about process groups.
        if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size() || pid <= 0 ||
            digits != std::to_string(pid))
            return false;
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    }

    // Moves the new folders in, each with everything below it.
    void PlaceFolders() {
        for (const NewFolder& f : newFolders_) {
            const fs::path target = folder_ / f.relative;
            if (::renameat2(stagingFd_, f.staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
                const int err = errno;
                if (err != EINVAL && err != ENOSYS) Fail("cannot unpack to \"" + target.string() + "\": " + ErrnoText(err));
                // A filesystem without RENAME_NOREPLACE; nothing else writes here.
                if (::renameat(stagingFd_, f.staged.c_str(), AT_FDCWD, target.c_str()) != 0)
                    Fail("cannot unpack to \"" + target.string() + "\": " + ErrnoText(errno));
            }
            placed_.push_back({target, f.staged, Placed::Kind::Folder});
        }
    }

    // Moves a file staged on its own to its target. A file already there
    // changes places with the staged one in a single rename, so it waits in
    // the staging folder, whole, until the run commits or fails; it is never
    // renamed over (on a filesystem that discards freed blocks, a rename over
    // a file waits for that) and no bytes are copied. A folder in the way is
    // an error.
    // Files staged on their own go to folders the target had, so most of
    // them replace one: the exchange is tried first.
    void PlaceFile(const std::string& staged, const fs::path& target) {
        if (::renameat2(stagingFd_, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat st;
            if (::fstatat(stagingFd_, staged.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                ::renameat2(stagingFd_, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
                Fail("cannot unpack to \"" + target.string() + "\": a folder is in the way");
            }
            placed_.push_back({target, staged, Placed::Kind::ReplacedFile});
            return;
        }
        int err = errno;
        if (err == ENOENT) {
            if (::renameat2(stagingFd_, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
                placed_.push_back({target, {}, Placed::Kind::NewFile});
                return;
            }
            err = errno;
        }
        if (err == EINVAL || err == ENOSYS) return PlaceFileInTwoSteps(staged, target);
        Fail("cannot unpack to \"" + target.string() + "\": " + ErrnoText(err));
    }

    // The old files go only now, after every new one is in place.
    void Commit() {
        committed_ = true;
        if (staging_.empty()) return;
        for (const Placed& p : placed_)
            if (p.kind == Placed::Kind::ReplacedFile) ::unlinkat(stagingFd_, p.staged.c_str(), 0);
        RemoveStaging();
    }

private:
    void OpenStaging() {
        if (!staging_.empty()) return;
        std::string pattern =
            (folder_ / (std::string(kStagingPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) Fail("cannot write into \"" + folder_.string() + "\"");
        staging_ = pattern;
        stagingFd_ = ::open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (stagingFd_ < 0) Fail("cannot write into \"" + folder_.string() + "\": " + ErrnoText(errno));
    }

    void MakeStagedFolder(const std::string& staged, const fs::path& relative) {
        if (::mkdirat(stagingFd_, staged.c_str(), 0777) == 0) return;
        const int err = errno;
        struct stat st;
        if (err == EEXIST && ::fstatat(stagingFd_, staged.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            return;
        if (err == EEXIST) Fail("cannot unpack to \"" + (folder_ / relative).string() + "\": a file is in the way");
        Fail("cannot write into \"" + staging_.string() + "\": " + ErrnoText(err));
    }

    // For filesystems without exchanging renames: the old file is moved
    // aside first, then the staged one takes its name.
    void PlaceFileInTwoSteps(const std::string& staged, const fs::path& target) {
        std::error_code ec;
        const auto st = fs::symlink_status(target, ec);
        if (fs::is_directory(st)) Fail("cannot unpack to \"" + target.string() + "\": a folder is in the way");
        std::string aside;
        if (fs::exists(st)) {
            aside = staged + ".old";
            if (::renameat(AT_FDCWD, target.c_str(), stagingFd_, aside.c_str()) != 0)
                Fail("cannot replace \"" + target.string() + "\": " + ErrnoText(errno));
        }
        if (::renameat(stagingFd_, staged.c_str(), AT_FDCWD, target.c_str()) != 0) {
            const int err = errno;
            if (!aside.empty()) ::renameat(stagingFd_, aside.c_str(), AT_FDCWD, target.c_str());
            Fail("cannot unpack to \"" + target.string() + "\": " + ErrnoText(err));
        }
        if (aside.empty()) placed_.push_back({target, {}, Placed::Kind::NewFile});
        else placed_.push_back({target, std::move(aside), Placed::Kind::ReplacedFile});
    }

    void RemoveStaging() {
        if (staging_.empty()) return;
        // Empty by now on success; after a failure it holds what was staged.
        if (::rmdir(staging_.c_str()) != 0) {
            std::error_code ec;
            fs::remove_all(staging_, ec);
        }
        staging_.clear();
    }
    void Rollback() {
        std::error_code ec;
        bool restored = true;
        for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
            switch (it->kind) {
                case Placed::Kind::NewFile: fs::remove(it->target, ec); break;
                case Placed::Kind::Folder:
                    // Back into staging, which is removed with all it holds.
                    if (::renameat(AT_FDCWD, it->target.c_str(), stagingFd_, it->staged.c_str()) != 0)
                        fs::remove_all(it->target, ec);
                    break;
                case Placed::Kind::ReplacedFile:
                    if (::renameat(stagingFd_, it->staged.c_str(), AT_FDCWD, it->target.c_str()) != 0) restored = false;
                    break;
            }
        }
        // A replaced file that could not go back still lives in the staging
        // folder; the next run into this folder removes it.
        if (restored) RemoveStaging();
        // Innermost first; a folder that holds anything else stays.
        for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it) fs::remove(*it, ec);
    }

    struct NewFolder {
        fs::path relative;
        std::string staged;  // its name in the staging folder
    };
    struct Placed {
        enum class Kind { NewFile, ReplacedFile, Folder };
        fs::path target;
        // ReplacedFile: where the old file waits; Folder: where it came from.
        std::string staged;
        Kind kind;
    };

    fs::path folder_;
    fs::path staging_;
    int stagingFd_ = -1;
    std::size_t loneFiles_ = 0;
    // Folders relative to folder_ -> "" when the target has them, else
    // their path in the staging folder.
    std::map<std::string, std::string> folders_;
    std::vector<NewFolder> newFolders_;
    std::vector<fs::path> createdFolders_;  // the target and its parents
    std::vector<Placed> placed_;
    bool committed_ = false;
};

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Unpacks one entry into a new staged file and returns the name it is to be
// moved in by ("" when it came with a new folder). `buffer` is reused from
// entry to entry, so a small entry takes one read and one write.
// `written` counts the bytes of the whole unpack: an entry that unpacks to
// more than it declared is stopped at the limits all the same.
std::string CopyEntry(zip_t* za, const PlannedEntry& entry, UnpackRun& run, std::vector<char>& buffer,
                      const std::string& archive, const UnzipLimits& limits, std::uint64_t& written) {
    auto fail = [&](const std::string& why) {
        Fail("archive \"" + archive + "\": cannot unpack \"" + entry.relative + "\": " + why);
    };
    zip_stat_t st;
    zip_stat_init(&st);
    const bool sized = zip_stat_index(za, entry.index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
    zip_file_t* zf = zip_fopen_index(za, entry.index, 0);
    if (!zf) fail(zip_strerror(za));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(zf, zip_fclose);
    std::string name;
    FdCloser out{run.CreateFile(entry.relative, name)};
    // One more byte than the entry holds, so its end is seen in the same read.
    const std::size_t want = sized ? std::min<std::uint64_t>(st.size + 1, kCopyBuffer) : kCopyBuffer;
    if (buffer.size() < want) buffer.resize(want);
    std::uint64_t entryBytes = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n < 0) fail(zip_file_strerror(zf));
        if (n == 0) break;
        entryBytes += static_cast<std::uint64_t>(n);
        written += static_cast<std::uint64_t>(n);
        if (entryBytes > limits.maxEntryBytes) fail("it unpacks to more than the limit of " + Bytes(limits.maxEntryBytes));
        if (written > limits.maxTotalBytes)
            fail("the archive unpacks to more than the limit of " + Bytes(limits.maxTotalBytes));
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) fail("cannot write into the staging folder: " + ErrnoText(errno));
            done += w;
        }
    }
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) fail("cannot write into the staging folder: " + ErrnoText(errno));
    if (const int rc = zip_fclose(in.release()); rc != 0) fail(ZipErrorText(rc));
    return name;
}

}  // namespace

void ZipHelper::CreateZip(const std::string& sourceFilePath, const std::string& destinationZipFilePath) {
    std::string root = sourceFilePath;
    if (root.empty() || root.back() != fs::path::preferred_separator) root += fs::path::preferred_separator;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) Fail("cannot zip \"" + sourceFilePath + "\": not a folder");

    int code = 0;
    ArchivePtr za(zip_open(destinationZipFilePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!za) Fail("cannot create archive \"" + destinationZipFilePath + "\": " + ZipErrorText(code));
    CreateZipFiles(root, root, za.get());
    if (zip_get_num_entries(za.get(), 0) == 0) {
        WriteEmptyArchive(destinationZipFilePath);
        return;
    }
    // libzip writes the archive here, into a temporary file it then renames.
    if (zip_close(za.get()) != 0)
        Fail("cannot write archive \"" + destinationZipFilePath + "\": " + zip_strerror(za.get()));
    (void)za.release();
}

void ZipHelper::CreateZipFiles(const std::string& folder, const std::string& root, zip* archive) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) Fail("cannot list folder \"" + folder + "\": " + ec.message());
    for (const fs::directory_entry& entry : it) {
        const std::string path = entry.path().string();
        if (entry.is_directory(ec)) {
            // A linked folder could lead back up the tree: not followed.
            if (!entry.is_symlink(ec)) CreateZipFiles(path, root, archive);
            continue;
        }
        if (!entry.is_regular_file(ec)) continue;  // sockets, pipes, dangling links
        const std::uintmax_t size = entry.file_size(ec);
        if (ec) Fail("cannot read \"" + path + "\": " + ec.message());
        if (size >= kMaxFileSize) Fail("cannot zip \"" + path + "\": files of 2 GiB or more are not supported");

        std::string name = path.substr(root.size());
        for (char& c : name)
            if (c == '\\') c = '/';
        zip_error_t error;
        zip_error_init(&error);
        // The file is read when the archive is written (at zip_close).
        zip_source_t* src = zip_source_file_create(path.c_str(), 0, 0, &error);
        if (!src) {
            const std::string why = zip_error_strerror(&error);
            zip_error_fini(&error);
            Fail("cannot read \"" + path + "\": " + why);
        }
        zip_error_fini(&error);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(src);
            Fail("cannot add \"" + path + "\" to the archive: " + zip_strerror(archive));
        }
        zip_uint16_t dtime = 0, ddate = 0;
        DosNow(dtime, ddate);
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 9) != 0 ||
            zip_file_set_dostime(archive, i, dtime, ddate, 0) != 0)
            Fail("cannot add \"" + path + "\" to the archive: " + zip_strerror(archive));
    }
    if (ec) Fail("cannot list folder \"" + folder + "\": " + ec.message());
}

void ZipHelper::UnzipFile(const std::string& srcDirPath, const std::string& destDirPath) {
    UnzipFile(srcDirPath, destDirPath, UnzipLimits{});
}

void ZipHelper::UnzipFile(const std::string& srcDirPath, const std::string& destDirPath, const UnzipLimits& limits) {
    // destDirPath names the folder itself, with or without a trailing '/'.
    fs::path folder(destDirPath);
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    if (folder.empty()) folder = ".";

    int code = 0;
    ArchivePtr za(zip_open(srcDirPath.c_str(), ZIP_RDONLY, &code));
    if (!za) Fail("cannot open archive \"" + srcDirPath + "\": " + ZipErrorText(code));
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0) Fail("cannot read archive \"" + srcDirPath + "\"");

    // Every name is checked before anything is written.
    std::vector<PlannedEntry> plan;
    plan.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* name = zip_get_name(za.get(), i, ZIP_FL_ENC_GUESS);
        if (!name) Fail("cannot read archive \"" + srcDirPath + "\": " + zip_strerror(za.get()));
        plan.push_back(Plan(i, name, srcDirPath));
    }

    CheckDeclaredSizes(za.get(), plan, folder, limits, srcDirPath);

    UnpackRun run(folder);
    run.MakeTargetFolder();
    run.RemoveLeftovers();
    std::vector<std::pair<std::string, fs::path>> lone;  // (name in the staging folder, target)
    std::vector<char> buffer;
    std::uint64_t written = 0;
    for (const PlannedEntry& entry : plan) {
        if (entry.folder) {
            run.PrepareFolder(entry.relative);
            continue;
        }
        // Links are never made: a link entry's bytes land in a plain file.
        std::string name = CopyEntry(za.get(), entry, run, buffer, srcDirPath, limits, written);
        if (!name.empty()) lone.emplace_back(std::move(name), folder / entry.relative);
    }
    run.PlaceFolders();
    for (const auto& [name, target] : lone) run.PlaceFile(name, target);
    run.Commit();
}

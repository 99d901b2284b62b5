/*
 * Writes, copies, measures and deletes files and folders, and reworks path text. All file content
 * is written through ReplaceFile, which fills a temporary file beside the target and renames it
 * into place, so a failed write leaves the earlier target intact. ReplaceFile reports failure by
 * throwing, and its callers here turn that into a log entry and a false result. Most other
 * operations use error codes and answer failure with false or 0. The two coroutines wrap a file
 * copy and the loading of a bundle.
 */
#include "resources/FileHelper.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/log/Debug.h"

namespace AssetBundleBrowser {

namespace fs = std::filesystem;

namespace {

// Turns backslashes into slashes so that folder and root comparisons work with either separator.
std::string Slashed(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace

void FileHelper::ReplaceFile(const std::string& path, const char* data, std::size_t size, bool createFolder) {
    const fs::path target(path);
    std::error_code ec;
    // An error here is not reported on its own: if the folder is still missing, opening the
    // temporary file fails and throws.
    if (createFolder && target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // The suffix is added to the whole name, "a/b.txt" giving "a/b.txt.tmp", which keeps both
    // files in one folder for the rename.
    const fs::path part = target.string() + ".tmp";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + part.string());
        if (size > 0) out.write(data, static_cast<std::streamsize>(size));
        // Flushing before the test brings out errors of buffered writes while the target is still
        // untouched. The enclosing block closes the file before the rename.
        out.flush();
        if (!out) {
            out.close();
            fs::remove(part, ec);
            throw std::runtime_error("cannot write " + part.string());
        }
    }
    fs::rename(part, target, ec);
    if (ec) {
        // A second error code keeps the cleanup from overwriting the rename error used in the
        // message.
        std::error_code ignored;
        fs::remove(part, ignored);
        throw std::runtime_error("cannot replace " + path + ": " + ec.message());
    }
}

std::string FileHelper::LocalPathOf(const std::string& src) {
    static constexpr std::string_view kScheme = "file://";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (src.rfind(kScheme, 0) != 0) return src;
    std::string rest = src.substr(kScheme.size());
    // "file:///abs" keeps its leading slash; "file://C:/x" style has none.
    return rest;
}

bool FileHelper::CopyFile(const std::string& src, const std::string& dest, bool overwrite) {
    std::error_code ec;
    if (src.empty() || !fs::is_regular_file(src, ec)) return false;
    const fs::path target(dest);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (!overwrite && fs::exists(target, ec)) return false;
    try {
        std::ifstream in(src, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // A file that could not be opened has its fail bit set without end-of-file, so the copy
        // stops here before the target is replaced.
        if (!in && !in.eof()) return false;
        ReplaceFile(dest, bytes.data(), bytes.size());
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
        return false;
    }
    return true;
}

bool FileHelper::IsIgnoreFile(const std::string& file_name, const std::vector<std::string>& ignore_extensions) {
    // The extension includes its dot and is only the last one: "a.tar.gz" gives ".gz". The list
    // must hold ".gz", in the same case.
    const std::string ext = fs::path(file_name).extension().string();
    for (const auto& e : ignore_extensions)
        if (e == ext) return true;
    return false;
}

bool FileHelper::IsIgnoreFolder(const std::string& full_name, const std::vector<std::string>& ignore_folders) {
    fs::path p(Slashed(full_name));
    // A trailing slash leaves the file name empty, so "a/b/" is first reduced to "a/b" and
    // compared as "b".
    if (!p.has_filename()) p = p.parent_path();
    const std::string last = p.filename().string();
    for (const auto& f : ignore_folders)
        if (f == last) return true;
    return false;
}

bool FileHelper::CopyDirectoryAllChildren(const std::string& scr_folder, std::string dest_folder,
                                          const std::vector<std::string>& ignore_extensions,
                                          const std::vector<std::string>& ignore_folders, bool is_cover,
                                          const NotifyCallback& notify_callback) {
    // An ignored folder counts as success, and since the function returns true at its end as well,
    // the result does not tell whether anything was copied.
    if (IsIgnoreFolder(scr_folder, ignore_folders)) return true;
    if (dest_folder.empty() || dest_folder.back() != '/') dest_folder += '/';
    std::error_code ec;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(scr_folder, ec)) {
        if (entry.is_directory(ec)) {
            folders.push_back(entry.path());
            continue;
        }
        if (!entry.is_regular_file(ec)) continue;
        const std::string dest = dest_folder + entry.path().filename().string();
        if (IsIgnoreFile(dest, ignore_extensions)) continue;
        if (fs::exists(dest, ec)) {
            // Without is_cover an existing file is kept, and notify_callback is not called for it.
            if (!is_cover) continue;
            fs::remove(dest, ec);
        }
        // The folder is created when the first file needs it, with the source folder's
        // permissions. A source tree without files to copy therefore leaves no empty folders
        // behind.
        if (!fs::exists(dest_folder, ec)) {
            fs::create_directories(dest_folder, ec);
            fs::permissions(dest_folder, fs::status(scr_folder, ec).permissions(), ec);
        }
        if (!CopyFile(entry.path().string(), dest, true)) continue;
        if (notify_callback) notify_callback(dest);
    }
    // Subfolders are handled after the files of this level, and each is tested against
    // ignore_folders at the start of its own call.
    for (const fs::path& folder : folders)
        CopyDirectoryAllChildren(folder.string(), dest_folder + folder.filename().string(), ignore_extensions,
                                 ignore_folders, is_cover, notify_callback);
    return true;
}

bool FileHelper::WriteTextToFile(const std::string& path, const std::string& text) {
    try {
        ReplaceFile(path, text.data(), text.size());
        return true;
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
        return false;
    }
}

bool FileHelper::WriteBytesToFile(const std::string& path, const std::string& bytes, std::int64_t length) {
    if (bytes.empty() || length < 1) return false;
    // The length is a limit: 10 bytes with length 4 write the first 4, with length 50 all 10.
    // Empty input or a length below 1 was refused above, leaving an existing file as it was.
    const std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(length));
    try {
        ReplaceFile(path, bytes.data(), n);
        return true;
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
        return false;
    }
}

bool FileHelper::CreateAssetbundleFile(const std::string& path, const std::string& bytes, std::int64_t length) {
    if (bytes.empty() || length < 1) return false;
    const std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(length));
    try {
        // Unlike WriteBytesToFile, this does not create the folder: when it is missing, the write
        // fails, is logged and returns false.
        ReplaceFile(path, bytes.data(), n, false);
        return true;
    } catch (const std::exception& e) {
        engine::Debug::LogError(e.what());
        return false;
    }
}

std::int64_t FileHelper::GetFileSize(const std::string& file_path) {
    std::error_code ec;
    const auto size = fs::file_size(file_path, ec);
    // A result of 0 stands for an empty file as well as for one whose size cannot be read.
    return ec ? 0 : static_cast<std::int64_t>(size);
}

std::int64_t FileHelper::GetAllFileSize(const std::string& filePath) {
    std::error_code ec;
    if (!fs::is_directory(filePath, ec)) return 0;
    std::int64_t total = 0;
    for (auto it = fs::recursive_directory_iterator(filePath, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code fe;
        // The total is in units of 1024 bytes, rounded down per file before adding: two files of
        // 1,500 bytes give 2, and a file under 1,024 bytes adds nothing.
        if (it->is_regular_file(fe)) total += static_cast<std::int64_t>(it->file_size(fe)) / 1024;
    }
    return total;
}

std::uint32_t FileHelper::GetFileCrc(const std::string& file_path) {
    std::ifstream in(file_path, std::ios::binary);
    if (!in) return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    char buf[64 * 1024];
    bool any = false;
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually comes up short and puts the stream in a failed state, yet its
        // bytes still count. A file of 100,000 bytes is taken as 65,536 and then 34,464.
        const std::streamsize n = in.gcount();
        if (n <= 0) break;
        any = true;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(n));
    }
    return any ? static_cast<std::uint32_t>(crc) : 0;
}

bool FileHelper::DeleteFile(const std::string& path, const std::string& name) {
    std::error_code ec;
    // The two parts are joined as they are, so path must end with its separator; DeleteFiles below
    // adds one itself.
    return fs::remove(path + name, ec);
}

bool FileHelper::DeleteFiles(const std::string& path, const std::string& filesName) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return false;
    // filesName is taken as one literal name, without wildcard matching.
    const fs::path file = fs::path(path) / filesName;
    if (!fs::exists(file, ec)) return false;
    return fs::remove(file, ec);
}

void FileHelper::DeleteAllChild(const std::string& path, int filter) {
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        const auto perms = static_cast<int>(entry.symlink_status(ec).permissions());
        // An entry is deleted only if it has none of the permission bits in filter. With filter
        // 0200 (octal), mode 0644 is kept and 0444 is deleted; filter 0 deletes every entry.
        if ((perms & filter) == 0) doomed.push_back(entry.path());
    }
    // Deletion waits until the listing is finished, so the folder does not change under its
    // iterator.
    for (const auto& p : doomed) fs::remove_all(p, ec);
}

void FileHelper::ConfirmDirectory(const std::string& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) fs::create_directories(dir, ec);
}

std::string FileHelper::GetPathWithoutExtension(const std::string& full_name) {
    const auto dot = full_name.find_last_of('.');
    // Only the last extension is cut: "a/board.png.bytes" gives "a/board.png".
    return dot == std::string::npos ? full_name : full_name.substr(0, dot);
}

std::string FileHelper::AbsoluteToRelativePath(const std::string& root_path, const std::string& absolute_path) {
    const std::string path = Slashed(absolute_path);
    const std::string root = Slashed(root_path);
    if (root.empty()) return path;
    // The last occurrence of the root counts, wherever it lies: "/p/Assets/x.png" gives "x.png"
    // for the root "/p/Assets" and for "Assets". Without a match the whole path is returned, with
    // forward slashes.
    const auto at = path.rfind(root);
    if (at == std::string::npos) return path;
    std::size_t from = at + root.size();
    if (from < path.size() && path[from] == '/') ++from;
    return path.substr(from);
}

bool FileHelper::SyncCopyStreamingAssetsToFile(const std::string& src, const std::string& dest) {
    if (src.find("://") != std::string::npos && src.rfind("file://", 0) != 0) {
        engine::Debug::LogError("Only local files can be copied: src:" + src + " dest:" + dest);
        return false;
    }
    const std::string from = LocalPathOf(src);
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) {
        engine::Debug::LogError("Not exist: " + src);
        return false;
    }
    std::ifstream in(from, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) {
        engine::Debug::LogError("Cannot read: " + src);
        return false;
    }
    try {
        ReplaceFile(dest, bytes.data(), bytes.size());
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string(e.what()) + " src:" + src + " dest:" + dest);
        return false;
    }
    return true;
}

engine::Routine FileHelper::CopyStreamingAssetsToFile(std::string src, std::string dest, DoneCallback done) {
    // The copy finishes in one go before the coroutine suspends; done is called after it resumes,
    // and gets false if the copy failed.
    const bool copied = SyncCopyStreamingAssetsToFile(src, dest);
    co_yield nullptr;
    if (done) done(copied);
}

engine::Routine FileHelper::LoadAssetbundleFromLocal(std::string path, std::string name) {
    auto request = engine::AssetBundle::LoadFromFileAsync(path + "/" + name);
    co_yield request;
    engine::AssetBundle* bundle = request ? request->assetBundle() : nullptr;
    if (!bundle) {
        engine::Debug::LogError("Cannot open the bundle " + path + "/" + name);
        co_return;
    }
    const std::vector<std::string> names = bundle->GetAllAssetNames();
    if (!names.empty()) {
        engine::Ref<engine::Asset> main = bundle->LoadAsset(names.front());
        // Only the first listed asset is loaded, and it is instantiated only if it is a game
        // object template. The bundle is unloaded afterwards in either case, also when it lists no
        // assets.
        if (auto* t = dynamic_cast<engine::GameObjectTemplate*>(main.get())) t->Instantiate();
    }
    bundle->Unload(false);
}

}  // namespace AssetBundleBrowser

#pragma once
// Static file helpers of the bundle system. Every write goes to a temporary
// file beside its target and is renamed into place, so a crash leaves the
// old file or the new one, never half of one.
//
// The shipped data folder is a local folder here: the copies out of it read
// the file directly ("file://" addresses are taken as local paths) and
// answer whether the destination was written.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Coroutine.h"

namespace AssetBundleBrowser {

class FileHelper {
public:
    using NotifyCallback = std::function<void(const std::string& dest)>;
    using DoneCallback = std::function<void(bool copied)>;

    // False when src is missing; without overwrite an existing dest fails.
    static bool CopyFile(const std::string& src, const std::string& dest, bool overwrite);
    // The extension (with its dot) equals one of the list.
    static bool IsIgnoreFile(const std::string& file_name, const std::vector<std::string>& ignore_extensions);
    // The last path element equals one of the list.
    static bool IsIgnoreFolder(const std::string& full_name, const std::vector<std::string>& ignore_folders);
    static bool CopyDirectoryAllChildren(const std::string& scr_folder, std::string dest_folder,
                                         const std::vector<std::string>& ignore_extensions = {},
                                         const std::vector<std::string>& ignore_folders = {}, bool is_cover = false,
                                         const NotifyCallback& notify_callback = {});

    // Create the folder and replace the file; false (logged) when it cannot.
    static bool WriteTextToFile(const std::string& path, const std::string& text);
    static bool WriteBytesToFile(const std::string& path, const std::string& bytes, std::int64_t length);
    // The same without creating the folder.
    static bool CreateAssetbundleFile(const std::string& path, const std::string& bytes, std::int64_t length);

    static std::int64_t GetFileSize(const std::string& file_path);
    // Sum of each file's size in KiB (rounded down), recursively; 0 when missing.
    static std::int64_t GetAllFileSize(const std::string& filePath);
    // CRC-32 of the whole file; 0 when missing or empty.
    static std::uint32_t GetFileCrc(const std::string& file_path);

    // path + name, no separator added.
    static bool DeleteFile(const std::string& path, const std::string& name);
    // path + "/" + name when both exist; true when deleted.
    static bool DeleteFiles(const std::string& path, const std::string& filesName);
    // Deletes every file and folder directly in the folder whose permission
    // bits share none with `filter` (0 deletes everything).
    static void DeleteAllChild(const std::string& path, int filter = 0);
    static void ConfirmDirectory(const std::string& dir);

    static std::string GetPathWithoutExtension(const std::string& full_name);
    static std::string AbsoluteToRelativePath(const std::string& root_path, const std::string& absolute_path);

    // Copies one file out of the shipped folder (or any readable one) to a
    // writable path; true when dest now holds it. A missing source logs
    // "Not exist: " + src.
    static bool SyncCopyStreamingAssetsToFile(const std::string& src, const std::string& dest);
    // The frame routine form: copies, lasts one more frame, then calls
    // `done` with the outcome.
    static engine::Routine CopyStreamingAssetsToFile(std::string src, std::string dest, DoneCallback done = {});
    // Development helper: opens path + "/" + name as a bundle, instantiates
    // its first asset when that is a template, and closes the bundle again
    // (keeping what was loaded).
    static engine::Routine LoadAssetbundleFromLocal(std::string path, std::string name);

    // Writes bytes through a temporary file and a rename; throws
    // std::runtime_error naming the file on failure.
    static void ReplaceFile(const std::string& path, const char* data, std::size_t size, bool createFolder = true);
    // "file:///x" and "file://x" -> "x"; anything else unchanged.
    static std::string LocalPathOf(const std::string& src);
};

}  // namespace AssetBundleBrowser

#pragma once
// Digests, CRC-32, whole-file LZMA and two string ciphers.
//
// The ciphers (EncryptC/T and their twins) are obfuscation, not protection:
// the key and IV are plain ASCII text handed in by the caller and the byte
// masks are fixed in the program. They exist because peers and stored data
// already use this exact format.
//
// Text overloads take UTF-8 text; the "encoding" overloads convert it first:
// "utf-8" (bytes as they are), "ascii" (non-ASCII characters become '?'),
// "utf-16"/"unicode" (UTF-16LE), "utf-16be"/"bigendianunicode". Names are
// matched ignoring case, '-' and '_'; any other name throws ArgumentError.
//
// Synchronous operations throw on failure (std::runtime_error for I/O and
// data faults, engine::ArgumentError for bad arguments). The *Asyn jobs run
// on a worker thread and report on the main thread; call them on the main
// thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/ED_Void.h"
#include "engine/core/Component.h"

namespace VESKO {

class CryptUtils {
public:
    using Bytes = std::vector<std::uint8_t>;

    enum class EncryptType { C = 1, T = 2, N = 3 };

    // ---- MD5: 32 upper-case hexadecimal digits --------------------------
    static std::string Md5(std::span<const std::uint8_t> bytes);
    static std::string Md5(std::string_view text);
    static std::string Md5(std::string_view text, std::string_view encoding);
    static std::string Md5FromFile(const std::string& path);

    // The digest arrives on the main thread a frame or more later; "" when
    // the job failed (the error is logged).
    static void Md5Asyn(Bytes bytes, ED_1Param<std::string> onfinished);
    // Reads the file now, on the calling thread; an unreadable file ends the
    // job with "" instead of throwing, so the callback always comes.
    static void Md5FromFileAsyn(const std::string& path, ED_1Param<std::string> onfinished);

    // ---- CRC-32 (zip / gzip / PNG), as a signed 32-bit number ------------
    static std::int32_t CRC32(std::span<const std::uint8_t> bytes);
    static std::int32_t CRC32(std::string_view text);
    static std::int32_t CRC32(std::string_view text, std::string_view encoding);
    static std::int32_t CRC32FromFile(const std::string& path);
    // Base64 of the CRC's four bytes, least significant first.
    static std::string CRC32Base64(std::span<const std::uint8_t> bytes);
    static std::string CRC32Base64(std::string_view text);
    static std::string CRC32Base64(std::string_view text, std::string_view encoding);
    static std::string CRC32Base64FromFile(const std::string& path);

    // ---- LZMA files: 5 property bytes, int64 LE length, LZMA stream ------
    // Both write beside outFile and rename over it when done: on failure no
    // partial outFile is left and an earlier one is kept.
    // The decoder uses at most this much memory; a file whose dictionary
    // needs more fails cleanly. Our own files use a 4 MiB dictionary
    // (about 5 MiB to decode).
    static constexpr std::uint64_t kLzmaMemoryLimit = std::uint64_t{64} << 20;  // 64 MiB
    static void CompressFileLZMA(const std::string& inFile, const std::string& outFile);
    static void DecompressFileLZMA(const std::string& inFile, const std::string& outFile);
    // The same for a file that must decode to exactly expectedLength bytes
    // (0 or more): a header naming another length fails before anything is
    // decoded, and no more than expectedLength bytes are ever written.
    static void DecompressFileLZMA(const std::string& inFile, const std::string& outFile,
                                   std::int64_t expectedLength);
    // onFinished(key, success) on the main thread once the worker ended.
    static void CompressFileLZMAAsyn(const std::string& inFile, const std::string& outFile,
                                     const std::string& key, ED_2Param<std::string, bool> onFinished);
    static void DecompressFileLZMAAsyn(const std::string& inFile, const std::string& outFile,
                                       const std::string& key, ED_2Param<std::string, bool> onFinished);
    // True when the first four bytes read 0x4000005D (LE); false for files
    // shorter than that. A missing file throws.
    static bool IsLZMACompressFile(const std::string& path);

    // ---- string ciphers ---------------------------------------------------
    // typeName: "C", "T", "N" or a number; anything else throws ArgumentError.
    static std::string Encrypt(std::string_view content, std::string_view pw, std::string_view iv,
                               std::string_view typeName);
    // A type outside 1-3 gives "".
    static std::string Encrypt(std::string_view content, std::string_view pw, std::string_view iv,
                               EncryptType type);
    static std::string Decrypt(std::string_view content, std::string_view pw, std::string_view iv,
                               std::string_view typeName);
    static std::string Decrypt(std::string_view content, std::string_view pw, std::string_view iv,
                               EncryptType type);
    // Triple-DES: key 16 or 24 ASCII characters, IV 8. Base64 out / in.
    static std::string EncryptC(std::string_view content, std::string_view pw, std::string_view iv);
    static std::string DecryptC(std::string_view content, std::string_view pw, std::string_view iv);
    // AES: key 16, 24 or 32 ASCII characters, IV 16. Base64 out / in.
    static std::string EncryptT(std::string_view content, std::string_view pw, std::string_view iv);
    static std::string DecryptT(std::string_view content, std::string_view pw, std::string_view iv);
    // CBC with PKCS7 padding; a wrong key usually fails the padding check.
    static Bytes TripleDESEncrypt(std::span<const std::uint8_t> data, std::string_view key, std::string_view iv);
    static Bytes TripleDESDecrypt(std::span<const std::uint8_t> data, std::string_view key, std::string_view iv);
    static Bytes AESEncrypt(std::span<const std::uint8_t> data, std::string_view key, std::string_view iv);
    static Bytes AESDecrypt(std::span<const std::uint8_t> data, std::string_view key, std::string_view iv);

    // ---- polling components of the worker jobs ----------------------------
    // One per job, on its own persistent object: Start launches the worker,
    // Update waits for it, hands the result over and destroys the object.
    class MD5Thread : public engine::Behaviour {
    public:
        static constexpr const char* kTypeName = "VESKO.CryptUtils.MD5Thread";
        ~MD5Thread() override;
        void Start() override;
        void Update() override;
        void OnDestroy() override;

        const std::string& result() const { return mResult; }

    private:
        friend class CryptUtils;
        struct Job {
            Bytes bytes;
            std::string result;
            std::string error;
            std::atomic<bool> done{false};
        };
        void Join();

        std::shared_ptr<Job> mJob = std::make_shared<Job>();
        std::thread mThread;
        ED_1Param<std::string> mCallback;
        std::string mResult;
        bool mFinished = false;
    };

    class LZMAThread : public engine::Behaviour {
    public:
        static constexpr const char* kTypeName = "VESKO.CryptUtils.LZMAThread";
        ~LZMAThread() override;
        void Start() override;
        void Update() override;
        void OnDestroy() override;

        // The caller's key for this job.
        const std::string& key() const { return mName; }

    private:
        friend class CryptUtils;
        struct Job {
            bool compress = true;
            std::string error;
            std::atomic<bool> cancel{false};
            std::atomic<bool> done{false};
        };
        void Join();

        std::string mName;
        std::shared_ptr<Job> mJob = std::make_shared<Job>();
        std::thread mThread;
        ED_2Param<std::string, bool> mCallback;
        std::string mInPath;
        std::string mOutPath;
        bool mFinished = false;
    };

private:
    static MD5Thread* StartMd5Job(Bytes bytes, ED_1Param<std::string> onfinished);
    static void StartLZMAJob(bool compress, const std::string& inFile, const std::string& outFile,
                             const std::string& key, ED_2Param<std::string, bool> onFinished);
};

}  // namespace VESKO

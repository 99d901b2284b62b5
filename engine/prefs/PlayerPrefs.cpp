/*
 * Keeps typed settings in a mutex-guarded map and persists them as JSON. Constructing a store
 * loads its file; after that the getters and setters work on the map alone, and a setter raises
 * the dirty flag only when it really changes something. Changes reach the disk only through Save,
 * which serializes the whole map to a temporary file and renames it into place. The static facade
 * forwards each call to the installed store, or to a process-wide one without a file.
 */
#include "engine/prefs/PlayerPrefs.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/log/Debug.h"

namespace engine {

namespace {

using nlohmann::json;

// Not owned: nothing here deletes the pointer, so an installed store must outlive every facade
// call that can reach it. Null selects DefaultStore.
std::atomic<PlayerPrefsStore*> g_installed{nullptr};

// Built on first use; C++ makes that initialization thread-safe. The empty path makes Load return
// at once and Save write nothing.
PlayerPrefsStore& DefaultStore() {
    static PlayerPrefsStore store{std::filesystem::path{}};
    return store;
}

// Decodes each sequence to its code point, because correct bit patterns alone would still admit
// overlong forms and surrogates. Save uses the answer to choose between plain text and hex. An
// empty string is valid.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // A continuation byte (10xxxxxx) or a byte from 0xF8 up cannot start a sequence.
            return false;
        }
        // A sequence cut off by the end of the string fails here, before s[i + k] could read past
        // it.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 =
            // 0xE9, which is accepted; C0 AF gives 0x2F, which is below 0x80 for length 2 and so
            // is rejected as overlong.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Reject overlong forms, surrogates and values past U+10FFFF.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string ToHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type matters: where char is signed, a byte such as 0xE9 would be negative and
    // index before kDigits.
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Gives -1 for a character that is not a hex digit. Upper case is accepted too, although ToHex
// writes lower case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Inverse of ToHex: "e9" gives 14 * 16 + 9 = 233, the byte 0xE9. Bad input throws, which makes
// Load treat the whole file as damaged.
std::string FromHex(const std::string& hex) {
    if (hex.size() % 2) throw std::runtime_error("odd hex length");
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) throw std::runtime_error("bad hex digit");
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// JSON has no NaN or infinities; those floats are written as strings.
json FloatToJson(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    // Every float fits a double exactly, so narrowing it again in FloatFromJson gives back the
    // same value.
    return static_cast<double>(f);
}

// Integer JSON numbers count as well, so a value of 3 loads as 3.0f. A string other than the three
// FloatToJson writes reaches the throw.
float FloatFromJson(const json& v) {
    if (v.is_number()) return static_cast<float>(v.get<double>());
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
        if (s == "Infinity") return std::numeric_limits<float>::infinity();
        if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
    }
    throw std::runtime_error("float value is not a number");
}

// write may accept fewer bytes than asked, so the loop advances by what was taken and retries when
// a signal interrupts it. On false, errno still holds the cause, which Save reports.
bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Save writes "<file>.tmp<PID>" and renames it into place; a process killed
// in between leaves that file behind. One whose process is gone is removed;
// a live process's (another run sharing the folder) is left to it.
void RemoveStaleTemporaries(const std::filesystem::path& file) {
    // For "prefs.json" the prefix is "prefs.json.tmp", so "prefs.json.tmp4321" leaves "4321" as
    // the digits.
    const std::string prefix = file.filename().string() + ".tmp";
    std::error_code ec;
    // The error_code forms end the loop quietly when the folder is missing or unreadable, instead
    // of throwing out of the store's constructor.
    for (std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        pid_t pid = 0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // Exactly the name Save gives, and a real process id: kill(0) or
        // kill(-1) would ask about process groups.
        if (parsed.ec != std::errc() || pid <= 0 || digits != std::to_string(pid)) continue;
        // Signal 0 sends nothing and only tests for the process. Only ESRCH shows it is gone;
        // EPERM, for instance, means it exists but belongs to another user.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        // is_regular_file follows links, so the separate symlink test is what keeps links from
        // being removed.
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) std::filesystem::remove(it->path(), ignored);
    }
}

}  // namespace

PlayerPrefsStore::PlayerPrefsStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

// Runs only from the constructor, before another thread can hold the store, so it takes no lock.
// It leaves dirty_ false: a damaged file stays where it is until something changes and Save runs.
void PlayerPrefsStore::Load() {
    if (file_.empty()) return;
    RemoveStaleTemporaries(file_);
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return;  // first run

    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // An empty file passes this test, because inserting no characters sets the fail bit on text
    // and not on in. json::parse then rejects it as damaged.
    if (!in) {
        Debug::LogError("PlayerPrefs: cannot read " + file_.string() + "; starting empty");
        damagedOnDisk_ = true;
        return;
    }

    // Parse into a scratch map so a file that is bad halfway in leaves
    // nothing half-loaded.
    std::map<std::string, Value, std::less<>> loaded;
    try {
        const json root = json::parse(text.str());
        if (!root.is_object()) throw std::runtime_error("top level is not an object");
        for (const auto& [key, entry] : root.items()) {
            if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
                throw std::runtime_error("entry '" + key + "' has no type");
            const std::string& type = entry["type"].get_ref<const std::string&>();
            // Checked before the "value" test below, since an entry saved as hex has no "value".
            if (type == "string" && entry.contains("hex") && entry["hex"].is_string()) {
                loaded[key] = FromHex(entry["hex"].get<std::string>());
                continue;
            }
            if (!entry.contains("value")) throw std::runtime_error("entry '" + key + "' has no value");
            const json& v = entry["value"];
            if (type == "int") {
                if (!v.is_number_integer()) throw std::runtime_error("entry '" + key + "' is not an int");
                // The library holds non-negative parsed integers as unsigned, so they are compared
                // as such. 3000000000 exceeds 2147483647 and is refused; 18446744073709551615 read
                // as signed would become -1 and seem to fit.
                const bool fits = v.is_number_unsigned()
                                      ? v.get<std::uint64_t>() <= std::numeric_limits<int>::max()
                                      : v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                            v.get<std::int64_t>() <= std::numeric_limits<int>::max();
                if (!fits) throw std::runtime_error("entry '" + key + "' is out of int range");
                loaded[key] = static_cast<int>(v.get<std::int64_t>());
            } else if (type == "float") {
                loaded[key] = FloatFromJson(v);
            } else if (type == "string") {
                if (!v.is_string()) throw std::runtime_error("entry '" + key + "' is not a string");
                loaded[key] = v.get<std::string>();
            } else {
                throw std::runtime_error("entry '" + key + "' has unknown type '" + type + "'");
            }
        }
    } catch (const std::exception& e) {
        Debug::LogError("PlayerPrefs: " + file_.string() + " is damaged (" + e.what() +
                        "); starting empty");
        damagedOnDisk_ = true;
        return;
    }
    values_ = std::move(loaded);
}

int PlayerPrefsStore::GetInt(std::string_view key, int defaultValue) const {
    std::lock_guard lock(mutex_);
    // The map's std::less<> comparator lets find take the string_view directly, without building a
    // std::string.
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const int* v = std::get_if<int>(&it->second);
    // No conversion between types: a key holding the float 3.0f gives defaultValue here, not 3.
    return v ? *v : defaultValue;
}

float PlayerPrefsStore::GetFloat(std::string_view key, float defaultValue) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

// Returns a copy made under the lock, so the result stays valid when another thread changes the
// key.
std::string PlayerPrefsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::string(defaultValue);
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

void PlayerPrefsStore::SetInt(std::string_view key, int value) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // Variant equality also compares which type is held, so a stored 3.0f differs from the int 3
    // and is replaced, which changes the key's type.
    if (it != values_.end() && it->second == Value(value)) return;
    values_.insert_or_assign(std::string(key), value);
    MarkDirty();
}

void PlayerPrefsStore::SetFloat(std::string_view key, float value) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // Compare bits, not values: NaN and -0.0 must still be written.
    if (it != values_.end()) {
        // Setting the same NaN bits twice leaves the store unmarked, while going from 0.0f to
        // -0.0f differs in the sign bit and counts as a change.
        if (const float* old = std::get_if<float>(&it->second);
            old && std::memcmp(old, &value, sizeof value) == 0)
            return;
    }
    values_.insert_or_assign(std::string(key), value);
    MarkDirty();
}

void PlayerPrefsStore::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (const std::string* old = std::get_if<std::string>(&it->second); old && *old == value) return;
    }
    values_.insert_or_assign(std::string(key), std::string(value));
    MarkDirty();
}

bool PlayerPrefsStore::HasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

void PlayerPrefsStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    // Deleting an absent key must not mark the store dirty, or the next Save would rewrite an
    // unchanged file.
    if (it == values_.end()) return;
    values_.erase(it);
    MarkDirty();
}

void PlayerPrefsStore::DeleteAll() {
    std::lock_guard lock(mutex_);
    if (values_.empty()) return;
    values_.clear();
    MarkDirty();
}

bool PlayerPrefsStore::dirty() const {
    std::lock_guard lock(mutex_);
    return dirty_;
}

// The lock is held through the disk work, so no setter can slip in between serializing the map and
// clearing dirty_; other callers wait meanwhile.
bool PlayerPrefsStore::Save() {
    std::unique_lock lock(mutex_);
    if (!dirty_) return true;
    // A store without a file has nowhere to write, so its changes count as saved.
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }

    json root = json::object();
    for (const auto& [key, value] : values_) {
        json entry;
        if (const int* i = std::get_if<int>(&value)) {
            entry = {{"type", "int"}, {"value", *i}};
        } else if (const float* f = std::get_if<float>(&value)) {
            entry = {{"type", "float"}, {"value", FloatToJson(*f)}};
        } else {
            const std::string& s = std::get<std::string>(value);
            // JSON text must be UTF-8; other bytes are kept exactly as hex.
            if (IsValidUtf8(s))
                entry = {{"type", "string"}, {"value", s}};
            else
                entry = {{"type", "string"}, {"hex", ToHex(s)}};
        }
        root[key] = std::move(entry);
    }
    // Keys are always text; a key that is not UTF-8 is stored with U+FFFD.
    const std::string text = root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";

    // Pass an empty tmp when no temporary was created. dirty_ stays set so a later Save tries
    // again, and callers must return at once because the lock has been released.
    const auto fail = [&](const std::string& what, const std::filesystem::path& tmp) {
        std::error_code ignored;
        if (!tmp.empty()) std::filesystem::remove(tmp, ignored);
        lock.unlock();  // a log listener may touch the prefs
        Debug::LogError("PlayerPrefs: cannot save " + file_.string() + ": " + what);
        return false;
    };

    std::error_code ec;
    const auto folder = file_.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return fail(ec.message(), {});
    }
    auto tmp = file_;
    // The process id keeps two processes sharing the folder from writing the same temporary, and
    // RemoveStaleTemporaries reads it back from the name.
    tmp += ".tmp" + std::to_string(::getpid());

    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(std::strerror(errno), {});
    // The data must reach the disk before the rename; otherwise a power loss could leave the real
    // name on an empty or partial file.
    if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
        // Kept because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(std::strerror(error), tmp);
    }
    if (::close(fd) != 0) return fail(std::strerror(errno), tmp);

    // Done only once the replacement is fully written, so a failed write leaves the damaged file
    // under its own name.
    if (damagedOnDisk_) {
        auto aside = file_;
        aside += ".damaged";
        std::filesystem::rename(file_, aside, ec);  // best effort: keep it for a look later
        damagedOnDisk_ = false;
    }
    // On POSIX this replaces an existing target in one step. It also sets ec afresh, so an error
    // from moving the damaged file aside is not mistaken for a failed save.
    std::filesystem::rename(tmp, file_, ec);
    if (ec) return fail(ec.message(), tmp);
    dirty_ = false;
    return true;
}

// ---- facade ---------------------------------------------------------------

PlayerPrefsStore& PlayerPrefs::store() {
    // The acquire load pairs with the release store in Install, so a thread that sees the pointer
    // also sees the store's construction completed.
    PlayerPrefsStore* s = g_installed.load(std::memory_order_acquire);
    return s ? *s : DefaultStore();
}

// Only swaps the pointer: the previous store is neither saved nor are its values carried over.
void PlayerPrefs::Install(PlayerPrefsStore* store) {
    g_installed.store(store, std::memory_order_release);
}

// Each forwarder looks the store up anew and locks for that one call, so a GetInt followed by
// SetInt is not atomic, and an Install in between sends the second call to the new store.
int PlayerPrefs::GetInt(std::string_view key, int defaultValue) { return store().GetInt(key, defaultValue); }
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    return store().GetFloat(key, defaultValue);
}
std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return store().GetString(key, defaultValue);
}
void PlayerPrefs::SetInt(std::string_view key, int value) { store().SetInt(key, value); }
void PlayerPrefs::SetFloat(std::string_view key, float value) { store().SetFloat(key, value); }
void PlayerPrefs::SetString(std::string_view key, std::string_view value) { store().SetString(key, value); }
bool PlayerPrefs::HasKey(std::string_view key) { return store().HasKey(key); }
void PlayerPrefs::DeleteKey(std::string_view key) { store().DeleteKey(key); }
void PlayerPrefs::DeleteAll() { store().DeleteAll(); }
bool PlayerPrefs::Save() { return store().Save(); }

}  // namespace engine

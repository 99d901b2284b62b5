/*
 * Fills a DeviceInfo from Linux sources (host name, uname, text files under /sys, /proc and /etc)
 * and selects the DeviceInfo that the facade reads. The constructor falls back to a default
 * wherever a source is empty or missing, and computes the identifier last because it hashes the
 * host name found first. An atomic pointer puts an installed object ahead of the process default.
 */
#include "engine/app/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace engine {

namespace {

std::atomic<DeviceInfo*> g_installed{nullptr};

DeviceInfo& DefaultInfo() {
    static DeviceInfo info;
    return info;
}

std::string Trim(std::string s) {
    // Quotes go as well, since os-release wraps values in them; text made only of these characters
    // gives an empty string.
    const auto b = s.find_first_not_of(" \t\r\n\"");
    const auto e = s.find_last_not_of(" \t\r\n\"");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

// Value after "key:" (or "key=") on the first line starting with key.
std::string FieldOf(const char* path, const std::string& key, char separator) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        const auto sep = line.find(separator, key.size());
        if (sep == std::string::npos) continue;
        // Only whitespace may sit between the key and the separator.
        if (Trim(line.substr(key.size(), sep - key.size())).empty()) return Trim(line.substr(sep + 1));
    }
    return {};
}

std::uint64_t Fnv1a(const std::string& text, std::uint64_t hash) {
    // Unsigned, so a byte above 127 is not sign-extended into the upper bits of the hash.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string Hex64(std::uint64_t v) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the right, lowest four bits first: 0xAB gives fourteen zeros and then "ab".
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kDigits[v & 15];
    return out;
}

}  // namespace

DeviceInfo::DeviceInfo() {
    // One byte longer than the size given to gethostname, so a name cut short still ends in a
    // zero.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0) deviceName_ = host;
    if (deviceName_.empty()) deviceName_ = "localhost";

    if (std::string model = FirstLine("/sys/devices/virtual/dmi/id/product_name"); !model.empty())
        deviceModel_ = model;

    utsname uts{};
    if (::uname(&uts) == 0) {
        operatingSystem_ = std::string(uts.sysname) + " " + uts.release + " " + uts.machine;
        if (const std::string pretty = FieldOf("/etc/os-release", "PRETTY_NAME", '='); !pretty.empty())
            operatingSystem_ += " (" + pretty + ")";
    } else {
        operatingSystem_ = "Linux";
    }

    // strtoll stops at the unit: "16384000 kB" gives 16384000 / 1024 = 16000.
    if (const std::string total = FieldOf("/proc/meminfo", "MemTotal", ':'); !total.empty())
        systemMemoryMB_ = static_cast<int>(std::strtoll(total.c_str(), nullptr, 10) / 1024);  // kB
    processorType_ = FieldOf("/proc/cpuinfo", "model name", ':');
    // uts starts zeroed, so the test on machine[0] also works after uname has failed.
    if (processorType_.empty()) processorType_ = uts.machine[0] ? uts.machine : "unknown";
    processorCount_ = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (const std::string mhz = FieldOf("/proc/cpuinfo", "cpu MHz", ':'); !mhz.empty())
        processorMHz_ = static_cast<int>(std::strtod(mhz.c_str(), nullptr));

    // Stable per machine and user without exposing either.
    std::string seed = FirstLine("/etc/machine-id") + "|" + deviceName_ + "|";
    if (const char* user = std::getenv("USER")) seed += user;
    seed += "|" + std::to_string(::getuid());
    // Two passes over one seed from different starting values give 16 digits each, 32 in all.
    deviceUniqueIdentifier_ =
        Hex64(Fnv1a(seed, 14695981039346656037ULL)) + Hex64(Fnv1a(seed, 0x9E3779B97F4A7C15ULL));
}

DeviceInfo& SystemInfo::info() {
    // Acquire pairs with the release in Install, so what was written to the object before
    // installing it is visible here.
    DeviceInfo* d = g_installed.load(std::memory_order_acquire);
    return d ? *d : DefaultInfo();
}

// Stores the pointer only: the caller keeps ownership, and the object must outlive both its
// installation and the references handed out from it.
void SystemInfo::Install(DeviceInfo* info) { g_installed.store(info, std::memory_order_release); }

}  // namespace engine

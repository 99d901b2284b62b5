#pragma once
// Fuzz targets: one function per kind of outside input, fed arbitrary bytes.
// Each target is compiled into the test binary, which replays its corpus
// (tests/fuzz/corpus/<name>/) as an ordinary test, and, in a clang build with
// VELOR_FUZZ=ON, into a libFuzzer binary `fuzz_<name>` (driver/FuzzMain.cc).
// A target must return normally for every input: bad input is reported
// through the log or a return value, never a crash, hang or huge allocation.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace fuzz {

using Target = std::function<void(const std::uint8_t* data, std::size_t size)>;

inline std::map<std::string, Target>& Targets() {
    static std::map<std::string, Target> targets;
    return targets;
}

struct Registration {
    Registration(const char* name, Target target) { Targets().emplace(name, std::move(target)); }
};

}  // namespace fuzz

// VELOR_FUZZ_TARGET(document) { ...use data, size... }
#define VELOR_FUZZ_TARGET(name)                                                                  \
    static void FuzzTarget_##name(const std::uint8_t* data, std::size_t size);                  \
    static const ::fuzz::Registration fuzzRegistration_##name{#name, &FuzzTarget_##name};       \
    static void FuzzTarget_##name([[maybe_unused]] const std::uint8_t* data, [[maybe_unused]] std::size_t size)

// libFuzzer entry for one target, chosen at build time by VELOR_FUZZ_NAME.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Target& target = [] () -> const fuzz::Target& {
        const auto it = fuzz::Targets().find(VELOR_FUZZ_NAME);
        if (it == fuzz::Targets().end()) {
            std::fprintf(stderr, "no fuzz target named %s\n", VELOR_FUZZ_NAME);
            std::abort();
        }
        return it->second;
    }();
    target(data, size);
    return 0;
}

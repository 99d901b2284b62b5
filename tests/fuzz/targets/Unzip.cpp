// Zip archives from outside: unpacked into a folder of their own, which is
// then removed. Small limits keep an archive that inflates a lot quick.
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/host/TestRuntime.h"
#include "fuzz/FuzzTarget.h"
#include "resources/ZipHelper.h"

VELOR_FUZZ_TARGET(unzip) {
    const std::filesystem::path dir = engine::MakeTempFolder("velor-fuzz-unzip");
    {
        std::ofstream out(dir / "in.zip", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        ZipHelper::UnzipFile((dir / "in.zip").string(), (dir / "out/").string(),
                             {.maxTotalBytes = 16 << 20, .maxEntryBytes = 8 << 20});
    } catch (const std::runtime_error&) {
        // A refusal is the expected outcome for most inputs.
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// LZMA files from outside: decoded from one file into another, over an
// earlier output that a failure must keep.
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/host/TestRuntime.h"
#include "fuzz/FuzzTarget.h"
#include "resources/CryptUtils.h"

// Decodes the input from one temporary file into another that already holds known text, and checks
// that this text survives when the decoder throws.
VELOR_FUZZ_TARGET(lzma) {
    const std::filesystem::path dir = engine::MakeTempFolder("velor-fuzz-lzma");
    {
        std::ofstream in(dir / "in.lzma", std::ios::binary);
        in.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        std::ofstream(dir / "out.bin", std::ios::binary) << "earlier";
    }
    // A decode that succeeds is not checked further; an exception other than runtime_error leaves
    // the target and counts as a failure.
    try {
        VESKO::CryptUtils::DecompressFileLZMA((dir / "in.lzma").string(), (dir / "out.bin").string());
    } catch (const std::runtime_error&) {
        std::ifstream kept(dir / "out.bin", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        if (text != "earlier") throw std::logic_error("a failed decode changed the earlier output");
    }
    std::error_code ec;
    // With the error code, a failed removal does not throw.
    std::filesystem::remove_all(dir, ec);
}

#include "engine/app/ScriptPath.h"
#include "engine/lua/Binder.h"
#include "resources/ZipHelper.h"

namespace {

using engine::ScriptAccess;
using engine::ScriptPathString;

void CreateZip(const std::string& sourceFilePath, const std::string& destinationZipFilePath) {
    ZipHelper::CreateZip(ScriptPathString(sourceFilePath, ScriptAccess::ReadFolder),
                         ScriptPathString(destinationZipFilePath, ScriptAccess::Write));
}
// The folder keeps a trailing '/' the caller gave (UnzipFile takes both).
void UnzipFile(const std::string& srcDirPath, const std::string& destDirPath) {
    std::string dest = ScriptPathString(destDirPath, ScriptAccess::WriteFolder);
    if (!destDirPath.empty() && destDirPath.back() == '/' && dest.back() != '/') dest += '/';
    ZipHelper::UnzipFile(ScriptPathString(srcDirPath, ScriptAccess::Read), dest);
}

}  // namespace

// CreateZipFiles works on an open libzip archive, which scripts never hold.
// Scripts unpack with the default limits.
VELOR_LUA_BINDINGS(ZipHelper) {
    using namespace engine::lua;
    Class<ZipHelper>("ZipHelper")
        .Static("CreateZip", &CreateZip)
        .Static("UnzipFile", &UnzipFile);
}

#include "engine/lua/Binder.h"
#include "resources/ZipHelper.h"

// CreateZipFiles works on an open libzip archive, which scripts never hold.
// Scripts unpack with the default limits.
VELOR_LUA_BINDINGS(ZipHelper) {
    using namespace engine::lua;
    Class<ZipHelper>("ZipHelper")
        .Static("CreateZip", &ZipHelper::CreateZip)
        .Static("UnzipFile",
                static_cast<void (*)(const std::string&, const std::string&)>(&ZipHelper::UnzipFile));
}

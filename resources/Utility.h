#pragma once
// Small pieces of the bundle system: the holder of the two platform folders,
// a swap helper, and an empty marker class kept for scripts.
#include <string>
#include <utility>

namespace AssetBundleBrowser {

// The shipped read-only data folder and the persistent data folder, as the
// application reports them.
class Platform {
public:
    static std::string STREAMING_ASSETS_PATH();
    static std::string PERSISTENT_DATA_PATH();
};

class Utility {
public:
    template <typename T>
    static void Swap(T& a, T& b) {
        using std::swap;
        swap(a, b);
    }
};

}  // namespace AssetBundleBrowser

namespace AssetBundleBrowser::AssetBundlePacker::WebGLAssetBundle {

class WebGLAssetBundleOrder {};

}  // namespace AssetBundleBrowser::AssetBundlePacker::WebGLAssetBundle

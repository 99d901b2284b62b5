/*
 * Keeps a texture's pixels in one byte buffer and offers checked reads, writes, file decoding and
 * encoding on top of it. Init sets size, format and buffer together, whether the constructor,
 * Reinitialize or a decoded picture asks for it, so the three agree. Scripted pixel access passes
 * through CheckReadable, and block access also through CheckBlock, before ReadTexel or WriteTexel
 * touches the buffer. Writes stay unannounced until Apply raises version_; LoadDecoded raises it
 * itself. The rest imports picture files, passing sprite requests on to ImportSprite, and creates
 * the built-in plain textures on first use.
 */
#include "engine/assets/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/assets/AssetImporter.h"
#include "engine/assets/AssetsModule.h"
#include "engine/assets/AssetType.h"
#include "engine/assets/Sprite.h"
#include "engine/core/Errors.h"
#include "engine/core/Runtime.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/Texel.h"
#include "engine/log/Debug.h"

namespace engine {

namespace {

// Halves the longer side, rounding down, until it reaches 1. A 5x3 texture gives 5, 2, 1 and so 3
// levels; a 256x256 one gives 9.
int MipCount(int width, int height, bool mipChain) {
    if (!mipChain) return 1;
    int count = 1;
    for (int size = std::max(width, height); size > 1; size >>= 1) ++count;
    return count;
}

bool SizeValid(int width, int height) {
    return width >= 1 && height >= 1 && width <= Texture2D::kMaxSize && height <= Texture2D::kMaxSize;
}

std::string Label(const Texture2D& t) { return "Texture '" + t.name() + "'"; }

// For CheckBlock when only the block's placement matters.
constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear) : linear_(linear) {
    // Both checks come before Init, which allocates without checking anything. Bad arguments throw
    // here because there is no texture yet to return; Reinitialize logs and returns false for the
    // same cases.
    if (!SizeValid(width, height))
        throw ArgumentError("Texture2D size " + std::to_string(width) + "x" + std::to_string(height) +
                            " is outside 1.." + std::to_string(kMaxSize));
    // Zero bytes per pixel is how an unsupported format shows itself.
    if (BytesPerPixel(format) == 0)
        throw ArgumentError("Texture2D format " + std::to_string(static_cast<int>(format)) + " is not supported");
    Init(width, height, format, mipChain);
}

// Drops the old pixels: assign resizes the buffer and zeroes all of it. readable_, linear_ and
// version_ are left alone, so a caller that wants the renderer to notice must raise version_ or
// have Apply called afterwards. Pointers from an earlier View() or pixelData() may dangle after
// this.
void Texture2D::Init(int width, int height, TextureFormat format, bool mipChain) {
    width_ = width;
    height_ = height;
    format_ = format;
    bpp_ = BytesPerPixel(format);
    mipChain_ = mipChain;
    mipmapCount_ = MipCount(width, height, mipChain);
    data_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(bpp_),
                 0);
}

void Texture2D::OnDestroyAsset() {
    data_.clear();
    data_.shrink_to_fit();
}

// Callers turn false into their own fallback: a clear colour, an empty vector or false. The what
// text is the public method's name, used in the message.
bool Texture2D::CheckReadable(const char* what) const {
    if (readable_) return true;
    Debug::LogError(Label(*this) + " is not readable: " + what +
                        " needs the pixels kept (do not pass makeNoLongerReadable or markNonReadable)",
                    this);
    return false;
}

bool Texture2D::CheckBlock(const char* what, int x, int y, int w, int h, std::size_t count) const {
    // Negative sizes are rejected first, so width_ - w cannot overflow the way x + w could with a
    // huge x. In a 16 wide texture a block of width 4 may start at x = 12 but not at 13. An empty
    // block passes, even at x = 16.
    if (x < 0 || y < 0 || w < 0 || h < 0 || x > width_ - w || y > height_ - h) {
        Debug::LogError(Label(*this) + ": " + what + " block (" + std::to_string(x) + ", " + std::to_string(y) +
                            ", " + std::to_string(w) + ", " + std::to_string(h) + ") lies outside the " +
                            std::to_string(width_) + "x" + std::to_string(height_) + " texture",
                        this);
        return false;
    }
    const std::size_t want = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Readers pass kAnyCount since they bring no colours; writers must bring exactly w * h, so a
    // 4x3 block takes 12.
    if (count != kAnyCount && count != want) {
        Debug::LogError(Label(*this) + ": " + what + " got " + std::to_string(count) + " colours for a block of " +
                            std::to_string(want),
                        this);
        return false;
    }
    return true;
}

// The sampler's rule, so GetPixel and drawing agree on every wrap mode.
int Texture2D::WrapX(int x) const { return image::Wrap(x, width_, wrapModeU()); }
int Texture2D::WrapY(int y) const { return image::Wrap(y, height_, wrapModeV()); }

// Points into data_ without copying, so later pixel writes show through it, while the filter and
// wrap modes are those of the moment of the call. There is no readability check: sampling still
// works after scripts have lost access.
image::TexelView Texture2D::View() const {
    image::TexelView v;
    v.data = data_.data();
    v.width = width_;
    v.height = height_;
    v.format = format_;
    v.filter = filterMode();
    v.wrapU = wrapModeU();
    v.wrapV = wrapModeV();
    return v;
}

// No range check here: callers wrap the coordinates or check the block first. The index counts
// texels, not bytes.
Color32 Texture2D::ReadTexel(int x, int y) const { return image::ReadTexel(data_.data(), format_, TexelIndex(x, y)); }

void Texture2D::WriteTexel(int x, int y, Color32 c) { image::WriteTexel(data_.data(), format_, TexelIndex(x, y), c); }

Color Texture2D::GetPixel(int x, int y) const {
    if (!CheckReadable("GetPixel")) return Color::clear();
    return ReadTexel(WrapX(x), WrapY(y));
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    if (!CheckReadable("GetPixelBilinear")) return Color::clear();
    // NaN or infinity would survive the floor below and have no valid integer conversion.
    if (!std::isfinite(u) || !std::isfinite(v)) return Color::clear();
    // The half texel shift puts whole numbers on texel centres. With a width of 4, u = 0.125 gives
    // 0, exactly texel 0, and u = 0.5 gives 1.5, an even blend of texels 1 and 2.
    const float fx = u * static_cast<float>(width_) - 0.5f;
    const float fy = v * static_cast<float>(height_) - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float tx = fx - x0f, ty = fy - y0f;
    // Far-off coordinates are brought near the texture first so the integer
    // conversion cannot overflow; the wrap then does the rest.
    const auto near = [](float f, int size, TextureWrapMode mode) {
        // Two sizes make one full Mirror cycle and two Repeat cycles, so taking the remainder
        // leaves the chosen texel the same. With size 4 the period is 8, and 1000003 becomes 3.
        const float period = static_cast<float>(size) * 2.0f;
        if (std::fabs(f) < 1.0e6f) return static_cast<int>(f);
        if (mode == TextureWrapMode::Repeat || mode == TextureWrapMode::Mirror)
            return static_cast<int>(std::fmod(f, period));
        // The other modes do not cycle, so a far coordinate just has to stay beyond the edge on
        // its own side; two sizes away is enough for that.
        return static_cast<int>(std::clamp(f, -period, period));
    };
    const int x0 = near(x0f, width_, wrapModeU()), y0 = near(y0f, height_, wrapModeV());
    // The sampler's blend on the texels GetPixel reads (their exact b / 255).
    return image::Bilinear<false, image::Unit::Quotient>(View(), x0, y0, tx, ty).ToColor();
}

std::vector<Color> Texture2D::GetPixels() const { return GetPixels(0, 0, width_, height_); }

std::vector<Color> Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight) const {
    // The order matters for the log: an unreadable texture reports that alone and the block is not
    // examined.
    if (!CheckReadable("GetPixels") ||
        !CheckBlock("GetPixels", x, y, blockWidth, blockHeight, kAnyCount))
        return {};
    std::vector<Color> out;
    out.reserve(static_cast<std::size_t>(blockWidth) * static_cast<std::size_t>(blockHeight));
    // The colour at offset (i, j) lands at index j * blockWidth + i, so in a 4x3 block offset (1,
    // 2) is element 9. SetPixels reads its input in the same order.
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i) out.push_back(ReadTexel(x + i, y + j));
    return out;
}

std::vector<Color32> Texture2D::GetPixels32() const {
    if (!CheckReadable("GetPixels32")) return {};
    std::vector<Color32> out;
    out.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) out.push_back(ReadTexel(x, y));
    return out;
}

void Texture2D::SetPixel(int x, int y, const Color& color) {
    if (!CheckReadable("SetPixel")) return;
    // The colour is converted to Color32 on the way in, so reading it back gives the nearest
    // stored value rather than the exact float.
    WriteTexel(WrapX(x), WrapY(y), color);
}

bool Texture2D::SetPixels(std::span<const Color> colors) { return SetPixels(0, 0, width_, height_, colors); }

bool Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, std::span<const Color> colors) {
    // Everything is checked before the first write, so a refused call changes no pixel, and the
    // matching count keeps colors[k++] inside the span.
    if (!CheckReadable("SetPixels") || !CheckBlock("SetPixels", x, y, blockWidth, blockHeight, colors.size()))
        return false;
    std::size_t k = 0;
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i) WriteTexel(x + i, y + j, colors[k++]);
    return true;
}

bool Texture2D::SetPixels32(std::span<const Color32> colors) { return SetPixels32(0, 0, width_, height_, colors); }

bool Texture2D::SetPixels32(int x, int y, int blockWidth, int blockHeight, std::span<const Color32> colors) {
    if (!CheckReadable("SetPixels32") || !CheckBlock("SetPixels32", x, y, blockWidth, blockHeight, colors.size()))
        return false;
    std::size_t k = 0;
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i) WriteTexel(x + i, y + j, colors[k++]);
    return true;
}

std::vector<std::uint8_t> Texture2D::GetRawTextureData() const {
    if (!CheckReadable("GetRawTextureData")) return {};
    return data_;
}

bool Texture2D::LoadRawTextureData(std::span<const std::uint8_t> bytes) {
    if (!CheckReadable("LoadRawTextureData")) return false;
    // Adds up the bytes of all levels, no side going below 1. A 4x2 RGBA32 texture with mips has 8
    // + 2 + 1 texels, so 44 bytes are accepted as well as the 32 of level 0 alone. Without mips
    // both sizes are equal.
    std::size_t chain = 0;
    for (int level = 0; level < mipmapCount_; ++level) {
        const std::size_t w = static_cast<std::size_t>(std::max(1, width_ >> level));
        const std::size_t h = static_cast<std::size_t>(std::max(1, height_ >> level));
        chain += w * h * static_cast<std::size_t>(bpp_);
    }
    if (bytes.size() != data_.size() && bytes.size() != chain) {
        Debug::LogError(Label(*this) + ": LoadRawTextureData got " + std::to_string(bytes.size()) +
                            " bytes; a " + std::to_string(width_) + "x" + std::to_string(height_) +
                            " texture of this format takes " + std::to_string(data_.size()) +
                            (chain != data_.size() ? " (or " + std::to_string(chain) + " with its mip chain)" : ""),
                        this);
        return false;
    }
    // Level 0 comes first in a chain, so copying data_.size() bytes takes exactly that level and
    // ignores the rest.
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(data_.size()), data_.begin());
    return true;
}

void Texture2D::Apply(bool /*updateMipmaps*/, bool makeNoLongerReadable) {
    if (!CheckReadable("Apply")) return;
    // Raised before access is withdrawn, so the last edits still count as a change. Once readable_
    // is false a further Apply logs an error and leaves the version as it is.
    ++version_;
    if (makeNoLongerReadable) readable_ = false;
}

bool Texture2D::Reinitialize(int width, int height) { return Reinitialize(width, height, format_, mipChain_); }

bool Texture2D::Reinitialize(int width, int height, TextureFormat format, bool hasMipMap) {
    if (!CheckReadable("Reinitialize")) return false;
    if (!SizeValid(width, height) || BytesPerPixel(format) == 0) {
        Debug::LogError(Label(*this) + ": cannot reinitialize to " + std::to_string(width) + "x" +
                            std::to_string(height) + " format " + std::to_string(static_cast<int>(format)),
                        this);
        return false;
    }
    Init(width, height, format, hasMipMap);
    return true;
}

namespace {
// One hook shared by all textures; null until the render layer installs its function.
Texture2D::PixelReader pixelReader = nullptr;
}  // namespace

void Texture2D::SetPixelReader(PixelReader reader) { pixelReader = reader; }

bool Texture2D::ReadPixels(const Rect& source, int destX, int destY, bool /*recalculateMipMaps*/) {
    if (!pixelReader) {
        Debug::LogError(Label(*this) + ": ReadPixels needs the renderer, which is not linked in", this);
        return false;
    }
    return pixelReader(*this, source, destX, destY);
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes, bool markNonReadable) {
    std::string error;
    // Decodes into a separate buffer, so no member has changed yet if this fails.
    std::optional<ImageBuffer> image = DecodeImage(bytes, &error);
    if (!image) {
        Debug::LogError(Label(*this) + ": LoadImage failed: " + error, this);
        return false;
    }
    LoadDecoded(*image, markNonReadable);
    return true;
}

void Texture2D::LoadDecoded(const ImageBuffer& decoded, bool markNonReadable) {
    const ImageBuffer* image = &decoded;
    // Two channels are grey with alpha, four are colour with alpha; one and three have none.
    const bool alpha = image->channels == 2 || image->channels == 4;
    // Must run before the loop, which relies on the new width_, height_ and RowBytes(). The mip
    // choice of the existing texture is kept.
    Init(image->width, image->height, alpha ? TextureFormat::RGBA32 : TextureFormat::RGB24, mipChain_);
    const std::size_t rowPixels = static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y) {
        // File row 0 is the top, which is our last row.
        const std::uint8_t* in = image->pixels.data() + static_cast<std::size_t>(height_ - 1 - y) * rowPixels * 4;
        // The input always has 4 bytes per pixel, whatever its channel count, while the output row
        // is 3 or 4 bytes per pixel wide. With a height of 3, y = 0 is filled from file row 2.
        std::uint8_t* out = data_.data() + static_cast<std::size_t>(y) * RowBytes();
        if (alpha) {
            std::memcpy(out, in, rowPixels * 4);
        } else {
            for (std::size_t x = 0; x < rowPixels; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
    // Set either way, so loading a picture can also make an unreadable texture readable again.
    readable_ = !markNonReadable;
    ++version_;
}

ImageBuffer Texture2D::ToImage(int channels) const {
    ImageBuffer image;
    image.width = width_;
    image.height = height_;
    image.channels = channels;
    // Four bytes per pixel even for 3 channels; the channel count just tells the encoder what to
    // write.
    image.pixels.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    std::uint8_t* out = image.pixels.data();
    // Images run top row first; the texture's row 0 is the bottom.
    for (int y = height_ - 1; y >= 0; --y)
        for (int x = 0; x < width_; ++x) {
            const Color32 c = ReadTexel(x, y);
            *out++ = c.r;
            *out++ = c.g;
            *out++ = c.b;
            *out++ = channels == 4 ? c.a : 255;
        }
    return image;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    if (!CheckReadable("EncodeToPNG")) return {};
    std::string error;
    std::vector<std::uint8_t> bytes = EncodePng(ToImage(format_ == TextureFormat::RGB24 ? 3 : 4), &error);
    // An empty result is the encoder's failure signal, and it is also what the caller gets.
    if (bytes.empty()) Debug::LogError(Label(*this) + ": EncodeToPNG failed: " + error, this);
    return bytes;
}

std::vector<std::uint8_t> Texture2D::EncodeToJPG(int quality) const {
    if (!CheckReadable("EncodeToJPG")) return {};
    std::string error;
    // Always 3 channels, since JPEG stores no alpha.
    std::vector<std::uint8_t> bytes = EncodeJpeg(ToImage(3), quality, &error);
    if (bytes.empty()) Debug::LogError(Label(*this) + ": EncodeToJPG failed: " + error, this);
    return bytes;
}

// ---- picture files ---------------------------------------------------------

namespace {

Ref<Asset> ImportPicture(AssetImport& file) {
    // A request for Texture2D by name gets the whole picture, even when it also names a part.
    const ImportRequest& r = file.request();
    // A picture imports as a sprite when asked for one or for a named part of it.
    if (file.type() == "Sprite" || (!r.part.empty() && file.type() != "Texture2D")) return ImportSprite(file);
    std::vector<std::uint8_t>* bytes = file.bytes();
    if (!bytes || file.type() != "Texture2D") return nullptr;
    // The 2x2 size is a placeholder that LoadImage replaces with the picture's own.
    auto* tex = Asset::Create<Texture2D>(2, 2);
    tex->set_name(r.displayName);
    if (!tex->LoadImage(*bytes)) {
        // The asset already exists at this point, so it has to be destroyed explicitly. The second
        // message adds the file path to the decoder's reason.
        Object::Destroy(tex);
        Debug::LogError(file.path() + ": not a readable PNG or JPEG picture");
        return nullptr;
    }
    // Checked here, where the picture is imported once; its sprites read the
    // same settings.
    if (auto meta = file.meta()) {
        file.WarnUnknownSettings(*meta, {"textureType", "pixelsPerUnit", "pivot", "border", "filterMode", "wrapMode",
                                         "sprites"});
        if (auto it = meta->find("sprites"); it != meta->end()) {
            if (!it->is_array()) file.SettingError({}, "sprites", "expected a list of {\"name\", \"rect\"}");
            else
                for (std::size_t i = 0; i < it->size(); ++i) {
                    // Locates the entry in messages; the third one is "sprites[2]".
                    const std::string where = "sprites[" + std::to_string(i) + "]";
                    const Json& entry = (*it)[i];
                    if (!entry.is_object()) file.SettingError({}, where, "expected a record {\"name\", \"rect\"}");
                    else if (!entry.contains("name") || !entry["name"].is_string())
                        file.SettingError(where, "name", "expected a string");
                    file.WarnUnknownSettings(entry, {"name", "rect", "pivot", "border"}, where);
                }
        }
        tex->set_filterMode(file.Setting(*meta, "filterMode", FilterMode::Bilinear));
        // Clamp is the fallback when settings exist but name no wrap mode. With no settings at all
        // this block is skipped and the Repeat default of Texture stays.
        tex->set_wrapMode(file.Setting(*meta, "wrapMode", TextureWrapMode::Clamp));
    }
    return tex;
}

// Initialising this constant is what registers the importer; its value is not read afterwards.
const bool kRegistered = AssetTypes::Register({"Texture2D", {"png", "jpg", "jpeg"}, &ImportPicture, {}});

}  // namespace

// ---- built-in textures ----------------------------------------------------

namespace {

// The slots belong to the assets module rather than to statics here, so their lifetime follows
// that module.
BuiltInTextures& builtIns() { return AssetsModule::Get().builtInTextures; }

Texture2D* BuiltIn(Ref<Texture2D>& slot, const char* name, Color32 color) {
    // Also remade when someone destroyed the previous one.
    if (!slot) {
        Texture2D* t = Asset::Create<Texture2D>(4, 4, TextureFormat::RGBA32, false);
        t->set_name(name);
        // Sixteen colours match the 4x4 size, as SetPixels32 demands an exact count. The texture
        // stays readable and is shared, so a write by one user shows up for the others.
        t->SetPixels32(std::vector<Color32>(16, color));
        t->Apply(false);
        slot = t;
    }
    return slot.get();
}

}  // namespace

Texture2D* Texture2D::whiteTexture() { return BuiltIn(builtIns().white, "White", {255, 255, 255, 255}); }
Texture2D* Texture2D::blackTexture() { return BuiltIn(builtIns().black, "Black", {0, 0, 0, 255}); }
Texture2D* Texture2D::clearTexture() { return BuiltIn(builtIns().clear, "Clear", {0, 0, 0, 0}); }

}  // namespace engine

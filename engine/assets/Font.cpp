/*
 * Loads TrueType and OpenType fonts through FreeType, from bytes or from the system's font
 * folders, and answers questions about glyph metrics, bitmaps and kerning. A lookup by name
 * searches a list of installed faces built once, reads the chosen file and goes on through
 * FromBytes like an imported font. Methods that measure or draw call SetSize first, because the
 * face holds one current pixel size shared by them all. They are const but still change that size
 * and the face's glyph slot, so calls on one font must not overlap.
 */
#include "engine/assets/Font.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include "engine/assets/AssetImporter.h"
#include "engine/assets/AssetType.h"
#include "engine/log/Debug.h"

namespace engine {

// Each font owns its FreeType library: FreeType objects are not thread safe,
// and this way fonts never share any.
struct Font::FreeTypeFace {
    std::vector<std::uint8_t> bytes;  // FreeType reads the face from here for its whole life
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int currentSize = 0;

    // The face goes before the library it came from. bytes is freed after this body has run, so
    // FreeType can still read it here.
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

constexpr int kMaxPixelSize = 4096;

// 26.6 fixed point to whole pixels.
long FloorPixels(FT_Pos v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }
// Ceiling is the floor of the negated value, negated again. For 65, just over one pixel,
// FloorPixels(-65) is -((65 + 63) / 64) = -2, so the result is 2.
long CeilPixels(FT_Pos v) { return -FloorPixels(-v); }
// Adds half a pixel and floors: 95 gives 1, while 96, exactly one and a half, gives 2.
long RoundPixels(FT_Pos v) { return FloorPixels(v + 32); }

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Prints the low byte as two digits, so 2 becomes "0x02".
std::string HexCode(int error) {
    static const char* digits = "0123456789abcdef";
    std::string out = "0x";
    for (int shift = 4; shift >= 0; shift -= 4) out += digits[(error >> shift) & 0xF];
    return out;
}

// The index is needed because a collection file holds several faces under one path.
struct InstalledFace {
    std::string family;
    std::string style;
    std::filesystem::path path;
    int index = 0;
    bool plain = false;  // neither bold nor italic
};

// The list does not change once built, so the pointers FindInstalled gives out stay valid.
const std::vector<InstalledFace>& InstalledFaces() {
    // Read once per process: installed fonts do not change while we run.
    static const std::vector<InstalledFace> faces = [] {
        std::vector<InstalledFace> found;
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) return found;
        std::vector<std::filesystem::path> files;
        for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
            // Errors go into ec instead of being thrown. A missing folder skips the loop, and a
            // failed step ends the walk of that root while keeping the files found so far.
            std::error_code ec;
            std::filesystem::recursive_directory_iterator it(
                root, std::filesystem::directory_options::skip_permission_denied, ec);
            for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                if (!it->is_regular_file(ec)) continue;
                const std::string ext = Lower(it->path().extension().string());
                if (ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc") files.push_back(it->path());
            }
        }
        // Directory order is unspecified; sorting makes the same face win on each run when several
        // match.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // The real number is known once face 0 is open. A collection of 4 raises count to 4
            // and the loop goes on through index 3; a file that does not open is left at once.
            FT_Long count = 1;
            for (FT_Long i = 0; i < count; ++i) {
                FT_Face face = nullptr;
                if (FT_New_Face(library, file.c_str(), i, &face) != 0) break;
                count = face->num_faces;
                // A face without a family name could not be looked up, so it is left out. The
                // names are copied because FreeType's strings go away with the face.
                if (face->family_name)
                    found.push_back({face->family_name, face->style_name ? face->style_name : "", file,
                                     static_cast<int>(i), (face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC)) == 0});
                FT_Done_Face(face);
            }
        }
        FT_Done_FreeType(library);
        return found;
    }();
    return faces;
}

// Compares without regard to case. A full "family style" name such as "foo sans bold" returns at
// once, and so does a plain face of the wanted family with a usual regular style name. Failing
// both, the first plain face of the family is used, then its first face of whatever style. Null
// means the family is not installed.
const InstalledFace* FindInstalled(const std::string& name) {
    const std::string want = Lower(name);
    const InstalledFace* familyMatch = nullptr;
    const InstalledFace* plainMatch = nullptr;
    for (const auto& f : InstalledFaces()) {
        const std::string family = Lower(f.family);
        const std::string style = Lower(f.style);
        if (family + " " + style == want) return &f;
        if (family != want) continue;
        if (f.plain && (style == "regular" || style == "book" || style == "normal" || style == "roman")) return &f;
        if (f.plain && !plainMatch) plainMatch = &f;
        if (!familyMatch) familyMatch = &f;
    }
    return plainMatch ? plainMatch : familyMatch;
}

}  // namespace

Font::Font(std::string name, std::unique_ptr<FreeTypeFace> face) : Asset(std::move(name)), face_(std::move(face)) {
    // Expects an opened face. The fallback calls this->name() because the parameter of the same
    // name has already been moved from.
    familyName_ = face_->face->family_name ? face_->face->family_name : this->name();
    styleName_ = face_->face->style_name ? face_->face->style_name : "";
}

// Defined here because destroying the unique_ptr needs the complete FreeTypeFace type.
Font::~Font() = default;

// The object can outlive its face: later queries see the null face_ and answer false or 0.
void Font::OnDestroyAsset() {
    renderData_.reset();
    face_.reset();
}

Font* Font::FromBytes(std::vector<std::uint8_t> bytes, std::string name, int faceIndex) {
    auto face = std::make_unique<FreeTypeFace>();
    // Stored before the face is opened, because FreeType keeps a pointer into this buffer instead
    // of copying it. Passing the unique_ptr on later does not move the buffer. On the early
    // returns below it frees whatever was set up.
    face->bytes = std::move(bytes);
    if (const FT_Error e = FT_Init_FreeType(&face->library); e != 0) {
        Debug::LogError("Font '" + name + "': FreeType did not start (error " + HexCode(e) + ")");
        return nullptr;
    }
    if (face->bytes.empty()) {
        Debug::LogError("Font '" + name + "': no font data");
        return nullptr;
    }
    if (const FT_Error e = FT_New_Memory_Face(face->library, face->bytes.data(),
                                              static_cast<FT_Long>(face->bytes.size()), faceIndex, &face->face);
        e != 0) {
        // Makes sure the destructor does not hand a face that was not opened to FT_Done_Face.
        face->face = nullptr;
        Debug::LogError("Font '" + name + "': not a readable TrueType/OpenType font (FreeType error " + HexCode(e) +
                        ")");
        return nullptr;
    }
    // FreeType picks a Unicode map when there is one; ask anyway for fonts
    // that list another map first.
    FT_Select_Charmap(face->face, FT_ENCODING_UNICODE);
    return Asset::Create<Font>(std::move(name), std::move(face));
}

Font* Font::CreateDynamicFontFromOSFont(const std::string& fontName, int size) {
    return CreateDynamicFontFromOSFont(std::vector<std::string>{fontName}, size);
}

// Takes the names in order of preference. A name that is not installed, cannot be read or does not
// load is passed over, and null comes back when none is left.
Font* Font::CreateDynamicFontFromOSFont(const std::vector<std::string>& fontNames, int size) {
    for (const auto& name : fontNames) {
        const InstalledFace* f = FindInstalled(name);
        if (!f) continue;
        std::ifstream in(f->path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set without end-of-file, so the next
        // name is tried.
        if (!in.good() && !in.eof()) continue;
        Font* font = FromBytes(std::move(bytes), f->family, f->index);
        if (!font) continue;
        font->set_fontSize(size);
        return font;
    }
    return nullptr;
}

// A family with several styles has several entries in the list but is named once here, at its
// first position.
std::vector<std::string> Font::GetOSInstalledFontNames() {
    std::vector<std::string> names;
    for (const auto& f : InstalledFaces())
        if (std::find(names.begin(), names.end(), f.family) == names.end()) names.push_back(f.family);
    return names;
}

// Zero or a negative size means the font's own fontSize_. currentSize remembers the last size set,
// so repeated calls at one size skip FreeType. It is updated after success only, and a false
// result tells the caller not to read metrics.
bool Font::SetSize(int size) const {
    if (!face_) return false;
    if (size <= 0) size = fontSize_;
    if (size > kMaxPixelSize) return false;
    if (face_->currentSize == size) return true;
    if (FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(size)) != 0) return false;
    face_->currentSize = size;
    return true;
}

// Glyph index 0 stands for the missing-glyph box, so it counts as not having the character.
bool Font::HasCharacter(char32_t c) const {
    return face_ && FT_Get_Char_Index(face_->face, static_cast<FT_ULong>(c)) != 0;
}

// info is written after the last step that can fail, so it is untouched when the result is false.
bool Font::GetCharacterInfo(char32_t c, CharacterInfo& info, int size, FontStyle style) const {
    if (!face_) return false;
    const FT_UInt glyph = FT_Get_Char_Index(face_->face, static_cast<FT_ULong>(c));
    if (glyph == 0 || !SetSize(size)) return false;
    if (FT_Load_Glyph(face_->face, glyph, FT_LOAD_DEFAULT) != 0) return false;
    const FT_Glyph_Metrics& m = face_->face->glyph->metrics;
    info.index = c;
    info.size = face_->currentSize;
    info.style = style;
    info.advance = static_cast<int>(RoundPixels(face_->face->glyph->advance.x));
    // The box is rounded outwards to cover the whole outline. A bearing of 70 and a width of 500
    // units give minX 1 and maxX 9 (570 / 64 is about 8.9).
    info.minX = static_cast<int>(FloorPixels(m.horiBearingX));
    info.maxX = static_cast<int>(CeilPixels(m.horiBearingX + m.width));
    info.maxY = static_cast<int>(CeilPixels(m.horiBearingY));
    // Heights count upwards from the baseline. A top bearing of 640 and a height of 768 give -128
    // units, two pixels below it.
    info.minY = static_cast<int>(FloorPixels(m.horiBearingY - m.height));
    return true;
}

bool Font::RenderCharacter(char32_t c, int size, FontStyle style, GlyphBitmap& out) const {
    if (!face_) return false;
    const FT_UInt glyph = FT_Get_Char_Index(face_->face, static_cast<FT_ULong>(c));
    if (glyph == 0 || !SetSize(size)) return false;
    // Outlines only: embedded bitmaps cannot be emboldened or sheared.
    if (FT_Load_Glyph(face_->face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = face_->face->glyph;
    // Bold and italic are made by altering the outline, so both steps must come before the glyph
    // is rendered. The slot is loaded afresh on each call, so the changes do not add up.
    if (style == FontStyle::Bold || style == FontStyle::BoldAndItalic) FT_GlyphSlot_Embolden(slot);
    if (style == FontStyle::Italic || style == FontStyle::BoldAndItalic) FT_GlyphSlot_Oblique(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = slot->bitmap;
    out.info.index = c;
    out.info.size = face_->currentSize;
    out.info.style = style;
    // Read after the styling, since emboldening can widen the advance too.
    out.info.advance = static_cast<int>(RoundPixels(slot->advance.x));
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.info.minX = slot->bitmap_left;
    out.info.maxX = slot->bitmap_left + out.width;
    // bitmap_top is the distance from the baseline up to the top row: a top of 10 with 12 rows
    // gives a minY of -2.
    out.info.maxY = slot->bitmap_top;
    out.info.minY = slot->bitmap_top - out.height;
    out.alpha.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    // A space has no pixels but still succeeds, keeping its advance with an empty box.
    if (out.width == 0 || out.height == 0) {
        out.info.minX = out.info.maxX = out.info.minY = out.info.maxY = 0;
        return true;
    }
    for (int row = 0; row < out.height; ++row) {
        // FreeType's rows run top first; a negative pitch means the buffer
        // is already stored bottom first.
        const std::uint8_t* src = bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch
                                                : bm.buffer - static_cast<std::ptrdiff_t>(out.height - 1 - row) * bm.pitch;
        // The output runs bottom row first, so the top row of a glyph 3 rows high goes to row 2.
        std::uint8_t* dst = out.alpha.data() + static_cast<std::size_t>(out.height - 1 - row) * out.width;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::copy(src, src + out.width, dst);
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            // One bit per pixel, highest bit first: pixel 10 is in byte 1 under the mask 0x80 >> 2
            // = 0x20.
            for (int x = 0; x < out.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else {
            // Other pixel formats are refused. out has been partly filled by then, so use it only
            // after a true result.
            return false;
        }
    }
    return true;
}

bool Font::hasKerning() const { return face_ && FT_HAS_KERNING(face_->face); }

// 0 stands both for no adjustment and for a missing glyph, a font without kerning or a size that
// cannot be set. A negative result moves the pair closer: -64 units give -1.
int Font::GetKerning(char32_t left, char32_t right, int size) const {
    if (!hasKerning()) return 0;
    const FT_UInt l = FT_Get_Char_Index(face_->face, static_cast<FT_ULong>(left));
    const FT_UInt r = FT_Get_Char_Index(face_->face, static_cast<FT_ULong>(right));
    if (l == 0 || r == 0 || !SetSize(size)) return 0;
    FT_Vector k{};
    // The default mode gives the pair grid-fitted to whole pixels at this size.
    if (FT_Get_Kerning(face_->face, l, r, FT_KERNING_DEFAULT, &k) != 0) return 0;
    return static_cast<int>(RoundPixels(k.x));
}

int Font::ascent(int size) const {
    if (!SetSize(size)) return 0;
    // Rounded up, as descent is rounded down, so that the whole-pixel line is not smaller than the
    // font's own values.
    return static_cast<int>(CeilPixels(face_->face->size->metrics.ascender));
}

int Font::descent(int size) const {
    if (!SetSize(size)) return 0;
    // Negative for a font that reaches below the baseline: -200 units give -4.
    return static_cast<int>(FloorPixels(face_->face->size->metrics.descender));
}

int Font::lineHeight(int size) const {
    if (!SetSize(size)) return 0;
    // The distance from one baseline to the next, which may differ from ascent minus descent
    // because a font can add a line gap.
    return static_cast<int>(RoundPixels(face_->face->size->metrics.height));
}

namespace {

Ref<Asset> ImportFont(AssetImport& file) {
    std::vector<std::uint8_t>* bytes = file.bytes();
    if (!bytes || !AssetImporter::TypeMatches("Font", file.type())) return nullptr;
    // The font has to keep the bytes for its whole life, so they are moved out of the import
    // instead of copied. Nothing should read them from the import afterwards.
    return Font::FromBytes(std::move(*bytes), file.request().displayName);
}

// Initialised for its side effect, which makes these extensions load through ImportFont.
const bool kRegistered = AssetTypes::Register({"Font", {"ttf", "otf", "ttc"}, &ImportFont, {}});

}  // namespace

}  // namespace engine

/*
 * Checks that a text asset keeps its raw bytes unchanged while its text view leaves out a leading
 * byte order mark, and that destroying it frees the content.
 */
#include "engine/assets/TextAsset.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/RuntimeTest.h"

using namespace engine;

namespace {

class AssetTextAsset : public RuntimeTest {};

TEST_F(AssetTextAsset, BytesAreExactAndTextDropsTheByteOrderMark) {
    // Ten bytes: a three byte UTF-8 mark, then text with a zero byte, a byte that is not valid
    // UTF-8, and a two byte letter. Nothing may be cut off or replaced.
    const std::vector<std::uint8_t> raw = {0xEF, 0xBB, 0xBF, 'h', 'i', 0x00, 0xFF, '\n', 0xC3, 0xA9};
    TextAsset* a = Asset::Create<TextAsset>(raw, "data");
    EXPECT_EQ(a->GetTypeName(), "TextAsset");
    EXPECT_EQ(a->name(), "data");
    EXPECT_EQ(a->dataSize(), raw.size());
    EXPECT_EQ(std::vector<std::uint8_t>(a->bytes().begin(), a->bytes().end()), raw);
    // The length is given because the literal holds a zero byte, which would otherwise end it
    // after "hi".
    EXPECT_EQ(a->text(), std::string_view("hi\0\xFF\n\xC3\xA9", 7));

    TextAsset* t = Asset::Create<TextAsset>(std::string("{\"a\": 1}"));
    EXPECT_EQ(t->text(), "{\"a\": 1}");
    EXPECT_EQ(t->dataSize(), 8u);
    EXPECT_EQ(t->bytes()[0], '{');

    TextAsset* empty = Asset::Create<TextAsset>(std::string());
    EXPECT_EQ(empty->text(), "");
    EXPECT_TRUE(empty->bytes().empty());
}

TEST_F(AssetTextAsset, DestroyFreesTheBytes) {
    TextAsset* a = Asset::Create<TextAsset>(std::string(4096, 'x'));
    // Keeps the destroyed object's shell in memory, so its size can still be read through raw().
    Ref<TextAsset> ref = a;
    Object::Destroy(a);
    EXPECT_TRUE(ref.IsNull());
    EXPECT_EQ(ref.raw()->dataSize(), 0u);
}

}  // namespace

#include "engine/assets/TextAsset.h"

namespace engine {

TextAsset::TextAsset(std::string text, std::string name) : Asset(std::move(name)), data_(std::move(text)) {}

TextAsset::TextAsset(std::span<const std::uint8_t> bytes, std::string name)
    : Asset(std::move(name)), data_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

std::string_view TextAsset::text() const {
    std::string_view view(data_);
    if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    return view;
}

}  // namespace engine

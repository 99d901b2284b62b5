#pragma once
// Text or binary data shipped with the application (JSON, Lua, tables...).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"

namespace engine {

class TextAsset : public Asset {
public:
    explicit TextAsset(std::string text, std::string name = {});
    explicit TextAsset(std::span<const std::uint8_t> bytes, std::string name = {});

    std::string_view GetTypeName() const override { return "TextAsset"; }

    // The bytes as UTF-8, without a leading byte-order mark. Valid while the
    // asset lives.
    std::string_view text() const;
    // Exactly what was stored, byte-order mark and zero bytes included.
    std::span<const std::uint8_t> bytes() const {
        return {reinterpret_cast<const std::uint8_t*>(data_.data()), data_.size()};
    }
    std::size_t dataSize() const { return data_.size(); }

protected:
    void OnDestroyAsset() override {
        data_.clear();
        data_.shrink_to_fit();
    }

private:
    std::string data_;  // binary safe
};

}  // namespace engine

/*
 * Measures how deeply JSON nests, both as raw text and as a parsed value, and prints a bounded
 * excerpt of a value. The two depth checks use a counter and an explicit stack, so deep input
 * cannot exhaust the call stack. The excerpt writer does recurse, but each level first puts a
 * bracket into a limited buffer, and a refused Put unwinds the whole walk.
 */
#include "engine/core/JsonLimits.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace engine {

std::size_t JsonTextNesting(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;  // the escaped character cannot end the string
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // With limit 2, the text "[[[" returns 3 at its third bracket, and the rest is never
            // read.
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closer at depth 0 never gets here, since the unsigned count would wrap.
            --depth;
        }
    }
    return deepest;
}

bool JsonNestsWithin(const Json& value, std::size_t limit) {
    std::vector<std::pair<const Json*, std::size_t>> stack{{&value, 0}};
    while (!stack.empty()) {
        auto [v, depth] = stack.back();
        stack.pop_back();
        if (!v->is_structured()) continue;
        // For [[1]] with limit 1, the outer list at depth 0 passes and the inner one at depth 1
        // fails.
        if (depth + 1 > limit) return false;
        for (const Json& item : *v)
            if (item.is_structured()) stack.emplace_back(&item, depth + 1);
    }
    return true;
}

namespace {

class Excerpt {
public:
    explicit Excerpt(std::size_t max) : max_(max) {}

    // False once the text is longer than the budget: the caller stops.
    bool Write(const Json& v) {
        switch (v.type()) {
        case Json::value_t::array: {
            if (!Put("[")) return false;
            bool first = true;
            for (const Json& item : v) {
                if (!first && !Put(",")) return false;
                first = false;
                if (!Write(item)) return false;
            }
            return Put("]");
        }
        case Json::value_t::object: {
            if (!Put("{")) return false;
            bool first = true;
            for (const auto& item : v.items()) {
                if (!first && !Put(",")) return false;
                first = false;
                if (!String(item.key()) || !Put(":") || !Write(item.value())) return false;
            }
            return Put("}");
        }
        case Json::value_t::string:
            return String(v.get_ref<const std::string&>());
        default:
            return Put(v.dump());
        }
    }

    std::string Finish() {
        if (out_.size() > max_) {
            // Cut at a character boundary, so the line stays UTF-8.
            std::size_t end = max_;
            while (end > 0 && (static_cast<unsigned char>(out_[end]) & 0xC0) == 0x80) --end;
            // With max_ 4 and a two-byte character at bytes 3 and 4, end falls back to 3 and the
            // whole character goes.
            out_.resize(end);
            out_ += "...";
        }
        return std::move(out_);
    }

private:
    bool Put(std::string_view text) {
        // Appended even when it overruns the budget: the excess tells Finish that a cut is needed.
        out_ += text;
        return out_.size() <= max_;
    }
    // Only the head of a long string is escaped; a character cut in two
    // prints as a replacement mark.
    bool String(const std::string& s) {
        // One byte beyond max_ is enough to make a shortened string overrun the budget.
        return Put(Json(s.substr(0, max_ + 1)).dump(-1, ' ', false, Json::error_handler_t::replace));
    }

    std::size_t max_;
    std::string out_;
};

}  // namespace

std::string JsonExcerpt(const Json& value, std::size_t max) {
    Excerpt e(max);
    e.Write(value);
    return e.Finish();
}

}  // namespace engine

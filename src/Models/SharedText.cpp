/*
 * Streams a shared text as its characters and converts it to and from a plain JSON string,
 * throwing for other JSON types.
 */
#include "Models/SharedText.h"

#include <ostream>

#include <nlohmann/json.hpp>

namespace vantorel {

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.view();
}

void to_json(nlohmann::json& json, const SharedText& text) {
    json = text.str();
}

void from_json(const nlohmann::json& json, SharedText& text) {
    text = json.get<std::string>();
}

}  // namespace vantorel

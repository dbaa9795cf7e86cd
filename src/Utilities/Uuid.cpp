#include "Utilities/Uuid.h"

#include <uuid/uuid.h>

namespace vantorel {

// Every identifier comes straight from the system's random source: a seeded
// generator per thread would let two threads that drew the same seed hand out
// the same report, history and ledger identifiers.
std::string makeUuidString() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    char text[37];
    uuid_unparse_upper(bytes, text);
    return std::string(text, 36);
}

bool isUuidString(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::optional<std::string_view> uuidSuffix(std::string_view text) {
    if (text.size() < 36) return std::nullopt;
    const auto suffix = text.substr(text.size() - 36);
    if (!isUuidString(suffix)) return std::nullopt;
    return suffix;
}

}  // namespace vantorel

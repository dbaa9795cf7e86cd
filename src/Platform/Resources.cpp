/*
 * Finds embedded bytes by exact, case-sensitive name and returns a view into the table's data, not
 * a copy.
 */
#include "Platform/Resources.h"

#include <cstddef>

namespace vantorel::embedded {
struct Entry {
    std::string_view name;
    const unsigned char* data;
    std::size_t size;
};
extern const Entry entries[];
}  // namespace vantorel::embedded

namespace vantorel::Resources {

std::optional<std::string_view> find(std::string_view name) {
    // A row with null data ends the table.
    for (const auto* entry = embedded::entries; entry->data; ++entry) {
        if (entry->name == name) return std::string_view(reinterpret_cast<const char*>(entry->data), entry->size);
    }
    return std::nullopt;
}

}  // namespace vantorel::Resources

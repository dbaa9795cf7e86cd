#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// Folder names, tags and bundle identifiers are compared in lower case. They
// are ASCII in practice; other bytes are left as they are.
inline std::string lowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

}  // namespace vantorel

/*
 * Copies the C library's environment block into a name-to-value map that the caller owns.
 */
#include "Utilities/ProcessEnvironment.h"

#include <string_view>

extern char** environ;

namespace vantorel {

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // Splits at the first '=', so "A=b=c" gives "A" and "b=c"; for a repeated name, emplace
        // keeps the first entry.
        if (const auto equals = text.find('='); equals != std::string_view::npos)
            environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

}  // namespace vantorel

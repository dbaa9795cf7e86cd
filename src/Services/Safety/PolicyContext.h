#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/PlatformRoots.h"
#include "Utilities/AsciiCase.h"

namespace vantorel::DeletionSafetyPolicy {

// The values the rules build once from the machine's roots: the home path
// and the lists derived from it. Rebuilt only when the process's roots are
// replaced (tests do), so a running application builds them once.
struct PolicyContext {
    PlatformRoots roots;
    std::string home;  // standardized
    std::vector<std::string> whitelistedPrefixes;
    std::vector<std::string> clangModuleCachePaths;
    uint64_t generation = 0;  // changes with every rebuild
};

std::shared_ptr<const PolicyContext> policyContext();

// The rules that ignore case compare this form.
using vantorel::lowercased;
// The "/"-separated parts of a text, empty parts dropped.
std::vector<std::string> pathParts(std::string_view text);

}  // namespace vantorel::DeletionSafetyPolicy

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/PlatformRoots.h"
#include "Platform/AsciiCase.h"

namespace vantorel::DeletionSafetyPolicy {

// The values the rules build once from the machine's roots: the home path
// and the lists derived from it. Rebuilt only when the process's roots are
// replaced (tests do), so a running application builds them once.
// The Linux places of the program table, standardized, each base already
// through the table's guard (empty when it failed).
struct LinuxPolicyPlaces {
    std::string cacheHome;
    std::string configHome;
    std::string jetBrainsCacheRoot;
    std::string downloadFolder;
    std::string flatpakApps;
    std::vector<std::string> protectedPrefixes;
    std::vector<std::string> allowedPrefixes;
    std::vector<std::string> neverDeletePrefixes;
    std::vector<std::string> neverDeleteExact;
};

struct PolicyContext {
    PlatformRoots roots;
    std::string home;  // standardized
    std::vector<std::string> whitelistedPrefixes;
    std::vector<std::string> clangModuleCachePaths;
    LinuxPolicyPlaces linux;
    // The places, lowercased, one of which begins every path a rule over the
    // live state of the machine can refuse (the catalog's names aside).
    std::vector<std::string> refusalPlaces;
    uint64_t generation = 0;  // changes with every rebuild
};

std::shared_ptr<const PolicyContext> policyContext();

// The rules that ignore case compare this form.
using vantorel::lowercased;
// The "/"-separated parts of a text, empty parts dropped.
std::vector<std::string> pathParts(std::string_view text);

}  // namespace vantorel::DeletionSafetyPolicy

#include "Services/Safety/PolicyContext.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <shared_mutex>

#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DeletionSafetyPolicy {
namespace {

std::shared_mutex contextLock;
std::shared_ptr<const PolicyContext> currentContext;
// The roots object the context was built from. Replaced roots are never
// freed, so while it is still the current object the roots are the same,
// and the rules asked for every candidate of a scan compare no paths.
const PlatformRoots* currentSource = nullptr;

std::shared_ptr<const PolicyContext> build(const PlatformRoots& roots, uint64_t generation) {
    auto context = std::make_shared<PolicyContext>();
    context->roots = roots;
    context->home = standardizedPath(roots.home);
    context->whitelistedPrefixes = whitelistedAbsolutePrefixes(context->home);
    context->clangModuleCachePaths = clangModuleCachePaths();
    context->linux = linuxPolicyPlaces(roots);
    context->refusalPlaces = refusalPlaces(roots, context->home);
    context->generation = generation;
    return context;
}

}  // namespace

std::shared_ptr<const PolicyContext> policyContext() {
    const PlatformRoots& roots = PlatformRoots::current();
    {
        std::shared_lock lock(contextLock);
        if (currentContext && (currentSource == &roots || currentContext->roots == roots)) return currentContext;
    }
    std::unique_lock lock(contextLock);
    if (!currentContext || (currentSource != &roots && currentContext->roots != roots))
        currentContext = build(roots, currentContext ? currentContext->generation + 1 : 1);
    currentSource = &roots;
    return currentContext;
}

std::vector<std::string> pathParts(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace vantorel::DeletionSafetyPolicy

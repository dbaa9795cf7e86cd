#include "Services/DevPolicies/OldToolVersionScanPolicy.h"

namespace vantorel::OldToolVersionScanPolicy {

AndroidContext AndroidContext::current(const std::string&, const std::map<std::string, std::string>&) {
    return {};
}

std::optional<Kind> kind(const std::string&, const std::string&) {
    return std::nullopt;
}

bool isOffered(const std::string&, Kind, const std::string&, Date, const AndroidContext&) {
    return false;
}

}  // namespace vantorel::OldToolVersionScanPolicy

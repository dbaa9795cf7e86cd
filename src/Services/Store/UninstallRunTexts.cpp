#include "Services/Store/UninstallRunTexts.h"

#include <algorithm>

#include "Utilities/Formatting.h"

namespace vantorel::UninstallRunTexts {

std::string keptOwnersMessage(const std::vector<UninstallItem>& kept) {
    std::vector<std::string> owners;
    owners.reserve(kept.size());
    for (const auto& item : kept) owners.push_back(item.safetyInfo.headline);
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    if (owners.size() == 1)
        return formatLocalized("%@ is open or back on this Mac, so its files were kept.", {owners.front()});
    std::string names;
    for (const auto& owner : owners) {
        if (!names.empty()) names += ", ";
        names += owner;
    }
    return formatLocalized("These apps are open or back on this Mac, so their files were kept: %@.", {names});
}

}  // namespace vantorel::UninstallRunTexts

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AsciiCase.h"
#include "Services/DevPolicies/ProjectArtifactCatalog.h"
#include "Services/Developer/DevScanner.h"

namespace vantorel {

// A folder's listing as the walk read it, asked about the items in it. It
// answers whatever it decides: a name listed as a file or a folder is
// there, a name listed in no letter case is not, nor anything below it.
// What it cannot decide is left to the disk: a link (its target may be
// missing), a name listed only in another letter case (the file system may
// fold case), a path below a listed folder.
class ListedFolder {
public:
    explicit ListedFolder(const std::vector<DevScanner::ListingEntry>* entries) : entries_(entries) {}

    // As `stat` answers: through links.
    std::optional<bool> exists(std::string_view relative) const {
        return answer(relative, [](const DevScanner::ListingEntry& entry) -> std::optional<bool> {
            if (entry.isSymbolicLink) return std::nullopt;
            return true;
        });
    }
    // A folder as `lstat` sees it: a link is none.
    std::optional<bool> isRealFolder(std::string_view relative) const {
        return answer(relative, [](const DevScanner::ListingEntry& entry) -> std::optional<bool> {
            return entry.isDirectory && !entry.isSymbolicLink;
        });
    }
    KnownFolderItems known() const {
        if (!entries_) return {};
        return {[this](std::string_view relative) { return exists(relative); },
                [this]() -> std::optional<std::vector<std::string>> {
                    std::vector<std::string> names;
                    names.reserve(entries_->size());
                    for (const auto& entry : *entries_) names.push_back(entry.name);
                    return names;
                }};
    }

private:
    template <typename Listed>
    std::optional<bool> answer(std::string_view relative, const Listed& listed) const {
        if (!entries_) return std::nullopt;
        const auto slash = relative.find('/');
        const auto first = relative.substr(0, slash);
        if (first.empty() || first == "." || first == "..") return std::nullopt;
        const DevScanner::ListingEntry* exact = nullptr;
        bool otherCase = false;
        for (const auto& entry : *entries_) {
            if (entry.name == first)
                exact = &entry;
            else if (equalIgnoringCase(entry.name, first))
                otherCase = true;
        }
        if (!exact) return otherCase ? std::nullopt : std::optional<bool>(false);
        if (slash != std::string_view::npos || !exact->valuesRead) return std::nullopt;
        return listed(*exact);
    }

    const std::vector<DevScanner::ListingEntry>* entries_;
};

}  // namespace vantorel

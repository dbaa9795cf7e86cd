#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "Models/EverythingElse.h"

namespace vantorel {

// The advice the disk map shows for one folder: where its space comes from
// and how to free it, with at most one action.
struct EverythingElseFolderHint {
    struct OpenApp {
        std::string bundleID;
        std::string title;
        bool operator==(const OpenApp&) const = default;
    };
    struct OpenURL {
        std::string url;
        std::string title;
        bool operator==(const OpenURL&) const = default;
    };
    struct ShowInLargeFiles {
        bool operator==(const ShowInLargeFiles&) const = default;
    };
    struct ShowInDevTools {
        bool operator==(const ShowInDevTools&) const = default;
    };
    struct ShowInCommandLineTools {
        bool operator==(const ShowInCommandLineTools&) const = default;
    };
    using Action = std::variant<OpenApp, OpenURL, ShowInLargeFiles, ShowInDevTools, ShowInCommandLineTools>;

    std::string steps;  // localised
    std::optional<Action> action;

    bool operator==(const EverythingElseFolderHint&) const = default;

    // The advice for the folder at `path` (normal form) in `group`; a pure
    // function of its arguments. Tool and game tables are keyed by install
    // path and looked up with the exact path.
    static std::optional<EverythingElseFolderHint> hint(const std::string& path, EverythingElseGroup group,
                                                        const std::filesystem::path& home,
                                                        const std::map<std::string, SteamGame>& steamGames,
                                                        const std::map<std::string, std::string>& commandLineTools);
};

}  // namespace vantorel

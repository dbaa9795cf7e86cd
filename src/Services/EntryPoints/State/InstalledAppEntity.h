#pragma once

#include <QByteArray>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"
#include "Services/Apps/AppUninstallScanner.h"

// Installed applications as launchers, the command line and the desktop's
// actions name them: an app's identifier is its standardized bundle path,
// the same as an installed app's in the store. The list is built without
// the store, so these answers need neither the window nor a scan.
namespace vantorel {

struct InstalledAppEntity {
    static constexpr std::string_view typeDisplayName = "App";

    std::string id;
    std::string name;
    std::optional<std::string> bundleID;
    std::optional<QByteArray> iconPNG;  // 64 x 64

    InstalledAppEntity() = default;
    InstalledAppEntity(const AppUninstallScanner::DiscoveredApp& app, std::optional<QByteArray> iconPNG);

    // How a chooser shows the app: the name, the identifier beneath, the icon.
    struct Display {
        std::string title;
        std::optional<std::string> subtitle;
        std::optional<QByteArray> image;
    };
    Display displayRepresentation() const { return {name, bundleID, iconPNG}; }

    bool operator==(const InstalledAppEntity&) const = default;
};

// The list of installed apps, built at most every 30 seconds, and the icons
// it rendered, kept by bundle path. Safe to use from any thread; one caller
// at a time builds.
class InstalledAppIndex {
public:
    struct Sources {
        std::function<std::vector<AppUninstallScanner::DiscoveredApp>()> discover;
        std::function<std::optional<QByteArray>(const std::filesystem::path&, int side)> renderIcon;
    };
    static constexpr std::chrono::seconds lifetime{30};
    static constexpr int iconSide = 64;

    explicit InstalledAppIndex(Sources sources);
    // The index of this process, over the user's application folders.
    static InstalledAppIndex& shared();

    // The current list, sorted by name as the file manager sorts (numbers
    // by value); equal names keep the order found.
    std::vector<InstalledAppEntity> apps(Date now);
    // The icon of the bundle, rendered once; a failed render is tried again.
    std::optional<QByteArray> icon(const std::filesystem::path& bundle);
    // The icon of any file or bundle as PNG.
    static std::optional<QByteArray> iconPNG(const std::filesystem::path& path, int side);
    // The apps whose name, or else bundle identifier, contains the text
    // (trimmed of spaces and tabs, any case); all of them for no text.
    static std::vector<InstalledAppEntity> matching(std::string_view text, const std::vector<InstalledAppEntity>& apps);

private:
    std::optional<QByteArray> iconLocked(const std::filesystem::path& bundle);

    Sources sources_;
    std::mutex lock_;
    std::vector<InstalledAppEntity> cached_;
    std::optional<Date> cachedAt_;
    std::map<std::string, QByteArray> iconsByPath_;
};

// What the desktop's app chooser asks of the index.
class InstalledAppQuery {
public:
    explicit InstalledAppQuery(InstalledAppIndex& index = InstalledAppIndex::shared(),
                               std::shared_ptr<const Clock> clock = Clock::shared())
        : index_(index), clock_(std::move(clock)) {}

    std::vector<InstalledAppEntity> suggestedEntities();
    std::vector<InstalledAppEntity> entities(std::string_view matching);
    // The apps with those identifiers, in the list's order, each once.
    std::vector<InstalledAppEntity> entities(const std::vector<std::string>& identifiers);

private:
    InstalledAppIndex& index_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace vantorel

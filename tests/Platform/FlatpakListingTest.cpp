#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "Platform/LinuxAppSources.h"
#include "support/FlatpakDeployment.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using fixtures::FlatpakKind;

// The Flatpaks the listing finds, each with the version it read.
std::map<std::string, std::string> listedFlatpaks(const fixtures::TempHome& home) {
    std::map<std::string, std::string> found;
    for (const auto& app : LinuxAppSources::list(LinuxAppSources::Places::of(home.roots())))
        if (app.source == LinuxAppSources::Source::flatpak) found[app.identifier] = app.version;
    return found;
}

// Lists the apps while watching `fifo` (when one is named) from this thread: a reader that
// opened it (the listing, waiting for a writer that never comes) is let go
// by opening it for writing once, which fails the test instead of hanging
// it. The listing is judged by its state, never by how long it took.
struct WatchedListing {
    std::map<std::string, std::string> flatpaks;
    bool openedTheFifo = false;
};

WatchedListing listWatching(const fixtures::TempHome& home, const fs::path& fifo) {
    auto listing = std::async(std::launch::async, [&home] { return listedFlatpaks(home); });
    WatchedListing watched;
    while (listing.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // Succeeds only while someone holds the FIFO open for reading.
        const int writer = fifo.empty() ? -1 : ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            watched.openedTheFifo = true;
            ::close(writer);
        }
        std::this_thread::yield();
    }
    watched.flatpaks = listing.get();
    return watched;
}

struct PlacedItem {
    const char* name;
    std::function<void(const fs::path&)> place;
    bool isFifo = false;
};

const PlacedItem strangeItems[] = {
    {"a FIFO nothing writes to", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, true},
    {"a device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
    {"a folder", [](const fs::path& at) { fs::create_directories(at); }},
};

class FlatpakListing : public ::testing::Test {
protected:
    fs::path userApps() const { return home.roots().dataHome / "flatpak/app"; }
    fixtures::TempHome home;
};

// Only what flatpak deployed as an application is an installed app: a
// runtime placed under "app/" (its metadata opens with "[Runtime]"), or a
// folder without a deployment, would offer its files and its id's sandbox
// home as an app's.
TEST_F(FlatpakListing, OnlyDeployedApplicationsAreListed) {
    fixtures::writeFlatpakMetadata(userApps() / "org.example.Editor");
    fixtures::writeFlatpakMetadata(home.roots().flatpakSystem / "app/org.example.Player");
    fixtures::writeFlatpakMetadata(userApps() / "org.example.Platform", FlatpakKind::runtime);
    fixtures::writeFlatpakMetadata(home.roots().flatpakSystem / "app/org.gtk.Gtk3theme.Adwaita-dark",
                                   FlatpakKind::runtime);
    home.makeFolder((userApps() / "org.example.Undeployed/current/active/files").string());
    home.writeFile((userApps() / "org.example.Empty/current/active/metadata").string(), "");
    home.writeFile((userApps() / "org.example.Commented/current/active/metadata").string(),
                   "# [Application]\n[Runtime]\nname=org.example.Commented\n");

    const auto listed = listedFlatpaks(home);
    EXPECT_EQ(listed, (std::map<std::string, std::string>{{"org.example.Editor", ""}, {"org.example.Player", ""}}));
}

// Whatever another program put where the metadata belongs is passed over
// without waiting: the app is not listed, and the listing ends.
TEST_F(FlatpakListing, AnyThingButAFileInPlaceOfTheMetadataIsPassedOverWithoutBlocking) {
    fixtures::writeFlatpakMetadata(userApps() / "org.example.Fine");
    for (const auto& item : strangeItems) {
        SCOPED_TRACE(item.name);
        const auto app = userApps() / "org.example.Strange";
        fs::remove_all(app);
        const auto metadata = app / "current/active/metadata";
        fs::create_directories(metadata.parent_path());
        item.place(metadata);
        const auto watched = listWatching(home, item.isFifo ? metadata : fs::path{});
        EXPECT_FALSE(watched.openedTheFifo) << "the listing opened the FIFO and waited for a writer";
        EXPECT_EQ(watched.flatpaks, (std::map<std::string, std::string>{{"org.example.Fine", ""}}));
    }
}

// The same for the AppStream file the version is read from: the app is
// listed, without a version.
TEST_F(FlatpakListing, AnyThingButAFileInPlaceOfTheAppStreamFileLeavesTheVersionUnknownWithoutBlocking) {
    const auto app = userApps() / "org.example.Viewer";
    fixtures::writeFlatpakMetadata(app);
    const auto share = app / "current/active/files/share";
    home.writeFile((share / "metainfo/org.example.Viewer.metainfo.xml").string(),
                   "<component><releases><release version=\"3.2\"/></releases></component>");
    ASSERT_EQ(listedFlatpaks(home), (std::map<std::string, std::string>{{"org.example.Viewer", "3.2"}}));

    for (const auto& item : strangeItems) {
        SCOPED_TRACE(item.name);
        const auto appStream = share / "metainfo/org.example.Viewer.metainfo.xml";
        fs::remove_all(appStream);
        item.place(appStream);
        const auto watched = listWatching(home, item.isFifo ? appStream : fs::path{});
        EXPECT_FALSE(watched.openedTheFifo) << "the listing opened the FIFO and waited for a writer";
        EXPECT_EQ(watched.flatpaks, (std::map<std::string, std::string>{{"org.example.Viewer", ""}}));
    }
}

}  // namespace
}  // namespace vantorel

#include "support/DemoHome.h"

#include <algorithm>
#include <map>

#include "Platform/PlatformRoots.h"
#include "support/FixtureTree.h"

namespace vantorel::fixtures::DemoHome {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

constexpr std::uint64_t KB = 1'000;
constexpr std::uint64_t MB = 1'000'000;

struct DemoFile {
    const char* path;  // below the home folder
    std::uint64_t bytes;
    int ageDays;         // modification and access time, days before now
    const char* sameAs;  // a duplicate has the contents of this file
};

// Sizes stay modest (about 275 MB in all) while the large files still pass
// the default 100 MB large-file threshold.
constexpr DemoFile files[] = {
    // Application caches.
    {"Library/Caches/com.google.Chrome/Default/Cache/data_1", 2 * MB, 3, nullptr},
    {"Library/Caches/com.google.Chrome/Default/Cache/data_2", 1500 * KB, 3, nullptr},
    {"Library/Caches/com.spotify.client/Data/offline.bnk", 4 * MB, 12, nullptr},
    {"Library/Caches/com.spotify.client/Data/index.dat", 600 * KB, 12, nullptr},
    {"Library/Caches/com.apple.Safari/WebKitCache/Version 16/Records/a1", 900 * KB, 5, nullptr},
    {"Library/Caches/com.apple.Safari/Cache.db", 1200 * KB, 5, nullptr},
    {"Library/Caches/com.tinyspeck.slackmacgap/Cache.db", 700 * KB, 20, nullptr},
    {"Library/Caches/Homebrew/downloads/node--20.11.0.bottle.tar.gz", 3 * MB, 45, nullptr},
    {"Library/Caches/com.microsoft.VSCode.ShipIt/update.zip", 2500 * KB, 60, nullptr},
    // Logs and crash reports.
    {"Library/Logs/Spotify/spotify.log", 300 * KB, 2, nullptr},
    {"Library/Logs/DiagnosticReports/Slack-2024-01-05-101010.ips", 80 * KB, 40, nullptr},
    {"Library/Logs/JetBrains/IntelliJIdea2023.3/idea.log", 1100 * KB, 30, nullptr},
    // Chromium browser data: "Local State" marks the data folder.
    {"Library/Application Support/Google/Chrome/Local State", 12 * KB, 1, nullptr},
    {"Library/Application Support/Google/Chrome/Default/Cache/Cache_Data/f_000001", 3 * MB, 1, nullptr},
    {"Library/Application Support/Google/Chrome/Default/Cache/Cache_Data/f_000002", 2 * MB, 1, nullptr},
    {"Library/Application Support/Google/Chrome/Default/Code Cache/js/index", 900 * KB, 1, nullptr},
    {"Library/Application Support/Google/Chrome/GrShaderCache/data_0", 400 * KB, 1, nullptr},
    // Electron app caches.
    {"Library/Application Support/Slack/Local State", 4 * KB, 2, nullptr},
    {"Library/Application Support/Slack/Cache/Cache_Data/f_000010", 2 * MB, 2, nullptr},
    {"Library/Application Support/Slack/Service Worker/CacheStorage/c1", 1 * MB, 2, nullptr},
    {"Library/Application Support/Code/Cache/Cache_Data/f_000020", 1500 * KB, 8, nullptr},
    // Sandboxed apps keep their caches in their containers.
    {"Library/Containers/com.apple.news/Data/Library/Caches/News/feed.db", 1800 * KB, 6, nullptr},
    {"Library/Containers/com.microsoft.Word/Data/Library/Caches/Fonts/cache.bin", 1200 * KB, 25, nullptr},
    // Unfinished downloads.
    {"Downloads/Blender-4.1.dmg.crdownload", 6 * MB, 14, nullptr},
    {"Downloads/dataset.zip.part", 2 * MB, 9, nullptr},
    {"Downloads/Invoice 2024-02.pdf", 150 * KB, 20, nullptr},
    // A JavaScript project nobody touched for months.
    {"Projects/weather-app/package.json", 1 * KB, 200, nullptr},
    {"Projects/weather-app/package-lock.json", 90 * KB, 200, nullptr},
    {"Projects/weather-app/src/index.js", 4 * KB, 200, nullptr},
    {"Projects/weather-app/node_modules/react/index.js", 1 * MB, 200, nullptr},
    {"Projects/weather-app/node_modules/lodash/lodash.js", 1500 * KB, 200, nullptr},
    {"Projects/weather-app/node_modules/.bin/vite", 2 * KB, 200, nullptr},
    {"Projects/weather-app/dist/bundle.js", 800 * KB, 200, nullptr},
    // Large files, last used long ago.
    {"Movies/Holiday 2023.mov", 110 * MB, 300, nullptr},
    {"Downloads/ubuntu-22.04-desktop-amd64.iso", 105 * MB, 400, nullptr},
    // Duplicates.
    {"Documents/Tax Return 2023.pdf", 3 * MB, 90, nullptr},
    {"Downloads/Tax Return 2023 (1).pdf", 3 * MB, 60, "Documents/Tax Return 2023.pdf"},
    {"Pictures/Wedding/IMG_1024.HEIC", 6 * MB, 500, nullptr},
    {"Desktop/IMG_1024 copy.HEIC", 6 * MB, 100, "Pictures/Wedding/IMG_1024.HEIC"},
    {"Music/Mixtape.mp3", 9 * MB, 700, nullptr},
    {"Downloads/Mixtape.mp3", 9 * MB, 365, "Music/Mixtape.mp3"},
};

struct DemoApp {
    const char* name;
    const char* bundleIdentifier;
    const char* version;
};

constexpr DemoApp apps[] = {
    {"Google Chrome", "com.google.Chrome", "122.0.6261.94"}, {"Spotify", "com.spotify.client", "1.2.31"},
    {"Slack", "com.tinyspeck.slackmacgap", "4.36.140"},      {"Visual Studio Code", "com.microsoft.VSCode", "1.87.0"},
    {"Microsoft Word", "com.microsoft.Word", "16.82"},
};

// The same seed for the same contents, so duplicates hash alike; FNV-1a, so
// the contents stay the same from one build to the next.
std::uint64_t seedFor(const DemoFile& file) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char* c = file.sameAs ? file.sameAs : file.path; *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 0x100000001b3ULL;
    return hash;
}

bool alreadyThere(const fs::path& file, std::uint64_t bytes) {
    std::error_code error;
    return fs::is_regular_file(file, error) && fs::file_size(file, error) == bytes && !error;
}

}  // namespace

fs::path homeFolder(const fs::path& base) {
    return base / "Users" / "demo";
}

Summary build(const fs::path& base, Date now) {
    const FixtureTree home(homeFolder(base));
    const auto roots = PlatformRoots::underFolder(base, home.root());
    makeMacStyleFolders(home, roots);

    Summary summary;
    // Each folder of the sample gets the date of its newest file, as if it
    // had been left alone since, so a stale project looks stale.
    std::map<fs::path, int> folderAges;
    for (const auto& file : files) {
        for (fs::path folder = fs::path(file.path).parent_path(); folder.has_parent_path();
             folder = folder.parent_path()) {
            auto [entry, inserted] = folderAges.try_emplace(folder, file.ageDays);
            if (!inserted) entry->second = std::min(entry->second, file.ageDays);
        }
        if (alreadyThere(home.resolve(file.path), file.bytes)) {
            ++summary.filesKept;
        } else {
            home.writePatternedFile(file.path, file.bytes, seedFor(file));
            ++summary.filesWritten;
        }
        summary.bytes += file.bytes;
        const Date when = now - hours(24 * file.ageDays);
        home.setModificationTime(file.path, when);
        home.setAccessTime(file.path, when);
    }
    for (const auto& [folder, ageDays] : folderAges)
        home.setModificationTime(folder.string(), now - hours(24 * ageDays));
    // A film kept only in iCloud: its placeholder takes no space on disk.
    const char* offloaded = "Library/Mobile Documents/com~apple~CloudDocs/Films/Graduation.mov";
    home.writeSparseFile(offloaded, 500 * MB);
    home.markCloudItem(offloaded, {.uploaded = false, .status = "", .systemRemovable = false});
    // The user's own Applications folder: the launched application reads the
    // machine's real roots, and this one lives under the demo home.
    const FixtureTree applications(home.root() / "Applications");
    for (const auto& app : apps) applications.writeAppBundle("", app.name, app.bundleIdentifier, app.version);
    return summary;
}

}  // namespace vantorel::fixtures::DemoHome

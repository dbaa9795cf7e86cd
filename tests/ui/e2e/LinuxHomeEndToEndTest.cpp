#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "Utilities/Formatting.h"
#include "support/FixtureTree.h"
#include "support/SocketFolder.h"

namespace vantorel::e2e {
namespace {

// Writes a PNG picture of the given size with Python's standard library
// (the test links no image code of its own).
void writeLinuxFixturePicture(const fs::path& file, int width, int height) {
    fs::create_directories(file.parent_path());
    const auto script = QStringLiteral(
        "import struct, sys, zlib\n"
        "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
        "raw = b''.join(b'\\x00' + b''.join(bytes(((x * 3 + y) % 256, (x + y * 5) % 256, (x * y) % 256))"
        " for x in range(w)) for y in range(h))\n"
        "def chunk(kind, data):\n"
        "    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))\n"
        "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, "
        "0, 0, 0))"
        " + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))\n");
    const auto made = run(QStringLiteral("python3"),
                          {QStringLiteral("-c"), script, QString::fromStdString(file.string()), QString::number(width),
                           QString::number(height)},
                          QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
}

class LinuxHomeEndToEnd : public EndToEnd {
protected:
    // The programs that write this home's caches are installed by the
    // bootstrap; one missing is a broken machine, never a reason to skip.
    static QString requiredTool(const QString& name, const char* package) {
        const auto found = QStandardPaths::findExecutable(name);
        EXPECT_FALSE(found.isEmpty()) << name.toStdString() << " is missing: install the Debian package " << package
                                      << " (scripts/bootstrap)";
        return found;
    }

    // A page with everything Chromium caches or stores: a 200 KB script, an
    // image, a WebGL canvas, a cookie and local storage.
    static void writeLinuxTestSite(const fs::path& site) {
        fs::create_directories(site);
        std::ofstream script(site / "big.js");
        for (int i = 0; script.tellp() < 200'000; ++i)
            script << "function f" << i << "(x) { return x * " << i << " + " << (i % 7) << "; }\n";
        script << "window.loaded = true;\n";
        script.close();
        writeLinuxFixturePicture(site / "pic.png", 320, 200);
        std::ofstream(site / "index.html")
            << "<!doctype html><html><head><script src=\"big.js\"></script></head><body>"
               "<img src=\"pic.png\"><canvas id=\"c\" width=\"64\" height=\"64\"></canvas><script>"
               "document.cookie = 'visited=yes; max-age=86400';"
               "localStorage.setItem('seen', 'yes');"
               "const gl = document.getElementById('c').getContext('webgl');"
               "if (gl) { gl.clearColor(1, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); }"
               "</script></body></html>\n";
    }

    // Serves `site` on 127.0.0.1 with Python's HTTP server; the port it chose.
    static int serveLinuxTestSite(QProcess& server, const fs::path& site) {
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral("python3"),
                     {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                      QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                      QString::fromStdString(site.string())});
        if (!server.waitForStarted()) return 0;
        static const QRegularExpression portText(QStringLiteral("port (\\d+)"));
        QString said;
        for (int wait = 0; wait < 100; ++wait) {
            server.waitForReadyRead(100);
            said += QString::fromLocal8Bit(server.readAll());
            if (const auto match = portText.match(said); match.hasMatch()) return match.captured(1).toInt();
        }
        return 0;
    }

    // Chromium with its profile in the config home, twice, so the second
    // visit fills the script cache as well.
    static void runChromium(const QString& chromium, const QProcessEnvironment& environment, const fs::path& home,
                            int port) {
        const QStringList arguments{
            QStringLiteral("--headless=new"),
            QStringLiteral("--no-sandbox"),
            QStringLiteral("--disable-gpu"),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"),
            QStringLiteral("--user-data-dir=") + QString::fromStdString((home / ".config/chromium").string()),
            QStringLiteral("--virtual-time-budget=3000"),
            QStringLiteral("--dump-dom"),
            QStringLiteral("http://127.0.0.1:%1/index.html").arg(port),
        };
        // The browser makes its single-instance socket in TMPDIR, which the
        // test command points into the build tree: its path can be too long
        // for a socket's address.
        const fixtures::SocketFolder sockets;
        auto browserEnvironment = environment;
        browserEnvironment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(sockets.path().string()));
        for (int visit = 0; visit < 2; ++visit) {
            const auto done = run(chromium, arguments, browserEnvironment);
            EXPECT_EQ(done.exitCode, 0) << done.output.toStdString();
        }
    }

    // pip builds a wheel from a local source archive and keeps it in its cache.
    static void runPip(const QProcessEnvironment& environment, const fs::path& work) {
        const auto source = work / "demo_fixture-1.0";
        fs::create_directories(source);
        std::ofstream(source / "setup.py")
            << "from setuptools import setup\nsetup(name='demo_fixture', version='1.0', py_modules=['demo_fixture'])\n";
        std::ofstream(source / "demo_fixture.py") << "VALUE = 1\n";
        std::ofstream(source / "PKG-INFO") << "Metadata-Version: 2.1\nName: demo_fixture\nVersion: 1.0\n";
        const auto archive = work / "demo_fixture-1.0.tar.gz";
        const auto packed = run(QStringLiteral("tar"),
                                {QStringLiteral("czf"), QString::fromStdString(archive.string()), QStringLiteral("-C"),
                                 QString::fromStdString(work.string()), QStringLiteral("demo_fixture-1.0")},
                                environment);
        ASSERT_EQ(packed.exitCode, 0) << packed.output.toStdString();
        auto pipEnvironment = environment;
        for (const auto& key : pipEnvironment.keys())
            if (key.startsWith(QLatin1String("PIP_"))) pipEnvironment.remove(key);
        const auto installed =
            run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("install"), QStringLiteral("--no-index"),
                 QStringLiteral("--no-build-isolation"), QStringLiteral("--target"),
                 QString::fromStdString((work / "target").string()), QString::fromStdString(archive.string())},
                pipEnvironment);
        ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    }

    // The file manager's thumbnails of one picture, named as the
    // freedesktop thumbnail standard names them.
    static void makeThumbnails(const QString& thumbnailer, const QProcessEnvironment& environment,
                               const fs::path& home) {
        const auto picture = home / "Pictures/holiday.png";
        writeLinuxFixturePicture(picture, 800, 600);
        ASSERT_TRUE(fs::exists(picture));
        const auto uri = QUrl::fromLocalFile(QString::fromStdString(picture.string())).toEncoded();
        const auto name = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
        for (const auto& [folder, size] : {std::pair("normal", 128), std::pair("large", 256)}) {
            const auto target = home / ".cache/thumbnails" / folder;
            fs::create_directories(target);
            const auto made =
                run(thumbnailer,
                    {QStringLiteral("-s"), QString::number(size), QString::fromStdString(picture.string()),
                     QString::fromStdString((target / name.toStdString()).string())},
                    environment);
            ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        }
    }

    // Electron apps' data folders, an IDE's caches and folders the scan
    // passes over, written directly.
    static void writeSmallLinuxFixtures(const fs::path& home) {
        fixtures::FixtureTree tree(home);
        int seed = 20;
        for (const char* app : {"Chatter", "Bitwarden"}) {
            const std::string root = std::string(".config/") + app + "/";
            tree.writeFile(root + "Local State", "{}");
            tree.writeFile(root + "Preferences", "{}");
            tree.writeFile(root + "settings.json", "{\"theme\":\"dark\"}");
            tree.writePatternedFile(root + "Local Storage/leveldb/000003.log", 20'000, ++seed);
            tree.writePatternedFile(root + "Cache/Cache_Data/data_1", 300'000, ++seed);
            tree.writePatternedFile(root + "Cache/Cache_Data/index", 8'000, ++seed);
            tree.writePatternedFile(root + "Code Cache/js/index", 90'000, ++seed);
            tree.writePatternedFile(root + "GPUCache/data_0", 45'000, ++seed);
        }
        tree.writePatternedFile(".cache/JetBrains/IdeaIC2024.3/caches/content.dat", 70'000, ++seed);
        tree.writePatternedFile(".cache/JetBrains/IdeaIC2024.3/LocalHistory/changes.storageData", 30'000, ++seed);
        tree.writePatternedFile(".cache/mysterytool/blob.bin", 50'000, ++seed);
        tree.writePatternedFile(".cache/spotify/Storage/track.file", 60'000, ++seed);
        tree.writeFile(".local/share/keyrings/login.keyring", "secret");
        tree.writeFile(".ssh/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    }

    // Allocated bytes of a folder, as `du -sk` counts them.
    static int64_t allocatedBytes(const fs::path& folder) {
        const auto measured =
            run(QStringLiteral("du"), {QStringLiteral("-sk"), QString::fromStdString(folder.string())},
                QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(measured.exitCode, 0) << measured.output.toStdString();
        return measured.output.section('\t', 0, 0).trimmed().toLongLong() * 1024;
    }

    // The caches of a Chromium data folder by the app-folder rules: direct
    // caches of every data folder (one holding "Local State" or "Network
    // Persistent State") at its root or one or two levels down, "Cache"
    // only with an HTTP cache inside, and the finished crash reports.
    static std::vector<fs::path> chromiumConfigHalf(const fs::path& data) {
        const auto isDataFolder = [](const fs::path& folder) {
            return fs::exists(folder / "Local State") || fs::exists(folder / "Network Persistent State");
        };
        const auto subfolders = [](const fs::path& folder) {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(folder))
                if (!entry.path().filename().string().starts_with(".") && fs::is_directory(entry.symlink_status()))
                    found.push_back(entry.path());
            return found;
        };
        std::vector<fs::path> dataFolders;
        if (isDataFolder(data)) dataFolders.push_back(data);
        for (const auto& one : subfolders(data)) {
            if (isDataFolder(one)) dataFolders.push_back(one);
            for (const auto& two : subfolders(one))
                if (isDataFolder(two)) dataFolders.push_back(two);
        }
        std::vector<fs::path> found;
        for (const auto& folder : dataFolders)
            for (const char* name :
                 {"Cache", "Code Cache", "GPUCache", "ShaderCache", "GrShaderCache", "DawnCache", "DawnWebGPUCache",
                  "DawnGraphiteCache", "GraphiteDawnCache", "CachedData", "component_crx_cache"}) {
                const auto cache = folder / name;
                if (!fs::is_directory(fs::symlink_status(cache))) continue;
                if (std::string_view(name) == "Cache" && !fs::exists(cache / "Cache_Data") &&
                    !(fs::exists(cache / "index") && fs::exists(cache / "data_0")))
                    continue;
                found.push_back(cache);
            }
        if (fs::is_directory(data / "Crash Reports/completed")) found.push_back(data / "Crash Reports/completed");
        return found;
    }

    // Builds the whole home with the real programs; false once a step failed.
    bool buildLinuxHome(const fs::path& runFolder, const fs::path& home, const QProcessEnvironment& runEnvironment) {
        // The fixture's programs run in the application's home but see the
        // machine's shared data (the MIME database the thumbnailer sniffs with).
        auto environment = runEnvironment;
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        const auto chromium = requiredTool(QStringLiteral("chromium"), "chromium");
        const auto thumbnailer = requiredTool(QStringLiteral("gdk-pixbuf-thumbnailer"), "libgdk-pixbuf2.0-bin");
        const auto pipCheck =
            run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-m"), QStringLiteral("pip"), QStringLiteral("--version")}, environment);
        EXPECT_EQ(pipCheck.exitCode, 0) << "pip is missing: install the Debian package python3-pip (scripts/bootstrap)";
        if (chromium.isEmpty() || thumbnailer.isEmpty() || pipCheck.exitCode != 0) return false;

        writeLinuxTestSite(runFolder / "site");
        QProcess server;
        const int port = serveLinuxTestSite(server, runFolder / "site");
        EXPECT_NE(port, 0) << "the page server did not start";
        if (port == 0) return false;
        runChromium(chromium, environment, home, port);
        server.kill();
        server.waitForFinished();
        runPip(environment, runFolder / "pip");
        makeThumbnails(thumbnailer, environment, home);
        writeSmallLinuxFixtures(home);
        return !::testing::Test::HasFailure();
    }

    QStringList rowNames(AppDriver& app) {
        QStringList rows;
        for (const auto& name : app.shownNames(QStringLiteral("resultRow.")))
            if (!name.endsWith(QLatin1String(".check"))) rows << name;
        return rows;
    }

    // Title to size text of the App Caches rows on screen.
    std::map<std::string, std::string> shownRows(AppDriver& app) {
        std::map<std::string, std::string> shown;
        for (const auto& row : rowNames(app))
            if (const auto found = app.find(row))
                shown[found->value("primaryLabel").toString().toStdString()] =
                    found->value("formattedSize").toString().toStdString();
        return shown;
    }
};

TEST_F(LinuxHomeEndToEnd, AppCachesFindsWhatLinuxProgramsWroteAndMovesTheSafeRowsToTheTrash) {
    const auto runFolder = freshRunFolder("linux-home");
    const auto home = runFolder / "home";
    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(buildLinuxHome(runFolder, home, environment));

    const fs::path chromiumCacheHalf = home / ".cache/chromium";
    ASSERT_TRUE(fs::exists(chromiumCacheHalf / "Default/Cache")) << "Chromium wrote no HTTP cache";
    ASSERT_TRUE(fs::exists(home / ".cache/pip/wheels")) << "pip kept no wheel";
    std::map<std::string, std::vector<fs::path>> locations{
        {"Chromium Cache", {chromiumCacheHalf}},
        {"pip", {home / ".cache/pip"}},
        {"Thumbnail Cache", {home / ".cache/thumbnails"}},
        {"Chatter Cache", {}},
        {"Bitwarden Cache", {}},
    };
    for (auto& folder : chromiumConfigHalf(home / ".config/chromium")) locations["Chromium Cache"].push_back(folder);
    for (const char* app : {"Chatter", "Bitwarden"})
        for (const char* cache : {"Cache", "Code Cache", "GPUCache"})
            locations[std::string(app) + " Cache"].push_back(home / ".config" / app / cache);
    // A folder that holds nothing (a program made it and wrote nothing yet)
    // is no finding.
    for (auto& [title, folders] : locations)
        std::erase_if(folders, [](const fs::path& folder) { return fs::is_directory(folder) && fs::is_empty(folder); });
    std::map<std::string, std::string> expectedRows;
    for (const auto& [title, folders] : locations) {
        int64_t bytes = 0;
        for (const auto& folder : folders) bytes += allocatedBytes(folder);
        expectedRows[title] = formatBytes(bytes);
    }
    const auto before = contentsOf(home);

    // The rows in each appearance: the window takes the stored mode at launch.
    const auto settings = home / ".config/local.vantorel.app/defaults.json";
    for (const char* mode : {"dark", "light"}) {
        auto stored = nlohmann::json::parse(readText(settings), nullptr, false);
        ASSERT_TRUE(stored.is_object()) << readText(settings);
        stored["appearance.mode"] = mode;
        std::ofstream(settings) << stored.dump();
        app.stop();
        ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
        ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";
        ASSERT_TRUE(
            AppDriver::waitFor([&] { return app.text(QStringLiteral("navAccessory.appCaches")).contains(aSize); },
                               std::chrono::seconds(90)));
        ASSERT_TRUE(app.click(QStringLiteral("nav.appCaches")));
        ASSERT_TRUE(
            AppDriver::waitFor([&] { return app.isShown(QStringLiteral("appCachesView")); }, std::chrono::seconds(10)));
        ASSERT_TRUE(app.click(QStringLiteral("safetyChip.all")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return shownRows(app) == expectedRows; }, std::chrono::seconds(30)))
            << "shown: " <<
            [&] {
                std::string text;
                for (const auto& [title, size] : shownRows(app)) text += title + " = " + size + "; ";
                return text;
            }()
            << " expected sizes: " << [&] {
                   std::string text;
                   for (const auto& [title, size] : expectedRows) text += title + " = " + size + "; ";
                   return text;
               }();
        QTest::qWait(1000);  // the arriving rows settle in their places
        ASSERT_TRUE(app.screenshot(QString::fromLatin1("00-app-caches-linux-%1.png").arg(QLatin1String(mode))));
    }

    ASSERT_TRUE(app.click(QStringLiteral("selectAllSafe")));
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-select-all-safe.png")));
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("deletionConfirmationSheet")); }));
    // The sheet counts the folders it moves: every location of the four safe rows.
    std::size_t safeLocations = 0;
    for (const auto& title : {"Chromium Cache", "pip", "Thumbnail Cache", "Chatter Cache"})
        safeLocations += locations.at(title).size();
    EXPECT_EQ(app.text(QStringLiteral("deletionConfirmationSheet.confirm")).toStdString(),
              "Move " + std::to_string(safeLocations) + " to Trash");
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-confirmation-sheet.png")));
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-overlay-result.png")));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return rowNames(app).size() == 1; })) << rowNames(app).join(',').toStdString();
    EXPECT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-after-cleanup.png")));
    app.stop();

    // The Trash holds exactly the four safe rows' folders, with valid records.
    std::set<std::string> moved;
    for (const auto& title : {"Chromium Cache", "pip", "Thumbnail Cache", "Chatter Cache"})
        for (const auto& folder : locations.at(title)) moved.insert(folder.string());
    const auto trash = home / ".local/share/Trash";
    std::set<std::string> recorded;
    for (const auto& info : fs::directory_iterator(trash / "info")) {
        ASSERT_EQ(info.path().extension(), ".trashinfo");
        EXPECT_NE(readText(info.path()).find("DeletionDate="), std::string::npos) << info.path();
        EXPECT_TRUE(fs::exists(trash / "files" / info.path().stem())) << info.path();
        recorded.insert(trashInfoPath(info.path()));
    }
    EXPECT_EQ(recorded, moved);
    const auto listed = run(QStringLiteral("trash-list"), {}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::set<std::string> listedPaths;
    for (const auto& line : listed.output.split('\n', Qt::SkipEmptyParts))
        listedPaths.insert(line.section(' ', 2).toStdString());
    EXPECT_EQ(listedPaths, moved);

    // Every other file of the home is as it was (the application's own
    // settings and records aside).
    for (const auto& [relative, bytes] : before) {
        const auto path = home / relative;
        if (relative.starts_with(".config/local.vantorel.app/") ||
            relative.starts_with(".local/share/local.vantorel.app/"))
            continue;
        const bool wasMoved =
            std::any_of(moved.begin(), moved.end(), [&](const std::string& folder) { return isWithin(path, folder); });
        if (wasMoved) {
            EXPECT_FALSE(fs::exists(path)) << relative;
            continue;
        }
        ASSERT_TRUE(fs::exists(path)) << relative;
        EXPECT_EQ(readText(path) == bytes, true) << relative;
    }
}

TEST_F(LinuxHomeEndToEnd, BrowserCachesListsChromiumFromItsDesktopEntryAndLeavesItsProfile) {
    const auto runFolder = freshRunFolder("linux-browser");
    const auto home = runFolder / "home";
    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(buildLinuxHome(runFolder, home, environment));
    // The desktop entry the chromium package installs, in the run's own data folder.
    const fs::path installedEntry = "/usr/share/applications/chromium.desktop";
    ASSERT_TRUE(fs::exists(installedEntry)) << "install the Debian package chromium (scripts/bootstrap)";
    fs::create_directories(runFolder / "share/applications");
    fs::copy_file(installedEntry, runFolder / "share/applications/chromium.desktop",
                  fs::copy_options::overwrite_existing);

    std::vector<fs::path> caches;
    for (const char* profileCache : {"Default/Cache", "Default/Code Cache"})
        if (fs::exists(home / ".cache/chromium" / profileCache))
            caches.push_back(home / ".cache/chromium" / profileCache);
    // Every cache App Caches names in the data folder and in each of its
    // profiles (every visible subfolder), "Cache" only with an HTTP cache
    // inside: after the clean App Caches lists none of them.
    const fs::path data = home / ".config/chromium";
    const std::vector<std::string_view> profileNames{
        "Cache",     "Code Cache",      "GPUCache",          "ShaderCache",
        "DawnCache", "DawnWebGPUCache", "DawnGraphiteCache", "GraphiteDawnCache"};
    auto dataNames = profileNames;
    for (const std::string_view name : {"GrShaderCache", "CachedData", "component_crx_cache"})
        dataNames.push_back(name);
    std::vector<std::pair<fs::path, const std::vector<std::string_view>*>> levels{{data, &dataNames}};
    for (const auto& entry : fs::directory_iterator(data))
        if (!entry.path().filename().string().starts_with(".") && fs::is_directory(entry.symlink_status()))
            levels.emplace_back(entry.path(), &profileNames);
    for (const auto& [level, names] : levels)
        for (const auto name : *names) {
            const auto cache = level / name;
            if (!fs::is_directory(fs::symlink_status(cache))) continue;
            if (name == "Cache" && !fs::exists(cache / "Cache_Data")) continue;
            caches.push_back(cache);
        }
    ASSERT_FALSE(caches.empty());
    std::map<std::string, std::string> profileBefore;
    for (const auto& [relative, bytes] : contentsOf(home / ".config/chromium")) {
        const auto path = home / ".config/chromium" / relative;
        if (std::none_of(caches.begin(), caches.end(), [&](const fs::path& cache) { return isWithin(path, cache); }))
            profileBefore[relative] = bytes;
    }

    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";
    ASSERT_TRUE(app.click(QStringLiteral("nav.browserCaches")));
    const QString row = QStringLiteral("browserRow.chromium");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(row); }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-browser-caches-linux.png")));
    ASSERT_TRUE(app.click(row + QStringLiteral(".check")));
    ASSERT_TRUE(app.click(QStringLiteral("browserCaches.cleanSelected")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("browserCaches.confirm")); }));
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-confirm.png")));
    ASSERT_TRUE(app.click(QStringLiteral("browserCaches.confirm")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("receiptSheet")); }, std::chrono::seconds(60)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-receipt.png")));
    ASSERT_TRUE(app.click(QStringLiteral("receiptSheet.done")));
    app.stop();

    std::set<std::string> recorded;
    for (const auto& info : fs::directory_iterator(home / ".local/share/Trash/info"))
        recorded.insert(trashInfoPath(info.path()));
    std::set<std::string> expected;
    for (const auto& cache : caches) {
        EXPECT_FALSE(fs::exists(cache)) << cache;
        expected.insert(cache.string());
    }
    EXPECT_EQ(recorded, expected);
    for (const auto& [relative, bytes] : profileBefore) {
        const auto path = home / ".config/chromium" / relative;
        ASSERT_TRUE(fs::exists(path)) << relative;
        EXPECT_TRUE(readText(path) == bytes) << relative;
    }
}

}  // namespace
}  // namespace vantorel::e2e

#include <gtest/gtest.h>

#include <cstdio>

#include <QDBusMessage>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "EndToEndSupport.h"
#include "Utilities/Formatting.h"
#include "support/PrivateSessionBus.h"

namespace vantorel::e2e {
namespace {

// A volume of its own for the home: the disk figures are this volume's, so
// the fixture's folders are the map's groups rather than slivers of the
// machine's disk. Mounted inside a mount namespace of this process where it
// can make one, so nothing outlives the test.
class EverythingElseVolume {
public:
    explicit EverythingElseVolume(fs::path mountPoint) : path_(std::move(mountPoint)) {
        fs::create_directories(path_);
        if (::unshare(CLONE_NEWNS) == 0) ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64m,mode=0755") != 0) {
            refusal_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~EverythingElseVolume() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    EverythingElseVolume(const EverythingElseVolume&) = delete;
    EverythingElseVolume& operator=(const EverythingElseVolume&) = delete;

    bool isMounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string refusal_;
};

// One file as the disk holds it.
struct EverythingElseFileState {
    std::string bytes;
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const EverythingElseFileState& other) const {
        return bytes == other.bytes && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::map<std::string, EverythingElseFileState> everythingElseFilesOf(const fs::path& root) {
    std::map<std::string, EverythingElseFileState> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        files[fs::relative(entry.path(), root).string()] = {readText(entry.path()), status.st_ino, status.st_mtim};
    }
    return files;
}

void everythingElseWriteRandom(const fs::path& path, size_t bytes, unsigned seed) {
    fs::create_directories(path.parent_path());
    std::mt19937 random(seed);
    std::string data(bytes, '\0');
    for (auto& byte : data) byte = static_cast<char>(random() & 0xff);
    std::ofstream(path, std::ios::binary) << data;
}

// What `du -sk` counts for the folder, in bytes.
int64_t everythingElseDu(const fs::path& folder) {
    const auto counted = run(QStringLiteral("du"), {QStringLiteral("-sk"), QString::fromStdString(folder.string())},
                             QProcessEnvironment::systemEnvironment());
    return counted.output.section('\t', 0, 0).trimmed().toLongLong() * 1024;
}

QString everythingElseSize(int64_t bytes) {
    return QString::fromStdString(formatStorageBytes(bytes));
}

class EverythingElseEndToEnd : public EndToEnd {};

TEST_F(EverythingElseEndToEnd, TheOverviewRowMeasuresTheRestOfTheDiskAndItsTilesExplainItWithoutChangingIt) {
    const auto runFolder = freshRunFolder("everything-else");
    EverythingElseVolume volume(runFolder / "volume");
    if (!volume.isMounted()) GTEST_SKIP() << "this machine refuses a tmpfs mount: " << volume.refusal();

    // The users folder holds this user and a guest; a file beside it, which
    // nothing measures, is what the map leaves as System Data.
    const fs::path users = volume.path() / "Users";
    const fs::path home = users / "me";
    const fs::path documents = home / "Documents";
    everythingElseWriteRandom(volume.path() / "system-data.bin", 16'000'000, 1);
    everythingElseWriteRandom(users / "guest/notes.bin", 2'000'000, 2);
    everythingElseWriteRandom(documents / "Taxes/2025.pdf", 6'000'000, 3);
    everythingElseWriteRandom(documents / "Holiday Photos/beach.jpg", 4'000'000, 4);
    everythingElseWriteRandom(documents / "Drafts/letter.txt", 1'500'000, 5);
    everythingElseWriteRandom(home / "Library/Application Support/Notes/notes.db", 2'500'000, 6);
    everythingElseWriteRandom(home / "Code/app/main.o", 3'000'000, 7);
    std::ofstream(home / ".local/share/Trash/info/old.iso.trashinfo")
        << "[Trash Info]\nPath=" << (home / "Downloads/old.iso").string() << "\nDeletionDate=2026-01-02T03:04:05\n";
    const std::map<std::string, int64_t> folderBytes{
        {"Taxes", everythingElseDu(documents / "Taxes")},
        {"Holiday Photos", everythingElseDu(documents / "Holiday Photos")},
        {"Drafts", everythingElseDu(documents / "Drafts")},
        {"Notes", everythingElseDu(home / "Library/Application Support/Notes")},
        {"guest", everythingElseDu(users / "guest")}};
    for (const auto& [name, bytes] : folderBytes) ASSERT_GT(bytes, 0) << name;
    const auto filesBefore = everythingElseFilesOf(volume.path());
    const auto trashBefore = contentsOf(home / ".local/share/Trash");

    // A file manager on a bus of the test's own records what is revealed.
    fixtures::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
    QStringList revealed;
    fixtures::FakeDesktopService fileManager(
        bus, QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        [&](const QDBusMessage& call) {
            if (call.member() == QLatin1String("ShowItems") && !call.arguments().isEmpty())
                revealed << call.arguments().front().toStringList();
            return std::optional<QVariantList>(QVariantList{});
        });
    ASSERT_TRUE(fileManager.isRegistered());

    AppDriver::makeReturningUser(home);
    const auto filesAfterSetUp = everythingElseFilesOf(volume.path());
    AppDriver app(runFolder);
    auto environment = app.environment(home);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. The overview's row opens the page under the glass; Stop takes the
    // request back and leaves the start prompt; Measure runs it to "Done",
    // then the glass lifts.
    const QString row = QStringLiteral("overview.everythingElseRow");
    // The row lies below the fold of the overview; the wheel brings it up.
    const auto bringRowIntoView = [&] {
        const auto inView = [&] {
            const auto item = app.find(row);
            const auto page = app.find(QStringLiteral("overview.scroll"));
            return item && page && item->value("visible").toBool() &&
                   item->value("y").toDouble() + item->value("height").toDouble() <=
                       page->value("y").toDouble() + page->value("height").toDouble();
        };
        for (int turn = 0; turn < 30 && !inView(); ++turn) {
            app.scroll(QStringLiteral("overview.scroll"), 3);
            QTest::qWait(150);
        }
        return inView();
    };
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(row); }));
    ASSERT_TRUE(bringRowIntoView());
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-overview.png")));
    ASSERT_TRUE(app.click(row));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("everythingElseView")); }));
    EXPECT_FALSE(app.isShown(QStringLiteral("header.primaryButton"))) << "the overview's actions stay off this page";
    const QString measureButton = QStringLiteral("everythingElse.measureAgain");
    const QString glass = QStringLiteral("everythingElse.glass");
    // The first measurement may be over before a loaded machine lets the
    // test look; Stop is then tried on the one "Measure again" starts.
    ASSERT_TRUE(AppDriver::waitFor([&] {
        const auto label = app.text(measureButton);
        return (label == "Stop" && app.isShown(glass)) || label == "Measure again";
    })) << app.text(measureButton).toStdString();
    bool stopped = false;
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        if (app.text(measureButton) != "Stop") {
            ASSERT_TRUE(app.click(measureButton));  // "Measure again"
            if (!AppDriver::waitFor([&] { return app.text(measureButton) == "Stop"; }, std::chrono::seconds(5)))
                continue;
        }
        ASSERT_TRUE(app.screenshot(QStringLiteral("01-under-glass.png")));
        ASSERT_TRUE(app.click(measureButton));
        // Either way the run ends with "Measure again": at the start prompt
        // when Stop landed, at the map once the glass lifts when the walk
        // was over first.
        const QString startPrompt = QStringLiteral("everythingElse.startPrompt");
        ASSERT_TRUE(AppDriver::waitFor([&] {
            return app.text(measureButton) == "Measure again" && (app.isShown(startPrompt) || !app.isShown(glass));
        }));
        stopped = app.isShown(startPrompt);
    }
    if (!stopped) {
        // Every walk ended before its Stop was read: the stop itself is the
        // page model's test; the road goes on from a finished measurement.
        std::fprintf(stderr, "every measurement ended before Stop could be pressed\n");
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(measureButton) == "Measure again"; }));
    } else {
        EXPECT_EQ(app.text(measureButton), "Measure again");
        EXPECT_EQ(app.text(QStringLiteral("everythingElse.figure.yourFiles.value")), "—");
        ASSERT_TRUE(app.screenshot(QStringLiteral("02-start-prompt.png")));
    }

    if (stopped) {
        ASSERT_TRUE(app.click(QStringLiteral("everythingElse.measure")));
    }
    // On a fixture this small the walk is over within a few turns, so the
    // count of groups is the page's own test's to watch; here the run must
    // end, the glass saying "Done" for the moment it stays.
    bool sawDone = false;
    ASSERT_TRUE(AppDriver::waitFor(
        [&] {
            sawDone =
                sawDone || (app.isShown(glass) && app.text(QStringLiteral("everythingElse.glassTitle")) == "Done");
            return sawDone || (app.text(measureButton) == "Measure again" &&
                               app.find(QStringLiteral("everythingElse.tile.smaller.documents")).has_value());
        },
        std::chrono::seconds(120)))
        << "the measurement never ended; the button reads " << app.text(measureButton).toStdString() << "\n"
        << app.output().toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-done.png")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(glass); }, std::chrono::seconds(10)))
        << "the glass lifts once the measurement is done";
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-map.png")));

    // 2. Each folder lies below the floor for a tile of its own: each group
    // is one roll-up, reading the folders' summed size.
    const auto tileText = [&](const char* id) { return app.text(QStringLiteral("everythingElse.tile.") + id); };
    const int64_t documentsBytes =
        folderBytes.at("Taxes") + folderBytes.at("Holiday Photos") + folderBytes.at("Drafts");
    EXPECT_EQ(tileText("smaller.documents"),
              "3 smaller folders, " + everythingElseSize(documentsBytes) + ", Documents");
    EXPECT_EQ(tileText("smaller.appData"),
              "1 smaller folder, " + everythingElseSize(folderBytes.at("Notes")) + ", App Data");
    EXPECT_EQ(tileText("smaller.otherUsers"),
              "1 smaller folder, " + everythingElseSize(folderBytes.at("guest")) + ", Other Users");
    EXPECT_EQ(app.text(QStringLiteral("everythingElse.figure.leftAlone.value")),
              everythingElseSize(folderBytes.at("Notes")));

    // 3. The Documents roll-up lists its folders largest first; revealing
    // Taxes asks the file manager once, for that folder.
    ASSERT_TRUE(app.click(QStringLiteral("everythingElse.tile.smaller.documents")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("everythingElse.detail")); }));
    EXPECT_EQ(app.text(QStringLiteral("everythingElse.detail.title")), "3 smaller folders");
    const char* order[] = {"Taxes", "Holiday Photos", "Drafts"};
    for (int i = 0; i < 3; ++i) {
        const auto prefix = QStringLiteral("everythingElse.detail.smaller.%1.").arg(i);
        EXPECT_EQ(app.text(prefix + "name"), order[i]);
        EXPECT_EQ(app.text(prefix + "size"), everythingElseSize(folderBytes.at(order[i])));
    }
    EXPECT_FALSE(app.isShown(QStringLiteral("everythingElse.detail.more")));
    ASSERT_TRUE(app.screenshot(QStringLiteral("05-rollup-panel.png")));
    ASSERT_TRUE(app.click(QStringLiteral("everythingElse.detail.smaller.0.reveal")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !revealed.isEmpty(); }, std::chrono::seconds(10)));
    QTest::qWait(300);
    EXPECT_EQ(revealed,
              QStringList{QUrl::fromLocalFile(QString::fromStdString((documents / "Taxes").string())).toString()});

    // 4. Escape closes the panel; the overview's row tells what the space
    // holds again, and the page comes back as it was, with nothing queued.
    ASSERT_TRUE(app.key(QStringLiteral("Escape")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("everythingElse.detail")); }));
    ASSERT_TRUE(app.click(QStringLiteral("everythingElse.back")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(row); }));
    ASSERT_TRUE(bringRowIntoView());
    EXPECT_EQ(app.text(row + ".detail"), "The system, your documents and photos, and files Brisklet doesn't sort");
    ASSERT_TRUE(app.screenshot(QStringLiteral("06-overview-after.png")));
    ASSERT_TRUE(app.click(row));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("everythingElse.tile.smaller.documents")); }));
    EXPECT_FALSE(app.isShown(glass));
    QTest::qWait(500);
    EXPECT_FALSE(app.isShown(glass)) << "a measurement of this launch is not asked for again";
    EXPECT_EQ(app.text(measureButton), "Measure again");
    ASSERT_TRUE(app.screenshot(QStringLiteral("07-page-again.png")));
    app.stop();

    // 5. Nothing of the user's changed: every file as it was, the Trash as
    // it was, and nothing new outside the application's own folders.
    const auto filesAfter = everythingElseFilesOf(volume.path());
    for (const auto& [path, state] : filesAfterSetUp) {
        const auto found = filesAfter.find(path);
        ASSERT_NE(found, filesAfter.end()) << path << " is gone";
        if (filesBefore.contains(path)) {
            EXPECT_TRUE(found->second == state) << path << " changed";
        }
    }
    EXPECT_EQ(contentsOf(home / ".local/share/Trash"), trashBefore);
    for (const auto& [path, state] : filesAfter) {
        if (filesAfterSetUp.contains(path)) continue;
        const fs::path full = volume.path() / path;
        const bool ownFolder = isWithin(full, home / ".local/share") || isWithin(full, home / ".config") ||
                               isWithin(full, home / ".cache");
        EXPECT_TRUE(ownFolder) << path << " appeared outside the application's folders";
        EXPECT_FALSE(isWithin(full, home / ".local/share/Trash")) << path << " appeared in the Trash";
    }
}

}  // namespace
}  // namespace vantorel::e2e

/*
 * Checks how macOS installer data is judged to be left over: which paths count as its entries,
 * when the running system was installed, and whether the data predates that. The fixture puts the
 * fixed locations under a temporary home and takes the current time once, so the dates in the
 * tests are offsets from one instant. Tests write a version file and an install history as
 * property lists, and the installation date drawn from them decides the leftover verdict.
 */
#include <gtest/gtest.h>

#include "Platform/IsoDate.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

std::string versionPlist(const std::string& version) {
    return plist("<dict><key>ProductName</key><string>macOS</string><key>ProductVersion</key><string>" + version +
                 "</string></dict>");
}

struct HistoryEntry {
    std::string name;
    std::string version;
    Date date;
};

// Keeps the entries in the order given. Names and versions go in unescaped, so they must hold no
// XML markup characters.
std::string historyPlist(const std::vector<HistoryEntry>& entries) {
    std::string body = "<array>";
    for (const auto& entry : entries)
        body += "<dict><key>displayName</key><string>" + entry.name + "</string><key>displayVersion</key><string>" +
                entry.version + "</string><key>date</key><date>" + isoDateString(entry.date) + "</date></dict>";
    return plist(body + "</array>");
}

// Drops the fraction of a second, so dates can be compared exactly after passing through the
// history's text or a file's timestamp.
Date wholeSeconds(Date date) {
    return std::chrono::floor<std::chrono::seconds>(date);
}

class InstallLeftovers : public ::testing::Test {
protected:
    // Declared first because members are built in order and the paths below lie under this home's
    // base.
    fixtures::TempHome home;
    Date now = wholeSeconds(std::chrono::system_clock::now());
    fs::path root = MacOSInstallLeftovers::root();
    fs::path versionFile = MacOSInstallLeftovers::systemVersionFile();
    fs::path historyFile = MacOSInstallLeftovers::installHistoryFile();

    void writeVersion(Date modified, const std::string& contents = versionPlist("14.4")) {
        home.writeFile(versionFile.string(), contents);
        // Comes after the write, which would otherwise leave the file dated at the present.
        home.setModificationTime(versionFile.string(), modified);
    }
};

}  // namespace

TEST_F(InstallLeftovers, FixedLocationsComeFromTheMachineRoots) {
    EXPECT_EQ(root, home.base() / "System/Volumes/Data/macOS Install Data");
    EXPECT_EQ(versionFile, home.base() / "System/Library/CoreServices/SystemVersion.plist");
    EXPECT_EQ(historyFile, home.base() / "Library/Receipts/InstallHistory.plist");
}

TEST_F(InstallLeftovers, OnlyVisibleDirectEntriesAreOffered) {
    const fs::path r = "/System/Volumes/Data/macOS Install Data";
    struct Case {
        std::string path;
        bool expected;
    };
    // An entry is one visible name directly below the root. The last path shares the root's text
    // as a prefix but lies in a sibling folder, so comparing prefixes without the separator would
    // accept it.
    const Case cases[] = {
        {r.string() + "/Stage", true},        {r.string() + "/.hidden", false}, {r.string() + "/Locked Files", false},
        {r.string() + "/Stage/inner", false}, {r.string() + "/", false},        {r.string(), false},
        {r.string() + "X/Stage", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MacOSInstallLeftovers::isEntryPath(c.path, r), c.expected) << c.path;

    home.writeFile((root / "b").string());
    home.makeFolder((root / "a").string());
    home.writeFile((root / ".DS_Store").string());
    home.makeFolder((root / "Locked Files").string());
    // b was created before a, so this expects order by name, with files and folders alike.
    EXPECT_EQ(MacOSInstallLeftovers::entries(root), (std::vector<fs::path>{root / "a", root / "b"}));
    EXPECT_TRUE(MacOSInstallLeftovers::entries(root / "missing").empty());
}

TEST_F(InstallLeftovers, InstallDateFromHistoryOnlyWhenLaterThanTheVersionFileAndNotFuture) {
    const Date fileDate = now - 48h;
    writeVersion(fileDate);
    struct Case {
        const char* label;
        std::vector<HistoryEntry> history;
        Date expected;
    };
    // The version file is 48 hours old and names 14.4. Of the matching entries 2 and 3 hours old,
    // the later one wins; one 72 hours old or 2 hours ahead gives way to the file's date.
    const Case cases[] = {
        {"no entry for the running version", {{"macOS 14.3", "14.3", now - 1h}}, fileDate},
        {"matching entry", {{"macOS 14.4", "14.4", now - 2h}, {"macOS 14.4", "14.4", now - 3h}}, now - 2h},
        {"entry in the future", {{"macOS 14.4", "14.4", now + 2h}}, fileDate},
        {"entry before the version file", {{"macOS 14.4", "14.4", now - 72h}}, fileDate},
        {"not a system install", {{"Xcode", "14.4", now - 2h}}, fileDate},
    };
    for (const auto& c : cases) {
        home.writeFile(historyFile.string(), historyPlist(c.history));
        EXPECT_EQ(MacOSInstallLeftovers::systemInstalledDate(versionFile, historyFile, now), c.expected) << c.label;
    }

    home.writeFile(historyFile.string(), historyPlist({{"macOS 14.4", "14.4", now - 2h}}));
    // The history still holds a usable 14.4 entry, but without a readable version nothing can be
    // matched to it, so the file's date stands.
    writeVersion(fileDate, "not a property list");
    EXPECT_EQ(MacOSInstallLeftovers::systemInstalledDate(versionFile, historyFile, now), fileDate);
    EXPECT_EQ(MacOSInstallLeftovers::systemInstalledDate(versionFile.string() + ".missing", historyFile, now),
              std::nullopt);
}

TEST_F(InstallLeftovers, LeftoverOnlyWhenEverythingPredatesTheInstallation) {
    // Status-change times cannot be set back, so the installation is placed
    // after them instead, through the version file's own date.
    writeVersion(now + 24h);
    // No history is written in this test, so the version file's date is the installation date.
    const auto isLeftover = [&] { return MacOSInstallLeftovers::isLeftover(root, versionFile, historyFile, now); };

    home.makeFolder(root.string());
    EXPECT_FALSE(isLeftover()) << "empty folder";
    home.writeFile((root / ".hidden").string());
    home.makeFolder((root / "Locked Files").string());
    EXPECT_FALSE(isLeftover()) << "only hidden entries and Locked Files";

    home.writeFile((root / "Stage/payload").string());
    EXPECT_TRUE(isLeftover());

    // 25 hours ahead is past the installation at 24. Locked Files does not make the folder a
    // leftover, yet its date can rule that out.
    home.setModificationTime((root / "Locked Files").string(), now + 25h);
    EXPECT_FALSE(isLeftover()) << "an item newer than the installation, even in Locked Files";
    home.setModificationTime((root / "Locked Files").string(), now - 1h);
    EXPECT_TRUE(isLeftover());

    writeVersion(now - 24h);
    EXPECT_FALSE(isLeftover()) << "installed before the folder was written";
    EXPECT_FALSE(MacOSInstallLeftovers::isLeftover(root, versionFile.string() + ".missing", historyFile, now));
}

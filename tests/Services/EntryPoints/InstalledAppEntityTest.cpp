/*
 * Exercises the installed-app list with its cache, sort order, search and lookup, and then the
 * drawing of a bundle's icon. The index tests hand the index two callbacks that record their
 * calls, so caching shows up as call counts. The moment is passed in or comes from a manual clock,
 * so expiry is tested without sleeping. The last test works on a bundle folder written to a
 * temporary home instead.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <fstream>

#include "support/ManualClock.h"
#include "support/TempHome.h"
#include "Services/EntryPoints/State/AppIcons.h"
#include "Services/EntryPoints/State/InstalledAppEntity.h"

namespace vantorel {
namespace {

using App = AppUninstallScanner::DiscoveredApp;
using fixtures::ManualClock;
using namespace std::chrono_literals;

App app(std::string name, std::optional<std::string> bundleID, std::string folder = "/Applications") {
    return {name, std::filesystem::path(folder) / (name + ".app"), std::move(bundleID)};
}

// Both callbacks hold this object's address, so a fixture has to stay where it was built; a copy's
// index would still read and count in the first one.
struct IndexFixture {
    std::vector<App> installed;
    int discoveries = 0;
    std::vector<std::string> rendered;
    std::set<std::string> iconless;

    InstalledAppIndex index{{
        [this] {
            ++discoveries;
            return installed;
        },
        [this](const std::filesystem::path& path, int side) -> std::optional<QByteArray> {
            // Recorded before the check for a missing icon, so failed attempts are counted too.
            rendered.push_back(path.string());
            if (iconless.contains(path.string())) return std::nullopt;
            // The bytes spell out the request, such as 64 /Applications/Notes.app, which lets a
            // test see both the size and the app an icon was made for.
            return QByteArray::number(side) + " " + QByteArray::fromStdString(path.string());
        },
    }};
};

std::vector<std::string> names(const std::vector<InstalledAppEntity>& apps) {
    std::vector<std::string> result;
    for (const auto& entity : apps) result.push_back(entity.name);
    return result;
}

TEST(InstalledAppIndex, ServesOneListForThirtySeconds) {
    IndexFixture f;
    f.installed = {app("Notes", "com.example.notes")};
    ManualClock clock;
    const auto start = clock.now();
    EXPECT_EQ(f.index.apps(start).size(), 1u);
    f.installed.push_back(app("Mail", "com.example.mail"));
    EXPECT_EQ(f.index.apps(start + 29s).size(), 1u);
    EXPECT_EQ(f.index.apps(start - 5s).size(), 1u);  // a clock set back still gets the list
    EXPECT_EQ(f.discoveries, 1);
    // An age of exactly 30 seconds already counts as expired, so this call discovers again and
    // finds Mail.
    EXPECT_EQ(f.index.apps(start + 30s).size(), 2u);
    EXPECT_EQ(f.discoveries, 2);
}

TEST(InstalledAppIndex, SortsNamesAsTheFileManagerDoesAndKeepsEqualNamesInOrder) {
    IndexFixture f;
    f.installed = {app("App 10", "b"),
                   app("App 2", "a"),
                   app("Zed", std::nullopt),
                   app("apple", "c"),
                   app("Same", "first", "/Applications"),
                   app("Same", "second", "/home/u/Applications")};
    const auto apps = f.index.apps(Date{});
    // Digits compare by value, so 2 comes before 10, and case is ignored, so apple comes before
    // Same instead of after Zed. The two Same entries keep their discovery order, which the next
    // check reads off the identifier.
    EXPECT_EQ(names(apps), (std::vector<std::string>{"App 2", "App 10", "apple", "Same", "Same", "Zed"}));
    EXPECT_EQ(apps[3].bundleID, "first");
    EXPECT_EQ(apps[0].id, "/Applications/App 2.app");
    EXPECT_EQ(apps[0].displayRepresentation().subtitle, "a");
    EXPECT_FALSE(apps[5].displayRepresentation().subtitle);
}

TEST(InstalledAppIndex, RendersEachIconOnceAndRetriesAFailedOne) {
    IndexFixture f;
    f.installed = {app("Notes", "n"), app("Mail", "m")};
    f.iconless = {"/Applications/Mail.app"};
    auto apps = f.index.apps(Date{});
    ASSERT_EQ(names(apps), (std::vector<std::string>{"Mail", "Notes"}));
    EXPECT_FALSE(apps[0].iconPNG);
    EXPECT_EQ(apps[1].iconPNG, QByteArray("64 /Applications/Notes.app"));

    f.iconless.clear();
    // Past the list's lifetime, so the list is built again; Notes keeps its icon across that
    // rebuild while Mail gets a second attempt.
    apps = f.index.apps(Date{} + 60s);
    EXPECT_EQ(apps[0].iconPNG, QByteArray("64 /Applications/Mail.app"));
    // Notes was rendered once; Mail once per build until it gave an icon.
    EXPECT_EQ(std::count(f.rendered.begin(), f.rendered.end(), "/Applications/Notes.app"), 1);
    EXPECT_EQ(std::count(f.rendered.begin(), f.rendered.end(), "/Applications/Mail.app"), 2);
}

TEST(InstalledAppIndex, MatchesNameFirstThenIdentifier) {
    std::vector<InstalledAppEntity> apps{{app("Slack", "com.tinyspeck.slackmacgap"), std::nullopt},
                                         {app("Notes", "com.apple.Notes"), std::nullopt},
                                         {app("Tool", std::nullopt), std::nullopt}};
    // Slack is found by the letter o only through the com in its identifier, Notes and Tool
    // through their names. Blank text filters nothing out.
    const struct {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"  SLA\t", {"Slack"}},             // trimmed, any case
        {"tinyspeck", {"Slack"}},           // the identifier when the name does not hold it
        {"o", {"Slack", "Notes", "Tool"}},  // plain substring, in list order
        {"com.", {"Slack", "Notes"}},       // an app without identifier matches by name alone
        {" \t ", {"Slack", "Notes", "Tool"}},
        {"\nnotes", {}},  // a line break is not trimmed
    };
    for (const auto& c : cases) EXPECT_EQ(names(InstalledAppIndex::matching(c.text, apps)), c.found) << c.text;
}

TEST(InstalledAppQuery, ResolvesIdentifiersInListOrderOnce) {
    IndexFixture f;
    f.installed = {app("B", "b"), app("A", "a"), app("C", "c")};
    auto clock = std::make_shared<ManualClock>();
    InstalledAppQuery query(f.index, clock);
    // C is asked for twice and Gone.app is not installed: the answer follows the sorted list, not
    // the request, holds C once and drops the unknown path without an error.
    EXPECT_EQ(names(query.entities(std::vector<std::string>{"/Applications/C.app", "/Applications/A.app",
                                                            "/Applications/C.app", "/Applications/Gone.app"})),
              (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(names(query.entities(std::string_view("b"))), std::vector<std::string>{"B"});
    EXPECT_EQ(query.suggestedEntities().size(), 3u);
    EXPECT_EQ(f.discoveries, 1);
}

TEST(AppIcons, RendersTheBundlesOwnIconAsA64PixelPng) {
    fixtures::TempHome home;
    const auto bundle = home.home() / "Applications/Painter.app";
    std::filesystem::create_directories(bundle / "Contents/Resources");
    std::ofstream(bundle / "Contents/Info.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>CFBundleIdentifier</key><string>com.example.painter</string>"
        << "<key>CFBundleIconFile</key><string>painter.png</string></dict></plist>";
    // The source is wide and the result square, so only the centre pixel is compared; it is
    // covered whether the picture is stretched or padded.
    QImage source(16, 8, QImage::Format_ARGB32);
    source.fill(Qt::red);
    ASSERT_TRUE(source.save(QString::fromStdString((bundle / "Contents/Resources/painter.png").string()), "PNG"));

    const auto png = AppIcons::iconPNG(bundle, 64);
    ASSERT_TRUE(png);
    const QImage decoded = QImage::fromData(*png, "PNG");
    EXPECT_EQ(decoded.size(), QSize(64, 64));
    EXPECT_EQ(QColor(decoded.pixel(32, 32)), QColor(Qt::red));

    // No icon file and no display to draw a theme icon for: nothing.
    EXPECT_FALSE(AppIcons::iconPNG(home.home() / "Applications/Plain.app", 64));
}

}  // namespace
}  // namespace vantorel

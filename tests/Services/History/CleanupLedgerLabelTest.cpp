/*
 * Checks how a cleaned path becomes the short label of its owner, working on path strings without
 * creating files. Tables of cases run through derive and isAppBundle, and a callback takes the
 * place of the lookup for installed apps: one that finds nothing exposes the label taken from the
 * path alone, another records which identifiers it was asked for. A failing row prints its path.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Services/History/CleanupLedgerLabel.h"

namespace vantorel {
namespace {

struct LabelCase {
    const char* path;
    const char* label;
};

std::optional<std::string> knowsNothing(const std::string&) {
    return std::nullopt;
}

TEST(CleanupLedgerLabel, DerivesOwnerFromPathLayout) {
    // In a dotted identifier the last part wins, but endings such as mac and app are passed over:
    // com.example.editor.mac gives editor and com.example.app gives example. If nothing else is
    // left, as in app.mac.osx, the whole name stays. A team or group prefix goes when a
    // reverse-DNS name follows, so ABCDE12345.com.example.shared gives shared while
    // ABCDE12345.notes stays whole.
    const LabelCase cases[] = {
        {"/Applications/Utilities/Disk Tool.app/Contents/Resources/x.icns", "Disk Tool"},
        {"~/Applications/Foo.app", "Foo"},
        {"/Applications/Outer.app/Contents/Helpers/Inner.app", "Outer"},
        {"~/Library/Caches/com.example.Editor", "Editor"},
        {"~/Library/Containers/com.example.editor.mac", "editor"},
        {"~/Library/Caches/com.example.app", "example"},
        {"~/Library/Caches/app.mac.osx", "app.mac.osx"},
        {"~/Library/Group Containers/ABCDE12345.com.example.shared", "shared"},
        {"~/Library/Group Containers/group.com.example.notes", "notes"},
        {"~/Library/Group Containers/group.notes", "group.notes"},
        {"~/Library/Group Containers/ABCDE12345.notes", "ABCDE12345.notes"},
        {"~/Library/Caches/abcde12345.com.x.y", "y"},
        {"~/Library/Caches/com.example.My Editor", "com.example.My Editor"},
        {"~/Library/Caches/a..b.c", "a..b.c"},
        {"~/Library/Application Support/Foo", "Foo"},
        {"/Library/Logs/DiagnosticReports/x.crash", "DiagnosticReports"},
        {"~/Library/Mail/V10/x", "x"},
        {"~/Library/Caches", "Caches"},
        {"~/Library/Caches/Foo.Bar.app", "Bar"},
        {"~/.cache/pip", "pip"},
        {"~/.cache", "cache"},
        {"~/.npm/_cacache/index", "npm"},
        {"~/./x", "x"},
        {"~/Downloads/movie.mov", "movie.mov"},
        {"/Users/other/Library/Caches/com.x.y", "com.x.y"},
        {"~", "~"},
        {"/", "/"},
        {"~/.app", "app"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanupLedgerLabel::derive(c.path, knowsNothing), c.label) << c.path;
    }
}

TEST(CleanupLedgerLabel, ResolverNamesInstalledAppOnlyForBundleLikeNames) {
    std::vector<std::string> asked;
    auto resolver = [&asked](const std::string& id) -> std::optional<std::string> {
        asked.push_back(id);
        if (id == "com.example.Editor") return "Example Editor";
        return std::nullopt;
    };
    EXPECT_EQ(CleanupLedgerLabel::derive("~/Library/Caches/com.example.Editor", resolver), "Example Editor");
    EXPECT_EQ(CleanupLedgerLabel::derive("~/Library/Group Containers/group.com.example.Editor", resolver),
              "Example Editor");
    EXPECT_EQ(CleanupLedgerLabel::derive("~/Library/Caches/Foo", resolver), "Foo");
    EXPECT_EQ(CleanupLedgerLabel::derive("~/.cache/com.example.Editor", resolver), "com.example.Editor");
    // Four calls lead to two questions: Foo is not shaped like an identifier, and names under
    // ~/.cache are not looked up. The group. prefix is already gone when the second question is
    // asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"com.example.Editor", "com.example.Editor"}));
}

TEST(CleanupLedgerLabel, RecognisesAppBundleNamesOnly) {
    // A trailing slash is accepted, the extension is case-sensitive, and another dot before .app
    // rules a name out, so an identifier like com.example.app does not pass for a bundle.
    const std::pair<const char*, bool> cases[] = {
        {"~/Applications/Foo.app", true},
        {"/Applications/Foo.app/", true},
        {"/Applications/My Editor.app", true},
        {"/Applications/Foo.app/Contents", false},
        {"~/Library/Caches/com.example.app", false},
        {"/Applications/.app", false},
        {"/Applications/Foo.APP", false},
        {"/Applications/Foo.Bar.app", false},
        {"", false},
        {"/", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(CleanupLedgerLabel::isAppBundle(path), expected) << path;
    }
}

}  // namespace
}  // namespace vantorel

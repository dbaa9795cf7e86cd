/*
 * Checks which apps LinuxAppSources lists for a user, and from which source, against file trees
 * built in a temporary home. Most tests write programs and desktop entries there, may change the
 * roots, call the fixture's list() and look apps up by the name shown. The fixture fixes the
 * desktop and the language through environment variables, so the session running the tests does
 * not decide the outcome. The other tests go straight to the parsers beneath the listing: launch
 * targets, AppStream versions, AppImage names and desktop entry keys. The last one holds the plain
 * key reader to GLib's answers.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <cstdlib>

#include "Platform/DesktopEntries.h"
#include "Platform/DesktopEntryKeys.h"
#include "Platform/LinuxAppSources.h"
#include "support/FlatpakDeployment.h"
#include "support/TempHome.h"

namespace vantorel {
namespace DesktopEntryKeys {
// A failed comparison names the values, not their bytes.
void PrintTo(const Values& v, std::ostream* out) {
    // Ends every item with ";" instead of putting it between items, so an empty list prints
    // nothing while a list of one empty item prints ";".
    const auto list = [](const std::vector<std::string>& items) {
        std::string text;
        for (const auto& item : items) text += item + ";";
        return text;
    };
    *out << "{group=" << v.hasGroup << " Type=" << v.type << " Name=" << v.name << " Icon=" << v.icon
         << " Version=" << v.version << " TryExec=" << v.tryExec << " Exec=" << v.exec << " X-Flatpak=" << v.flatpak
         << " X-SnapInstanceName=" << v.snap << " MimeType=" << list(v.mimeTypes)
         << " OnlyShowIn=" << list(v.onlyShowIn) << (v.hasOnlyShowIn ? "(present)" : "")
         << " NotShowIn=" << list(v.notShowIn) << " Terminal=" << v.terminal << " Hidden=" << v.hidden
         << " NoDisplay=" << v.noDisplay << "}";
}
}  // namespace DesktopEntryKeys

namespace {

namespace fs = std::filesystem;
using LinuxAppSources::Source;

// Sets one environment variable for the life of the value.
class ScopedVariable {
public:
    // A null `value` unsets the variable. The old value is copied before the change, because the
    // pointer from getenv may not survive setenv. The environment belongs to the whole process, so
    // nothing else should be reading it meanwhile.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Puts back the old value, or removes the variable if there was none before.
    ~ScopedVariable() { saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive this object; the callers pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set at all, which is different from being set to an empty
    // string.
    std::optional<std::string> saved_;
};

class LinuxSources : public ::testing::Test {
protected:
    // Writes a small script and makes it executable, then returns its path so that it can go
    // straight into an Exec line.
    fs::path program(const fs::path& path) const {
        home.writeFile(path.string(), "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // Writes `id`.desktop below the folder's "applications" with the group and type already in
    // place. `keys` are further lines, each with its own newline; a second call with the same
    // folder and id replaces the entry.
    fs::path entry(const fs::path& folder, const std::string& id, const std::string& keys) const {
        return home.writeFile((folder / "applications" / (id + ".desktop")).string(),
                              "[Desktop Entry]\nType=Application\n" + keys);
    }
    // The last data directory stands for the system's. A test that adds a directory must therefore
    // insert it before the last, as the first listing test does at the front.
    fs::path systemData() const { return home.roots().dataDirs.back(); }
    fs::path dataHome() const { return home.roots().dataHome; }

    // Returns the first app with this name, or null. The pointer leads into `apps`, so the vector
    // has to be kept in a variable for as long as the result is used.
    const LinuxAppSources::App* find(const std::vector<LinuxAppSources::App>& apps, const std::string& name) const {
        const auto found = std::find_if(apps.begin(), apps.end(), [&](const auto& app) { return app.name == name; });
        return found == apps.end() ? nullptr : &*found;
    }
    // Takes the places from the current roots on every call, so files written and roots set since
    // the last call count.
    std::vector<LinuxAppSources::App> list() const {
        return LinuxAppSources::list(LinuxAppSources::Places::of(home.roots()));
    }

    fixtures::TempHome home;
    // OnlyShowIn and NotShowIn are judged against this desktop: an entry for KDE only is hidden,
    // one for GNOME is shown.
    ScopedVariable desktop{"XDG_CURRENT_DESKTOP", "GNOME"};
    // French makes Name[fr] win over Name, which is why the first test finds "Tool" as "Outil".
    ScopedVariable language{"LC_ALL", "fr_FR.UTF-8"};
};

// One home holds every kind of source but snaps at once, and each app has to come out exactly once
// with its own source, location and entries.
TEST_F(LinuxSources, EachSourceListsItsAppsOnceWithTheEntriesThatStartThem) {
    const auto tool = program(home.path(".local/bin/tool"));
    entry(dataHome(), "org.example.Tool",
          "Name=Tool\nName[fr]=Outil\nExec=\"" + tool.string() + "\" %U\nIcon=org.example.Tool\n");
    // A second entry of the same program adds to the same app.
    entry(dataHome(), "org.example.Tool.private", "Name=Tool Private\nExec=" + tool.string() + " --private\n");

    // An AppImage with an entry: the name comes from the entry, the version 1.2.3 from the file
    // name.
    const auto image = program(home.path("Applications/Foo-1.2.3-x86_64.AppImage"));
    entry(dataHome(), "appimagekit-foo", "Name=Foo Studio\nExec=" + image.string() + "\nIcon=foo\n");
    // An AppImage without an entry gets both from its file name: "Bar_v2.0" gives "Bar" and "2.0".
    // The text file beside it is executable as well, so the execute bit alone must not make it an
    // app.
    const auto bare = program(home.path("Downloads/Bar_v2.0.AppImage"));
    program(home.path("Downloads/notes.txt"));

    // The program lies two levels down, but the app's location is the folder directly below "opt",
    // here ".local/opt/Zed".
    const auto zed = program(home.path(".local/opt/Zed/bin/zed"));
    entry(dataHome(), "dev.zed.Zed", "Name=Zed Editor\nExec=" + zed.string() + " %F\n");

    // The user's Flatpak has its entry only inside its own deployment, not in a data directory,
    // and is still to be listed under that entry's name.
    home.writeFile(
        ".local/share/flatpak/app/org.example.Flat/current/active/export/share/applications/"
        "org.example.Flat.desktop",
        "[Desktop Entry]\nType=Application\nName=Flat\nExec=flatpak run org.example.Flat\n");
    // Without metadata that names an application the deployment would not count as an app, so both
    // Flatpaks get some.
    fixtures::writeFlatpakMetadata(home.path(".local/share/flatpak/app/org.example.Flat"));
    fixtures::writeFlatpakMetadata(home.makeFolder((home.roots().flatpakSystem / "app/org.example.Sys").string()));
    entry(home.roots().flatpakSystem / "exports/share", "org.example.Sys",
          "Name=System Flat\nExec=flatpak run org.example.Sys\nX-Flatpak=org.example.Sys\n");
    // The roots are changed in a copy and set again. The exports folder goes to the front, which
    // leaves the system directory last, where systemData() expects it.
    auto roots = home.roots();
    roots.dataDirs.insert(roots.dataDirs.begin(), roots.flatpakSystem / "exports/share");
    home.setRoots(roots);

    const auto apps = list();
    const auto* toolApp = find(apps, "Outil");
    ASSERT_NE(toolApp, nullptr);
    EXPECT_EQ(toolApp->source, Source::desktopEntry);
    EXPECT_EQ(toolApp->identifier, "org.example.Tool");
    EXPECT_EQ(toolApp->location, tool);
    EXPECT_EQ(toolApp->icon, "org.example.Tool");
    EXPECT_EQ(toolApp->desktopEntries.size(), 2u);
    // The second entry starts the same program, so it counts among the two entries above and its
    // name must not turn up as an app.
    EXPECT_EQ(find(apps, "Tool Private"), nullptr);

    const auto* foo = find(apps, "Foo Studio");
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(foo->source, Source::appImage);
    EXPECT_EQ(foo->location, image);
    EXPECT_EQ(foo->version, "1.2.3");
    EXPECT_EQ(foo->identifier, "appimagekit-foo");

    const auto* bar = find(apps, "Bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->location, bare);
    EXPECT_EQ(bar->version, "2.0");
    // With no desktop entry there is nothing to take an identifier from.
    EXPECT_TRUE(bar->identifier.empty());

    const auto* zedApp = find(apps, "Zed Editor");
    ASSERT_NE(zedApp, nullptr);
    EXPECT_EQ(zedApp->source, Source::homeInstall);
    EXPECT_EQ(zedApp->location, home.path(".local/opt/Zed"));
    EXPECT_EQ(zedApp->program, zed);

    const auto* flat = find(apps, "Flat");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->source, Source::flatpak);
    EXPECT_FALSE(flat->systemInstallation);
    EXPECT_EQ(flat->identifier, "org.example.Flat");
    const auto* system = find(apps, "System Flat");
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->systemInstallation);
    EXPECT_EQ(system->location, home.roots().flatpakSystem / "app/org.example.Sys");

    // Tool, Foo, Bar, Zed and the two Flatpaks make six; a seventh would be a duplicate or the
    // text file.
    EXPECT_EQ(apps.size(), 6u);
    for (const auto& app : apps) EXPECT_NE(app.name, "notes") << app.location;
}

// Nearly all entries start the same existing program, so what keeps each off the list is the one
// key that sets it apart.
TEST_F(LinuxSources, EntriesTheDesktopWouldNotShowListNothing) {
    const auto tool = program(home.path("apps/tool"));
    const auto shown = "Exec=" + tool.string() + "\n";
    entry(systemData(), "hidden-by-home", "Name=Hidden By Home\n" + shown);
    // The user's file has the same id as the system's, so its Hidden=true removes both.
    entry(dataHome(), "hidden-by-home", "Name=Hidden By Home\nHidden=true\n" + shown);
    entry(systemData(), "no-display", "Name=No Display\nNoDisplay=true\n" + shown);
    entry(systemData(), "kde-only", "Name=KDE Only\nOnlyShowIn=KDE;\n" + shown);
    entry(systemData(), "not-in-gnome", "Name=Not In GNOME\nNotShowIn=GNOME;\n" + shown);
    entry(systemData(), "missing-try-exec", "Name=Missing\nTryExec=no-such-program-anywhere\n" + shown);
    entry(systemData(), "missing-program", "Name=Gone\nExec=" + home.path("apps/gone").string() + "\n");
    // The first word is "env" and the real program only an argument, so this entry lists nothing,
    // although `tool` exists.
    entry(systemData(), "launcher", "Name=Wrapped\nExec=env FOO=1 " + tool.string() + "\n");
    home.writeFile((systemData() / "applications/link.desktop").string(),
                   "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com\n");
    EXPECT_TRUE(list().empty());

    // The counterpart to the empty list: the same program with an entry meant for GNOME is listed,
    // so the emptiness above came from the keys and not from the program's place.
    entry(systemData(), "gnome-too", "Name=Shown\nOnlyShowIn=GNOME;\n" + shown);
    const auto apps = list();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps.front().name, "Shown");
}

// What an entry starts is the app only in an application place, reached
// plainly: a program in a user folder, through "..", or through a link
// that leads out of the application places is a launcher the user wrote,
// and its entry alone is the app.
TEST_F(LinuxSources, WhatAnEntryStartsIsTheAppOnlyInAnApplicationPlace) {
    // Makes "~/opt" the user's public folder. The roots read earlier do not know this, so the user
    // folders are read again and set before listing.
    home.writeFile(".config/user-dirs.dirs", "XDG_PUBLICSHARE_DIR=\"$HOME/opt\"\n");
    auto roots = home.roots();
    roots.userFolders = PlatformRoots::readUserFolders(home.home(), home.path(".config"));
    home.setRoots(roots);
    program(home.path("Documents/viewer.sh"));
    program(home.path("Applications/real-tool"));
    program(home.base() / "usr/bin/xtool");
    // "~/bin" now leads to a folder outside the home, so "bin/xtool" is reached only through a
    // link.
    fs::create_directory_symlink(home.base() / "usr/bin", home.path("bin"));
    fs::create_directories(home.path(".local/bin"));
    // One link in ".local/bin" leads out to a user folder, the next to another application place.
    // Only the second may count as the app.
    fs::create_symlink(home.path("Documents/viewer.sh"), home.path(".local/bin/viewer"));
    fs::create_symlink(home.path("Applications/real-tool"), home.path(".local/bin/alias"));
    struct Case {
        const char* name;
        std::string exec;  // below the home unless absolute
        Source source;
        const char* location;  // below the home; empty: the entry's own file
    };
    // Each row is one program and one entry. For a link between two places the expected location
    // is the link itself, not what it points to.
    const Case cases[] = {
        {"InLocalBin", ".local/bin/tool", Source::desktopEntry, ".local/bin/tool"},
        {"InApplications", "Applications/tool", Source::desktopEntry, "Applications/tool"},
        {"LinkBetweenPlaces", ".local/bin/alias", Source::desktopEntry, ".local/bin/alias"},
        {"HomeInstall", ".local/opt/Zed/bin/zed", Source::homeInstall, ".local/opt/Zed"},
        {"Downloaded", "Downloads/Bar-2.0.AppImage", Source::appImage, "Downloads/Bar-2.0.AppImage"},
        {"Report", "Documents/report.sh", Source::launcher, ""},
        {"ImageInDocuments", "Documents/Thing.AppImage", Source::launcher, ""},
        {"DotDot", "Applications/../Music/mix.sh", Source::launcher, ""},
        {"LinkedSystemFolder", "bin/xtool", Source::launcher, ""},
        {"LinkOutOfPlaces", ".local/bin/viewer", Source::launcher, ""},
        {"PublicCalledOpt", "opt/Letters/run.sh", Source::launcher, ""},
        {"ElsewhereInHome", "apps/tool", Source::launcher, ""},
    };
    std::map<std::string, fs::path> entries;
    for (const auto& test : cases) {
        const auto exec = home.path(test.exec);
        // Creates only what the setup has not made. The link test is separate because exists()
        // follows links and would take a dangling one for a missing file. Normalizing turns
        // "Applications/../Music/mix.sh" into "Music/mix.sh" for the file, while the entry below
        // keeps the "..".
        if (!fs::exists(exec) && !fs::is_symlink(exec)) program(exec.lexically_normal());
        entries[test.name] = entry(dataHome(), std::string("id-") + test.name,
                                   std::string("Name=") + test.name + "\nExec=" + exec.string() + "\n");
    }
    const auto apps = list();
    for (const auto& test : cases) {
        const auto* app = find(apps, test.name);
        ASSERT_NE(app, nullptr) << test.name;
        EXPECT_EQ(app->source, test.source) << test.name;
        // An empty location in the table stands for the entry's own file, which is where a
        // launcher is expected to be.
        EXPECT_EQ(app->location, *test.location ? home.path(test.location) : entries[test.name]) << test.name;
        EXPECT_EQ(app->desktopEntries, std::vector<fs::path>{entries[test.name]}) << test.name;
    }
    // A folder of "~/opt" is no home install while "~/opt" is a user folder.
    for (const auto& app : apps) EXPECT_NE(app.location, home.path("opt/Letters")) << app.name;
}

TEST_F(LinuxSources, AHomeInstallFolderThatIsALinkHoldsNoApps) {
    const auto tool = program(home.path("stash/Tool/tool"));
    // The parent must exist first, since creating the link does not make it.
    fs::create_directories(home.path(".local"));
    fs::create_directory_symlink(home.path("stash"), home.path(".local/opt"));
    const auto file = entry(dataHome(), "tool", "Name=Tool\nExec=" + home.path(".local/opt/Tool/tool").string() + "\n");
    const auto apps = list();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps.front().source, Source::launcher);
    EXPECT_EQ(apps.front().location, file);
    // The real path in "stash" is no application place either, so the program does not count as
    // the user's own by that way.
    EXPECT_FALSE(LinuxAppSources::isOwnProgram(tool, LinuxAppSources::Places::of(home.roots())));
}

TEST(LaunchTargets, AnEntryHasATargetWhenItOpensAURIOrAWebApp) {
    // Quotes are taken off before the word is judged, so a quoted address may hold a space. A bare
    // "--app=", a plain path, an address without a scheme and a scheme starting with a digit are
    // no targets.
    const std::pair<std::string, std::string> cases[] = {
        {"steam steam://rungameid/620", "steam://rungameid/620"},
        {"chromium --app=https://mail.example.com", "--app=https://mail.example.com"},
        {"chromium --profile-directory=Default --app-id=abcdef", "--app-id=abcdef"},
        {"\"/opt/My Browser/browser\" 'https://example.com/x y'", "https://example.com/x y"},
        {"tool %U", ""},
        {"tool --private", ""},
        {"tool --app=", ""},
        {"tool /opt/tool/etc/tool.conf", ""},
        {"tool ://nothing", ""},
        {"tool 9p://host", ""},
        {"", ""},
    };
    for (const auto& [exec, target] : cases) EXPECT_EQ(DesktopEntries::launchTarget(exec), target) << exec;
}

// A game store's games and a browser's web apps are launchers each under
// its own name; the program is named by its entry without a target, even
// when a launcher's entry comes first.
TEST_F(LinuxSources, LaunchersOfOneProgramAreListedEachOnItsOwn) {
    // Both Steam entries start this one program. "%U" is only a placeholder for files and is no
    // target, so that entry stands for the program and the game becomes a launcher.
    const auto steam = program(home.base() / "usr/games/steam");
    entry(systemData(), "steam", "Name=Steam\nExec=" + steam.string() + " %U\n");
    const auto portal =
        entry(dataHome(), "steam_app_620", "Name=Portal\nExec=" + steam.string() + " steam://rungameid/620\n");
    const auto browser = program(home.path(".local/opt/Browsr/browsr"));
    // The id "a-mail" sorts before "browsr", so the web app's entry comes first and must still not
    // give its name to the browser.
    const auto mail = entry(dataHome(), "a-mail", "Name=MailWeb\nExec=" + browser.string() + " --app-id=mail\n");
    const auto main = entry(dataHome(), "browsr", "Name=Browsr\nExec=" + browser.string() + " %U\n");
    const auto apps = list();
    ASSERT_EQ(apps.size(), 4u);
    const struct {
        const char* name;
        Source source;
        fs::path location;
        std::vector<fs::path> entries;
    } expected[] = {
        {"Steam", Source::desktopEntry, steam, {systemData() / "applications/steam.desktop"}},
        {"Portal", Source::launcher, portal, {portal}},
        {"Browsr", Source::homeInstall, home.path(".local/opt/Browsr"), {main}},
        {"MailWeb", Source::launcher, mail, {mail}},
    };
    for (const auto& app : expected) {
        const auto* found = find(apps, app.name);
        ASSERT_NE(found, nullptr) << app.name;
        EXPECT_EQ(found->source, app.source) << app.name;
        EXPECT_EQ(found->location, app.location) << app.name;
        EXPECT_EQ(found->desktopEntries, app.entries) << app.name;
    }
    // A launcher's location is its entry, but it still knows the program it starts.
    EXPECT_EQ(find(apps, "Portal")->program, steam);
}

// A user's own entry that hides a packaged one of the same id and starts
// another program leaves the packaged app listed; a copy that starts the
// same program, or one that deletes the id, does not.
TEST_F(LinuxSources, AUsersOwnEntryLeavesThePackagedAppItHidesListed) {
    // Three ids exist both in the system and in the home. "code" starts another program in the
    // home, so both are listed; "other" starts the same one, so only the user's is; "gone" is
    // deleted by Hidden=true, so neither is.
    const auto packaged = program(home.base() / "usr/bin/code");
    const auto tarball = program(home.path(".local/opt/VSCode/bin/code"));
    const auto other = program(home.base() / "usr/bin/other");
    entry(systemData(), "code", "Name=Code\nExec=" + packaged.string() + "\n");
    entry(dataHome(), "code", "Name=Code Tarball\nExec=" + tarball.string() + "\n");
    entry(systemData(), "other", "Name=Other\nExec=" + other.string() + "\n");
    entry(dataHome(), "other", "Name=Other Mine\nExec=" + other.string() + " --mine\n");
    entry(systemData(), "gone", "Name=Gone\nExec=" + other.string() + " --gone\n");
    // The program differs from the packaged entry's here, as it does for "code", so it is Hidden
    // that decides.
    entry(dataHome(), "gone", "Name=Gone\nHidden=true\nExec=" + packaged.string() + "\n");
    const auto apps = list();
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.name);
    // Sorted so that the check depends on which apps are listed and not on their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Code", "Code Tarball", "Other Mine"}));
    EXPECT_EQ(find(apps, "Code")->location, packaged);
    // The packaged app keeps its id even though the user's entry has taken the same one.
    EXPECT_EQ(find(apps, "Code")->identifier, "code");
    EXPECT_EQ(find(apps, "Code Tarball")->location, home.path(".local/opt/VSCode"));
}

TEST_F(LinuxSources, SnapsCountOnlyWhereSnapdIsAndOnlyWithADesktopEntry) {
    home.writeFile((home.roots().snaps / "hello/current/meta/gui/hello.desktop").string(),
                   "[Desktop Entry]\nType=Application\nName=Hello\nExec=hello\n");
    // A snap without a desktop entry, which must stay off the list even once snapd is there.
    home.makeFolder((home.roots().snaps / "core22/current").string());
    // The snap with an entry is already complete at this point; only the snapd folder is missing,
    // and creating it is all that changes before the next listing.
    EXPECT_TRUE(list().empty());
    home.makeFolder(home.roots().snapd.string());
    const auto apps = list();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps.front().source, Source::snap);
    EXPECT_EQ(apps.front().identifier, "hello");
}

// Entries in subfolders take the folder into their id ("kde/tool" is
// "kde-tool"); where two files of one folder give the same id, the one
// first in path order wins, in every listing alike.
TEST_F(LinuxSources, EntriesBelowSubfoldersAreFoundWithTheirFolderInTheId) {
    const auto tool = program(home.path("apps/tool"));
    const auto write = [&](const std::string& file, const std::string& name) {
        return home.writeFile((dataHome() / "applications" / file).string(),
                              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + tool.string() + "\n");
    };
    // Both this file and the next give the id "kde-tool". Paths compare part by part, and "kde"
    // comes before "kde-tool.desktop", so the nested file wins. Compared as plain strings it would
    // be the other way round, as "-" sorts before "/".
    const auto nested = write("kde/tool.desktop", "Nested");
    write("kde-tool.desktop", "Flat");
    const auto deeper = write("a/b/c.desktop", "Deeper");
    // Neither this name nor the next makes an entry: one lacks the suffix, and the other has
    // nothing in front of it to form an id.
    write("notes.txt", "Not An Entry");
    write(".desktop", "No Name");
    const auto entries = DesktopEntries::all({dataHome() / "applications"});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "a-b-c");
    EXPECT_EQ(entries[0].file, deeper);
    EXPECT_EQ(entries[1].id, "kde-tool");
    EXPECT_EQ(entries[1].name, "Nested");
    EXPECT_EQ(entries[1].file, nested);
}

// The program is the first word of Exec as GLib's shell parser splits it,
// whether the words are plain or quoted.
TEST_F(LinuxSources, TheProgramIsExecsFirstWordHoweverItIsWritten) {
    const auto tool = program(home.path("apps/tool")).string();
    // The doubled backslashes put \t and \n into the file as escapes. The key file turns them into
    // a real tab and newline, which separate words like a space does. A leading "#" starts a shell
    // comment and leaves no word, and a program that does not exist gives none.
    const std::pair<std::string, std::optional<fs::path>> cases[] = {
        {tool, tool},
        {tool + " %U", tool},
        {tool + "\\t--flag", tool},
        {tool + "\\n--flag", tool},
        {"\"" + tool + "\" %F", tool},
        {"'" + tool + "' --x", tool},
        {"# " + tool, std::nullopt},
        {tool + "x --y", std::nullopt},
    };
    for (const auto& [exec, expected] : cases) {
        // Every round overwrites the same file, so each case is read alone.
        const auto file = entry(dataHome(), "tool", "Name=Tool\nExec=" + exec + "\n");
        const auto read = DesktopEntries::readAny(file, "tool");
        // The entry itself must be readable in every case; only its program may be absent.
        ASSERT_TRUE(read.has_value()) << exec;
        EXPECT_EQ(read->program, expected) << exec;
    }
}

// A Flatpak's version is its AppStream file's first release, in whichever
// of the places Flatpak apps keep it; one without such a file has none.
TEST_F(LinuxSources, AFlatpaksVersionIsItsAppStreamFilesNewestRelease) {
    // Makes a deployed app in the given installation and returns its share folder, below which the
    // caller may place an AppStream file.
    const auto flatpak = [&](const fs::path& installation, const std::string& id) {
        home.makeFolder((installation / "app" / id / "current/active/files/bin").string());
        fixtures::writeFlatpakMetadata(installation / "app" / id);
        return installation / "app" / id / "current/active/files/share";
    };
    // The wanted version stands first and an older 0.9 after it, so reading the last release
    // instead of the first would show.
    const auto release = [](const std::string& version) {
        return "<?xml version=\"1.0\"?>\n<component type=\"desktop-application\">\n  <releases>\n"
               "    <release version=\"" +
               version +
               "\" date=\"2024-05-01\"/>\n    <release version=\"0.9\" date=\"2023-01-01\"/>\n"
               "  </releases>\n</component>\n";
    };
    home.writeFile(
        (flatpak(dataHome() / "flatpak", "org.example.Meta") / "metainfo/org.example.Meta.metainfo.xml").string(),
        release("2.4.1"));
    home.writeFile(
        (flatpak(home.roots().flatpakSystem, "org.example.Old") / "appdata/org.example.Old.appdata.xml").string(),
        release("1.0.3"));
    // This app gets no AppStream file, so it has to be listed with an empty version.
    flatpak(dataHome() / "flatpak", "org.example.None");
    std::map<std::string, std::string> versions;
    for (const auto& app : list()) versions[app.identifier] = app.version;
    EXPECT_EQ(versions, (std::map<std::string, std::string>{
                            {"org.example.Meta", "2.4.1"}, {"org.example.Old", "1.0.3"}, {"org.example.None", ""}}));
}

TEST(AppStreamVersions, TheFirstReleaseWithAVersionNamesIt) {
    // Only a `version` attribute of a release element counts. One on the surrounding releases
    // element, one in a comment and attributes that merely end in "version" are passed over, and a
    // release without a version gives way to the next. A value whose quote never closes yields
    // nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"<releases><release version=\"3.1\" date=\"x\"/><release version=\"3.0\"/></releases>", "3.1"},
        {"<releases>\n  <release date=\"2024\" version='42.0-beta'>\n<description/></release></releases>", "42.0-beta"},
        {"<!-- <release version=\"9.9\"/> --><release version = \"1.2\" />", "1.2"},
        {"<releases version=\"7\"><release type=\"stable\" version=\"2.0\"/>", "2.0"},
        {"<release unversioned=\"x\" xversion=\"3\" version=\"4\"/>", "4"},
        {"<release date=\"2024\"/><release version=\"5\"/>", "5"},
        {"<component><name>No releases</name></component>", ""},
        {"<release version=\"unterminated", ""},
        {"", ""},
    };
    for (const auto& [xml, version] : cases) EXPECT_EQ(LinuxAppSources::appStreamReleaseVersion(xml), version) << xml;
}

// Entries are read whole however long they are, and a FIFO named like an
// entry (nothing ever writes to it) neither stops the listing nor counts.
TEST_F(LinuxSources, ALongEntryIsReadWholeAndAFifoNamedLikeOneIsPassedOver) {
    const auto tool = program(home.path("apps/tool"));
    // Used twice ahead of the name, so Name and Exec begin only after more than 80 KiB. A reader
    // with a smaller fixed buffer would miss both.
    const std::string padding(40 * 1024, 'x');
    home.writeFile((dataHome() / "applications/long.desktop").string(),
                   "# " + padding + "\n[Desktop Entry]\nType=Application\nComment=" + padding +
                       "\nName=Long\nExec=" + tool.string() + "\n");
    // Opening a FIFO for reading normally waits for a writer, so a listing that simply opened
    // every entry would hang here.
    const auto fifo = dataHome() / "applications/fifo.desktop";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto entries = DesktopEntries::all({dataHome() / "applications"});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Long");
    EXPECT_EQ(entries[0].program, tool);
}

TEST(AppImageNames, NameAndVersionComeFromTheFileName) {
    // The processor name is dropped from the end and a "v" before the version is left out.
    // "my-tool" shows that a hyphen alone starts no version, and its suffix that case does not
    // matter.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"Foo-1.2.3-x86_64.AppImage", "Foo", "1.2.3"},
        {"Bar_v2.0.AppImage", "Bar", "2.0"},
        {"Obsidian-1.5.3.AppImage", "Obsidian", "1.5.3"},
        {"my-tool-aarch64.appimage", "my-tool", ""},
        {"Plain.AppImage", "Plain", ""},
    };
    for (const auto& [file, name, version] : cases) {
        EXPECT_TRUE(LinuxAppSources::isAppImageName(file)) << file;
        EXPECT_EQ(LinuxAppSources::appImageNameAndVersion(file), std::pair(name, version)) << file;
    }
    // The suffix alone leaves no name, and a suffix in the middle of the name does not count.
    EXPECT_FALSE(LinuxAppSources::isAppImageName(".AppImage"));
    EXPECT_FALSE(LinuxAppSources::isAppImageName("notes.AppImage.txt"));
}

TEST(DesktopEntryValues, EscapesLocalizedKeysAndExecQuotingAreTheDesktops) {
    fixtures::TempHome home;
    // German picks Name[de] over the plain Name. The escapes in it are resolved as well, so \t
    // becomes a real tab.
    ScopedVariable language{"LC_ALL", "de_DE.UTF-8"};
    // The space in both folder and file name makes the quotes in Exec necessary: without them the
    // first word would end at "my".
    const auto folder = home.path("my tools");
    home.writeFile("my tools/run me", "#!/bin/sh\n");
    ::chmod(home.path("my tools/run me").c_str(), 0755);
    const auto file = home.writeFile("x.desktop",
                                     "[Desktop Entry]\nType=Application\nName=A\\sB\nName[de]=Werkzeug\\tEins\n"
                                     "Exec=\"" +
                                         (folder / "run me").string() + "\" %f\nMimeType=a/b;c/d;\n");
    // Reads the file directly under the id given here, so it need not lie in an "applications"
    // folder.
    const auto entry = DesktopEntries::read(file, "x");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Werkzeug\tEins");
    EXPECT_EQ(entry->program, folder / "run me");
    // The ";" after the last type ends the list and adds no empty item.
    EXPECT_EQ(entry->mimeTypes, (std::vector<std::string>{"a/b", "c/d"}));
    EXPECT_TRUE(entry->shown);
}

// The plain reader is a shortcut past GLib's key-file parser: on every file
// it takes it must answer what GLib answers, and every file it declines
// goes to GLib. Cases marked plain must be taken, so the shortcut is shown
// to work on the form entries have, and not only to decline.
TEST(DesktopEntryValues, ThePlainReaderAnswersAsGLibOrLeavesTheFileToGLib) {
    struct Case {
        const char* what;
        const char* languages;  // LANGUAGE, in GLib's order of preference
        // A string object instead of a plain pointer, because one case holds a NUL byte, at which
        // a C string would end.
        std::string bytes;
        bool plain;
    };
    const std::string head = "[Desktop Entry]\nType=Application\n";
    // The rows carry no expected values, since GLib gives the answer for each. `plain` only says
    // whether the shortcut has to take the file: it does for the usual form, even with refused
    // booleans or no entry group, and declines where details such as escaped separators, stray
    // spaces, carriage returns or bytes outside UTF-8 come in.
    const Case cases[] = {
        {"comments, a localized name and an action group after the entry", "de",
         "# made by hand\n\n" + head +
             "Name=Tool\nName[de]=Werkzeug\n# inside\nIcon=tool\nExec=/opt/tool/run %U\n"
             "[Desktop Action new]\nName=New\nName[de]=Neu\nExec=/opt/tool/run --new\n",
         true},
        {"the simple escapes", "C", head + "Name=A\\sB\\tC\\nD\\\\E\\rF\nExec=run \\\\x\n", true},
        {"an escaped separator in a string", "C", head + "Name=A\\;B\n", false},
        {"an unknown escape, which GLib refuses", "C", head + "Name=A\\qB\nIcon=i\n", false},
        {"an escape at the end of the line", "C", head + "Name=Tool\nIcon=x\\\n", false},
        {"country and modifier before language", "de_DE@euro",
         head + "Name=Plain\nName[de]=De\nName[de_DE]=DeDe\nName[de_DE@euro]=Euro\nName[de@euro]=DeEuro\n", true},
        {"country without a modifier", "de_DE@euro", head + "Name=Plain\nName[de]=De\nName[de_DE]=DeDe\n", true},
        {"a language the session does not speak", "fr", head + "Name=Plain\nName[de]=De\nIcon[de]=de-icon\nIcon=i\n",
         true},
        {"the C translation GLib's language list ends with", "fr", head + "Name=Plain\nName[C]=Cee\n", true},
        {"an empty translation wins over the plain name", "de", head + "Name=Plain\nName[de]=\n", true},
        {"an empty locale", "de", head + "Name=Plain\nName[]=Odd\n", false},
        {"duplicate keys: the last one holds", "C", head + "Name=First\nName=Second\nHidden=true\nHidden=false\n",
         true},
        {"the group named twice", "C",
         "[Desktop Entry]\nName=First\n[Other]\nName=Other\n[Desktop Entry]\nType=Application\nExec=tool\n", true},
        {"keys of later groups stay there", "C", head + "Name=Main\n[Desktop Action x]\nNoDisplay=true\nHidden=true\n",
         true},
        {"no entry group", "C", "[Other]\nName=Other\n", true},
        {"another type", "C", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com\n", true},
        {"no final newline", "C", head + "Name=Tool", true},
        {"lists and their empty items", "C", head + "Name=T\nMimeType=a/b;;c/d;\nOnlyShowIn=GNOME;KDE\nNotShowIn=;\n",
         true},
        {"an escaped separator in a list", "C", head + "Name=T\nMimeType=a\\;b;c/d;\n", false},
        {"booleans GLib reads", "C", head + "Name=T\nHidden=1\nNoDisplay=0\nTerminal=true\n", true},
        {"booleans GLib refuses", "C", head + "Name=T\nHidden=True\nNoDisplay=yes\nTerminal=\n", true},
        {"quotes and escapes in Exec", "C", head + "Name=T\nExec=\"/opt/my app/run\" --flag=\\\\\\\\x %f\n", true},
        {"keys unread by the listing", "C", head + "Name=T\nX-GNOME-UsesNotifications=true\nKeywords=a;b\\;c;\n", true},
        {"spaces around the equals sign", "C", head + "Name = Spaced\n", false},
        {"a value ending in a space", "C", head + "Name=Trailing \n", false},
        {"an indented line", "C", head + "  Name=Indented\n", false},
        {"carriage returns", "C", "[Desktop Entry]\r\nType=Application\r\nName=Dos\r\n", false},
        {"a key before any group", "C", "Name=Early\n" + head + "Name=T\n", false},
        {"a line that is no key, group or comment", "C", head + "Name=T\njust words\n", false},
        {"a group line with trailing text", "C", "[Desktop Entry] x\nType=Application\nName=T\n", false},
        {"a key with a space inside", "C", head + "Name=T\nX-My Key=1\n", false},
        {"an encoding other than UTF-8", "C", "[Desktop Entry]\nEncoding=Legacy-Mixed\nType=Application\nName=T\n",
         false},
        {"a name that is not UTF-8", "C", head + "Name=Caf\xe9\nName[de]=Ok\n", false},
        {"a comment that is not UTF-8", "C", "# caf\xe9\n" + head + "Name=T\n", false},
        {"a NUL byte", "C", head + "Name=T\n" + std::string(1, '\0') + "Icon=i\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case and restored at the end of the round. It has to be in place
        // before either reader runs, as both choose translations by it.
        ScopedVariable language{"LANGUAGE", c.languages};
        const auto glib = DesktopEntryKeys::readWithGLib(c.bytes);
        const auto plain = DesktopEntryKeys::readPlain(c.bytes);
        // Checked both ways: declining a file marked plain fails the test, and so does taking one
        // that should be left to GLib.
        EXPECT_EQ(plain.has_value(), c.plain);
        // A declined file has no plain answer to compare, so this applies only to files the
        // shortcut took.
        if (plain) EXPECT_EQ(plain, glib);
        // The entry point that callers use must give GLib's answer in every case, whichever of the
        // two readers served it.
        EXPECT_EQ(DesktopEntryKeys::read(c.bytes), glib);
    }
}

}  // namespace
}  // namespace vantorel

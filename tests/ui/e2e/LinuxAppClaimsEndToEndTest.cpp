#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <optional>

#include <fstream>
#include <map>
#include <set>

#include "EndToEndSupport.h"

namespace vantorel::e2e {
namespace {

// A home where desktop entries name what is not theirs: icons that are the
// desktop's settings or the user's pictures, programs in the user's folders
// or behind links, launchers of one program, names that are also other
// programs', and apps their package manager keeps. Each app is uninstalled
// through the window; the home afterwards shows that only each app's own
// parts moved.
class LinuxAppClaimsEndToEnd : public EndToEnd {
protected:
    struct Fingerprint {
        std::uintmax_t size = 0;
        QByteArray hash;
        bool operator==(const Fingerprint&) const = default;
    };

    // Every file below `root` (links as themselves) by path, with its size
    // and hash.
    static std::map<std::string, Fingerprint> fingerprints(const fs::path& root) {
        std::map<std::string, Fingerprint> found;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_symlink()) {
                found[it->path().string()] = {0, QByteArray::fromStdString(fs::read_symlink(it->path()).string())};
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file()) continue;
            const auto bytes = QByteArray::fromStdString(readText(it->path()));
            found[it->path().string()] = {it->file_size(),
                                          QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()};
        }
        return found;
    }
    static fs::path file(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    static fs::path program(const fs::path& path, const std::string& text = "#!/bin/sh\nexit 0\n") {
        file(path, text);
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return path;
    }
    static fs::path entry(const fs::path& folder, const std::string& id, const std::string& keys) {
        return file(folder / (id + ".desktop"), "[Desktop Entry]\nType=Application\n" + keys);
    }
    // The tile lies wholly inside the grid as it stands: it takes a click.
    static bool inSight(AppDriver& app, const QString& tile) {
        const auto item = app.find(tile);
        const auto grid = app.find(QStringLiteral("appGrid"));
        if (!item || !grid) return false;
        const double top = grid->value("y").toDouble();
        const double y = item->value("y").toDouble();
        return y >= top && y + item->value("height").toDouble() <= top + grid->value("height").toDouble();
    }
    static bool isTicked(AppDriver& app, const QString& name) {
        const auto item = app.find(name);
        return item && item->value("isSelected").toBool();
    }
    static bool select(AppDriver& app, const QString& tile) {
        if (!app.click(tile)) return false;
        return AppDriver::waitFor([&] { return isTicked(app, tile); });
    }
    static bool confirmAndFinish(AppDriver& app) {
        if (!AppDriver::waitFor([&] {
                return app.text(QStringLiteral("uninstallReview.confirm")).startsWith(QLatin1String("Move "));
            }) ||
            !app.click(QStringLiteral("uninstallReview.confirm")))
            return false;
        if (!AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                std::chrono::seconds(90)))
            return false;
        if (!app.click(QStringLiteral("cleanupOverlay.done"))) return false;
        return AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); });
    }
    static bool openReview(AppDriver& app) {
        const auto primaryEnabled = [&] {
            const auto button = app.find(QStringLiteral("header.primaryButton"));
            return button && button->value("enabled").toBool(false);
        };
        if (!AppDriver::waitFor(primaryEnabled) || !app.click(QStringLiteral("header.primaryButton"))) return false;
        return AppDriver::waitFor([&] { return app.isShown(QStringLiteral("uninstallReview")); });
    }
    // The review's rows, section by section, once its sections have them.
    static std::vector<QString> reviewRows(AppDriver& app, int sections) {
        std::vector<QString> rows;
        for (int section = 0; section < sections; ++section)
            for (int row = 0; app.find(QStringLiteral("uninstallReview.item.%1.%2").arg(section).arg(row)); ++row)
                rows.push_back(QStringLiteral("uninstallReview.item.%1.%2").arg(section).arg(row));
        return rows;
    }
};

TEST_F(LinuxAppClaimsEndToEnd, EachUninstallMovesOnlyTheAppsOwnPartsAndAppsThatStayKeepTheirDataUnticked) {
    const auto runFolder = freshRunFolder("linux-app-claims");
    const auto home = runFolder / "home";
    const auto applications = home / ".local/share/applications";
    const auto system = runFolder / "share/applications";
    const auto outside = runFolder / "sysbin";  // programs installed for all users, no package
    const auto stubs = runFolder / "stubs";     // on PATH
    const auto appImage = [&](const std::string& name) {
        return program(home / "Applications" / (name + "-1.0-x86_64.AppImage"), "#!/bin/sh\necho " + name + "\n");
    };

    // What belongs to the desktop and to the user.
    file(home / ".config/user-dirs.dirs", "XDG_PUBLICSHARE_DIR=\"$HOME/opt\"\n");
    const auto kdeglobals = file(home / ".config/kdeglobals", "[General]\nColorScheme=Breeze\n");
    const auto monitors = file(home / ".config/monitors.xml", "<monitors version=\"2\"/>\n");
    const auto places = file(home / ".local/share/user-places.xbel", "<xbel/>\n");
    const auto stateFile = file(home / ".local/state/lasttab", "3\n");
    const auto avatar = file(home / "Pictures/avatar.png", "a picture of the user");
    const auto report = program(home / "Documents/report.sh", "#!/bin/sh\necho quarterly report\n");
    const auto mix = program(home / "Music/mix.sh", "#!/bin/sh\necho mix\n");
    const auto viewerScript = program(home / "Documents/viewer.sh", "#!/bin/sh\necho viewer\n");
    file(home / ".local/share/icons/Papirus/48x48/apps/utilities-terminal.svg", "<svg/>");
    file(home / ".local/share/icons/Papirus/48x48/places/folder.svg", "<svg/>");
    file(home / ".local/share/icons/hicolor/48x48/apps/utilities-terminal.png", "terminal");
    file(home / ".local/share/icons/hicolor/48x48/apps/folder.png", "folder");
    file(home / ".local/share/icons/hicolor/48x48/apps/text-editor.png", "editor");
    const auto sharedLogo = file(home / ".local/share/icons/hicolor/48x48/apps/shared-logo.png", "logo");
    file(home / ".config/git/config", "[user]\n\tname = Someone\n");

    // 1. Icons. Each app names one icon that is not its own; one names its own.
    const auto owned = appImage("Owned");
    const auto ownedEntry = entry(applications, "owned", "Name=Owned\nExec=" + owned.string() + "\nIcon=owned\n");
    const auto ownedIcon = file(home / ".local/share/icons/hicolor/64x64/apps/owned.png", "owned icon");
    std::vector<fs::path> ownParts{owned, ownedEntry, ownedIcon};
    const std::pair<std::string, std::string> icons[] = {
        {"Glint", kdeglobals.string()}, {"Placer", places.string()},     {"Avatar", avatar.string()},
        {"Statey", stateFile.string()}, {"Termy", "utilities-terminal"}, {"Folders", "folder"},
        {"Editor", "text-editor"},      {"Sharer", sharedLogo.string()},
    };
    for (const auto& [name, icon] : icons) {
        const auto image = appImage(name);
        ownParts.push_back(image);
        ownParts.push_back(entry(applications, "appimagekit-" + name,
                                 "Name=" + name + "\nExec=" + image.string() + "\nIcon=" + icon + "\n"));
    }
    program(outside / "cosharer");
    entry(system, "cosharer", "Name=Cosharer\nExec=" + (outside / "cosharer").string() + "\nIcon=shared-logo\n");

    // 2. Programs: launchers the user wrote for a document, a path through
    //    "..", a linked folder of system programs, a link out of the
    //    application places, and a user folder that is called "opt".
    ownParts.push_back(entry(applications, "report", "Name=Report\nExec=" + report.string() + "\n"));
    ownParts.push_back(
        entry(applications, "mixer", "Name=Mixer\nExec=" + (home / "Applications/../Music/mix.sh").string() + "\n"));
    program(outside / "xtool");
    fs::create_directory_symlink(outside, home / "bin");
    ownParts.push_back(entry(applications, "xtool", "Name=Xtool\nExec=" + (home / "bin/xtool").string() + "\n"));
    fs::create_directories(home / ".local/bin");
    fs::create_symlink(viewerScript, home / ".local/bin/viewer");
    ownParts.push_back(
        entry(applications, "viewer", "Name=Viewer\nExec=" + (home / ".local/bin/viewer").string() + "\n"));
    const auto letters = program(home / "opt/Letters/print-letter.sh");
    file(home / "opt/Letters/letter-to-bank.odt", "a letter");
    ownParts.push_back(entry(applications, "letters", "Name=Letters\nExec=" + letters.string() + "\n"));

    // 3. One program, many launchers: a game store's games and a browser's
    //    web app; an autostart entry named like the browser starts another
    //    program.
    program(stubs / "steam");
    entry(system, "steam", "Name=Steam\nExec=steam %U\nIcon=steam\n");
    ownParts.push_back(entry(applications, "steam_app_620", "Name=Portal\nExec=steam steam://rungameid/620\n"));
    entry(applications, "steam_app_70", "Name=HalfLife\nExec=steam steam://rungameid/70\n");
    entry(home / ".config/autostart", "steam", "Name=Steam\nExec=steam -silent\n");
    file(home / ".local/share/Steam/config/config.vdf", "\"InstallConfigStore\" {}\n");
    const auto browser = program(home / ".local/opt/Browsr/browsr");
    ownParts.push_back(home / ".local/opt/Browsr");
    ownParts.push_back(entry(applications, "browsr", "Name=Browsr\nExec=" + browser.string() + " %U\n"));
    entry(applications, "browsr-mail", "Name=MailWeb\nExec=" + browser.string() + " --app-id=mail\n");
    program(outside / "syncer");
    entry(home / ".config/autostart", "browsr", "Name=Syncer\nExec=" + (outside / "syncer").string() + "\n");

    // 4. Data by name: an AppImage called like git, a tarball copy whose
    //    entry hides the packaged app of the same id, an entry id that is a
    //    desktop file's name.
    const auto git = program(home / "Applications/git.AppImage");
    ownParts.push_back(git);
    ownParts.push_back(entry(applications, "git", "Name=GitBrowser\nExec=" + git.string() + "\n"));
    const auto tarball = program(home / ".local/opt/VSCode/bin/code");
    ownParts.push_back(home / ".local/opt/VSCode");
    ownParts.push_back(entry(applications, "code", "Name=CodeTarball\nExec=" + tarball.string() + "\n"));
    program(outside / "code");
    entry(system, "code", "Name=Code\nExec=" + (outside / "code").string() + "\n");
    file(home / ".config/Code/User/settings.json", "{\"editor.fontSize\": 14}\n");
    const auto screens = appImage("Screens");
    ownParts.push_back(screens);
    ownParts.push_back(entry(applications, "monitors.xml", "Name=Screens\nExec=" + screens.string() + "\n"));

    // 5. An app the package manager owns: its profile stays unless ticked.
    const fs::path packaged = "/usr/bin/jq";
    ASSERT_TRUE(fs::exists(packaged)) << "the bootstrap installs jq";
    entry(system, "webbrowser", "Name=Webbrowser\nExec=" + packaged.string() + "\n");
    file(home / ".config/webbrowser/Default/Bookmarks", "{\"roots\": {}}\n");
    file(home / ".config/webbrowser/Default/Login Data", "saved passwords");

    const auto before = fingerprints(home);
    const auto isOwnPart = [&](const std::string& path) {
        return std::any_of(ownParts.begin(), ownParts.end(),
                           [&](const fs::path& part) { return path == part.string() || isWithin(path, part); });
    };

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    auto environment = app.environment(home);
    putStubsFirst(environment, stubs);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app));
    ASSERT_TRUE(app.click(QStringLiteral("nav.uninstaller")));

    // Every launcher is listed under its own name, the game store and the
    // packaged app its own entry hides under theirs.
    const QStringList removed{"Owned",  "Glint",  "Placer",     "Avatar",      "Statey", "Termy",  "Folders",
                              "Editor", "Sharer", "Report",     "Mixer",       "Xtool",  "Viewer", "Letters",
                              "Portal", "Browsr", "GitBrowser", "CodeTarball", "Screens"};
    const QStringList staying{"Webbrowser", "Steam", "Code"};
    // A web app goes when its browser goes; the other game and the app that
    // shares an icon stay.
    const QStringList kept{"HalfLife", "Cosharer"};
    const auto listed = [&](const QString& name) { return app.find(QStringLiteral("appTile.") + name).has_value(); };
    // The grid makes the tiles near sight; the rest are met as the rounds
    // below clear the grid.
    for (const auto& name : {"Avatar", "Browsr", "Code", "CodeTarball", "MailWeb"})
        ASSERT_TRUE(AppDriver::waitFor([&] { return listed(name); }, std::chrono::seconds(60)))
            << name << " among " << app.shownNames(QStringLiteral("appTile")).join(',').toStdString();

    // The apps that may go, a review for the tiles the window shows at a
    // time, each confirmed as offered; the ones gone make room for the next.
    QStringList left = removed;
    for (int round = 0; !left.isEmpty(); ++round) {
        ASSERT_LT(round, 6) << left.join(',').toStdString();
        QStringList picked;
        for (const auto& name : left)
            if (inSight(app, QStringLiteral("appTile.") + name)) picked.push_back(name);
        ASSERT_FALSE(picked.isEmpty()) << left.join(',').toStdString();
        for (const auto& name : picked)
            ASSERT_TRUE(select(app, QStringLiteral("appTile.") + name)) << name.toStdString();
        ASSERT_TRUE(openReview(app));
        ASSERT_TRUE(app.screenshot(QStringLiteral("0%1-claims-review.png").arg(round)));
        ASSERT_TRUE(confirmAndFinish(app));
        for (const auto& name : picked) {
            ASSERT_TRUE(AppDriver::waitFor([&] { return !listed(name); })) << name.toStdString();
            left.removeAll(name);
        }
    }

    // The apps their package manager or the system keeps: everything of
    // theirs is offered unticked, and the review says they stay installed.
    for (const auto& name : staying) ASSERT_TRUE(select(app, QStringLiteral("appTile.") + name)) << name.toStdString();
    ASSERT_TRUE(openReview(app));
    for (const auto& name : staying) {
        const auto ownership = QStringLiteral("uninstallReview.app.") + name + QStringLiteral(".ownership");
        EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(ownership).contains(QLatin1String("stays installed")); }))
            << name.toStdString() << ": " << app.text(ownership).toStdString();
    }
    std::vector<QString> rows;
    ASSERT_TRUE(AppDriver::waitFor([&] {
        rows = reviewRows(app, static_cast<int>(staying.size()));
        return rows.size() >= static_cast<std::size_t>(staying.size());
    })) << rows.size();
    for (const auto& row : rows) EXPECT_FALSE(isTicked(app, row)) << row.toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("10-claims-staying-review.png")));
    ASSERT_TRUE(app.click(QStringLiteral("uninstallReview.cancel")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("uninstallReview")); }));
    for (const auto& list : {staying, kept})
        for (const auto& name : list) EXPECT_TRUE(listed(name)) << name.toStdString();
    app.stop();

    // Only the apps' own parts moved, each to the Trash; every other file
    // is where it was, byte for byte.
    const auto after = fingerprints(home);
    for (const auto& [path, print] : before) {
        if (isOwnPart(path)) {
            EXPECT_FALSE(after.contains(path)) << "an own part stayed: " << path;
            continue;
        }
        const auto now = after.find(path);
        EXPECT_TRUE(now != after.end() && now->second == print) << "moved or changed: " << path;
    }
    for (const auto& path : trashedPaths(home)) EXPECT_TRUE(isOwnPart(path)) << "moved to the Trash: " << path;
}

}  // namespace
}  // namespace vantorel::e2e

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "EndToEndSupport.h"

namespace vantorel::e2e {
namespace {

// The machine the application runs on, made inside a mount namespace of
// its own: a service manager that keeps the admin helper's socket enabled
// whatever is asked of it, and an administrator who refuses its removal.
// Nothing of it reaches the machine's own mounts.
class SelfUninstallEndToEnd : public EndToEnd {
protected:
    // $1 the service manager to stand in, $2 the refusing prompt; then the
    // command to run in their place.
    static QStringList inNamespace(const fs::path& systemctl, const fs::path& pkexec, const QStringList& command) {
        const QString script = QStringLiteral(
            "set -e; mount -t tmpfs -o mode=0755 self-uninstall-run /run; mkdir -p /run/systemd/system; "
            "mount --bind \"$1\" /usr/bin/systemctl; "
            "if [ -e /usr/bin/pkexec ]; then mount --bind \"$2\" /usr/bin/pkexec; fi; shift 2; exec \"$@\"");
        return QStringList{QStringLiteral("--mount"),
                           QStringLiteral("--propagation"),
                           QStringLiteral("private"),
                           QStringLiteral("--"),
                           QStringLiteral("/bin/sh"),
                           QStringLiteral("-c"),
                           script,
                           QStringLiteral("sh"),
                           QString::fromStdString(systemctl.string()),
                           QString::fromStdString(pkexec.string())} +
               command;
    }

    static fs::path script(const fs::path& folder, const char* name, const char* body) {
        fs::create_directories(folder);
        const auto path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        return path;
    }
};

// A part that stays on is fixed in the desktop's Login Items; this desktop
// has none to open, so the fix quits, as the sheet's Quit does, and leaves
// the application where it was.
TEST_F(SelfUninstallEndToEnd, OpenLoginItemsOfAStuckPartQuitsTheApplication) {
    const auto runFolder = freshRunFolder("self-uninstall");
    const auto home = runFolder / "home";
    const auto tools = runFolder / "tools";
    const auto systemctl = script(tools, "systemctl",
                                  "[ \"$1\" = is-enabled ] && [ \"$2\" = local.vantorel.helper.socket ] || exit 1\n"
                                  "echo enabled\n");
    const auto pkexec = script(tools, "pkexec", "exit 126\n");
    const auto tried =
        run(QStringLiteral("/usr/bin/unshare"), inNamespace(systemctl, pkexec, {QStringLiteral("/bin/true")}),
            QProcessEnvironment::systemEnvironment());
    if (tried.exitCode != 0)
        GTEST_SKIP() << "this machine refuses a private mount namespace or its mounts (or has no systemctl to stand "
                        "in for): "
                     << tried.output.toStdString();

    AppDriver::makeReturningUser(home);
    // One installed program, so the list has something that a search for
    // Brisklet does not match.
    fs::create_directories(runFolder / "share/applications");
    std::ofstream(runFolder / "share/applications/tally.desktop")
        << "[Desktop Entry]\nType=Application\nName=Tally\nExec=/usr/bin/true\n";

    AppDriver app(runFolder);
    ASSERT_TRUE(app.start(QStringLiteral("/usr/bin/unshare"),
                          inNamespace(systemctl, pkexec, {QStringLiteral(VANTOREL_EXECUTABLE)}), app.environment(home)))
        << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. The uninstaller, searched for Brisklet itself, offers its removal.
    ASSERT_TRUE(app.click(QStringLiteral("nav.uninstaller")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("appTile.Tally")); }, std::chrono::seconds(60)))
        << app.shownNames(QStringLiteral("appTile")).join(',').toStdString();
    ASSERT_TRUE(app.click(QStringLiteral("uninstallSearch")));
    for (const char* letter : {"b", "r"}) ASSERT_TRUE(app.key(QString::fromLatin1(letter)));
    const auto offer = QStringLiteral("uninstallEmptyState.selfUninstall");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(offer); }));
    ASSERT_TRUE(app.click(offer));

    // 2. The admin helper is listed; the removal stops at it.
    ASSERT_TRUE(AppDriver::waitFor([&] {
        return app.isShown(QStringLiteral("selfUninstallSheet.row.part.adminHelper"));
    })) << app.shownNames(QStringLiteral("selfUninstallSheet")).join(',').toStdString();
    ASSERT_TRUE(app.click(QStringLiteral("selfUninstallSheet.button.uninstall")));
    const auto fix = QStringLiteral("selfUninstallFactRow.fix");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(fix); }, std::chrono::seconds(60)))
        << app.shownNames(QStringLiteral("selfUninstall")).join(',').toStdString();
    EXPECT_EQ(app.text(fix), "Open Login Items");

    // 3. Its fix ends the application.
    ASSERT_TRUE(app.click(fix));
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(60)), 0);

    // Nothing moved: the application, its settings and an empty Trash.
    EXPECT_TRUE(fs::exists(VANTOREL_EXECUTABLE));
    EXPECT_TRUE(fs::exists(home / ".config/local.vantorel.app/defaults.json"));
    EXPECT_TRUE(trashedPaths(home).empty());
}

}  // namespace
}  // namespace vantorel::e2e

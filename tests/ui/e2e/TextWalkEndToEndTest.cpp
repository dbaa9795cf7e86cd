#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <fstream>
#include <map>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"
#include "support/FlatpakDeployment.h"
#include "support/OtherPlatformWords.h"

namespace vantorel::e2e {
namespace {

// What Qt prints when a view goes wrong at run time (a binding's error, an
// item made with nowhere to go, a tray icon shown without its image), and
// what the Trash watcher prints when it gives up on a folder.
const QRegularExpression viewWarning(QStringLiteral(
    "\\.qml:\\d+|Created graphical object|QQmlComponent|QSystemTrayIcon|TypeError|ReferenceError|cannot watch"));

class TextWalkEndToEnd : public EndToEnd {
protected:
    // A Linux home with something on every page: program caches, a Flatpak
    // and a packaged program with their data in the home, two sets of
    // identical files, and no Trash yet.
    static void writeHome(const fs::path& runFolder, const fs::path& home) {
        fixtures::FixtureTree tree(home);
        tree.writePatternedFile(".cache/pip/http/a/b/c/0123456789abcdef", 3'000'000, 1);
        tree.writePatternedFile(".cache/thumbnails/normal/0123.png", 400'000, 2);
        tree.writePatternedFile(".cache/mesa_shader_cache/index", 900'000, 3);
        tree.writePatternedFile("Projects/site/node_modules/left-pad/index.js", 2'000'000, 4);
        std::ofstream(home / "Projects/site/package.json") << "{\"name\":\"site\"}\n";

        const auto desktopEntry = [](const fs::path& file, const std::string& keys) {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << keys;
        };
        desktopEntry(home /
                         ".local/share/flatpak/app/org.example.Flatapp/current/active/export/share/applications/"
                         "org.example.Flatapp.desktop",
                     "Name=Flatapp\nExec=flatpak run org.example.Flatapp\n");
        tree.writePatternedFile(".local/share/flatpak/app/org.example.Flatapp/current/active/files/bin/flatapp", 50'000,
                                5);
        fixtures::writeFlatpakMetadata(home / ".local/share/flatpak/app/org.example.Flatapp");
        tree.writePatternedFile(".var/app/org.example.Flatapp/config/settings", 4'000, 6);
        // A program the package manager owns, with a long name so its
        // ownership line has to wrap.
        desktopEntry(runFolder / "share/applications/jqtool.desktop",
                     "Name=Jqtool Command Line JSON Processor\nExec=/usr/bin/jq\n");
        tree.writePatternedFile(".config/Jqtool Command Line JSON Processor/history", 3'000, 7);

        constexpr int64_t mebibyte = 1'048'576;
        for (const char* copy : {"Documents/Report.pdf", "Downloads/Report (1).pdf"})
            tree.writePatternedFile(copy, 7 * mebibyte, 21);
        for (const char* copy : {"Music/Mixtape.mp3", "Downloads/Mixtape.mp3", "Desktop/Mixtape copy.mp3"})
            tree.writePatternedFile(copy, 6 * mebibyte, 22);
    }

    // Everything the window shows now, kept under `where`.
    void look(AppDriver& app, const QString& where, const QString& window = {}) {
        printed += app.output();
        const auto texts = app.shownTexts(window);
        EXPECT_FALSE(texts.isEmpty()) << where.toStdString() << " shows no text";
        seen[where] += texts;
    }

    // Opens a sidebar row's page and looks at it once it is the shown one.
    bool visit(AppDriver& app, const QString& row) {
        if (!app.click(row)) return false;
        const bool arrived = AppDriver::waitFor([&] {
            const auto item = app.find(row);
            return item && item->value("isSelected").toBool() && !app.shownNames(QStringLiteral("tabBody.")).isEmpty();
        });
        EXPECT_TRUE(arrived) << row.toStdString() << " did not open its page";
        if (arrived) look(app, row);
        return arrived;
    }

    // The sidebar's own rows (its pages), not their parts.
    static QStringList sidebarRows(AppDriver& app) {
        static const QRegularExpression row(QStringLiteral("^(nav|shortcut)\\.[A-Za-z]+$"));
        QStringList rows;
        for (const auto& name : app.shownNames(QStringLiteral("")))
            if (row.match(name).hasMatch() && !rows.contains(name)) rows << name;
        return rows;
    }

    void expectNoOtherPlatformWords() {
        for (const auto& [where, texts] : seen)
            for (const auto& text : texts)
                // "objectName: text": the name is the code's, the text the user's.
                EXPECT_FALSE(text.section(QStringLiteral(": "), 1, -1).contains(fixtures::otherPlatformWords()))
                    << where.toStdString() << " shows \"" << text.toStdString() << "\"";
    }

    void expectNoViewWarnings() {
        for (const auto& line : printed.split(QLatin1Char('\n')))
            EXPECT_FALSE(line.contains(viewWarning)) << "the application printed: " << line.toStdString();
    }

    QString printed;
    std::map<QString, QStringList> seen;
};

TEST_F(TextWalkEndToEnd, EveryPageSheetAndCardSpeaksOfThisSystemAndTheWindowPrintsNoWarning) {
    const auto runFolder = freshRunFolder("text-walk");
    const auto home = runFolder / "home";
    writeHome(runFolder, home);
    ASSERT_FALSE(fs::exists(home / ".local/share/Trash")) << "the walk starts on a home without a Trash";

    // With the tray icon, whose start is part of every start.
    AppDriver::makeReturningUser(home, true);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. Every page of the sidebar.
    const auto rows = sidebarRows(app);
    ASSERT_GE(rows.size(), 5) << rows.join(',').toStdString();
    for (const auto& row : rows) {
        if (row == QLatin1String("nav.ramTools")) continue;  // a sheet, below
        ASSERT_TRUE(visit(app, row));
        ASSERT_TRUE(app.screenshot(QStringLiteral("page-%1.png").arg(row)));
    }

    // 2. The memory sheet.
    ASSERT_TRUE(app.click(QStringLiteral("nav.ramTools")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("memoryToolsSheet")); }))
        << app.shownNames(QStringLiteral("memory")).join(',').toStdString();
    look(app, QStringLiteral("memory sheet"));
    ASSERT_TRUE(app.click(QStringLiteral("memoryTools.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("memoryToolsSheet")); }));

    // 3. The disk map, measured to its end.
    ASSERT_TRUE(visit(app, QStringLiteral("nav.overview")));
    const QString mapRow = QStringLiteral("overview.everythingElseRow");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(mapRow); }, std::chrono::seconds(60)));
    ASSERT_TRUE(scrollIntoView(app, QStringLiteral("overview.scroll"), QStringLiteral("overview.scroll"), mapRow));
    ASSERT_TRUE(app.click(mapRow));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("everythingElseView")); }));
    ASSERT_TRUE(AppDriver::waitFor(
        [&] { return app.text(QStringLiteral("everythingElse.measureAgain")) == QLatin1String("Measure again"); },
        std::chrono::seconds(120)));
    look(app, QStringLiteral("disk map"));
    ASSERT_TRUE(app.screenshot(QStringLiteral("disk-map.png")));

    // 4. The uninstall review of a packaged program and of a Flatpak.
    ASSERT_TRUE(visit(app, QStringLiteral("nav.uninstaller")));
    for (const char* name : {"Jqtool Command Line JSON Processor", "Flatapp"}) {
        const QString tile = QStringLiteral("appTile.") + QString::fromLatin1(name);
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(tile); }, std::chrono::seconds(60)))
            << app.shownNames(QStringLiteral("appTile")).join(',').toStdString();
        ASSERT_TRUE(app.click(tile));
        ASSERT_TRUE(AppDriver::waitFor([&] {
            const auto button = app.find(QStringLiteral("header.primaryButton"));
            return button && button->value("enabled").toBool();
        }));
        ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("uninstallReview.item.0.0")); }));
        look(app, QStringLiteral("uninstall review of ") + QString::fromLatin1(name));
        ASSERT_TRUE(app.screenshot(QStringLiteral("review-%1.png").arg(QString::fromLatin1(name).section(' ', 0, 0))));
        ASSERT_TRUE(app.key(QStringLiteral("Escape")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("uninstallReview")); }));
        ASSERT_TRUE(app.click(tile));  // untick it again
    }

    // 5. The extra copies: the finder, its sheet, the cleanup's end, and
    //    the list after its sets left.
    ASSERT_TRUE(app.click(QStringLiteral("shortcut.duplicates")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFilesView")); }));
    const auto tryLower = QStringLiteral("largeFiles.tryLower");
    for (const char* button : {"Try 50 MB", "Try 5 MB"}) {
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(tryLower) == button && app.isShown(tryLower); },
                                       std::chrono::seconds(90)))
            << app.text(tryLower).toStdString();
        ASSERT_TRUE(app.click(tryLower));
    }
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.shownNames(QStringLiteral("duplicateCard.")).size() >= 2; },
                                   std::chrono::seconds(90)));
    look(app, QStringLiteral("extra copies"));
    ASSERT_TRUE(app.click(QStringLiteral("largeFiles.deleteExtraCopies")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("duplicateCleanupSheet")); }));
    look(app, QStringLiteral("extra copies sheet"));
    ASSERT_TRUE(app.screenshot(QStringLiteral("extra-copies-sheet.png")));
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    look(app, QStringLiteral("cleanup result"));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.shownNames(QStringLiteral("duplicateCard.")).isEmpty(); }));
    look(app, QStringLiteral("extra copies after the cleanup"));

    // 6. The sidebar's Trash card followed the first move into a Trash
    //    that did not exist when the window opened.
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("trashSize")).contains(aSize); }))
        << app.text(QStringLiteral("trashSize")).toStdString();

    // 7. Every page once more, now that every scan has had its say.
    for (const auto& row : rows)
        if (row != QLatin1String("nav.ramTools")) ASSERT_TRUE(visit(app, row));

    printed += app.output();
    app.stop();
    printed += app.output();
    expectNoOtherPlatformWords();
    expectNoViewWarnings();
}

}  // namespace
}  // namespace vantorel::e2e

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <chrono>

#include "EndToEndSupport.h"

namespace vantorel::e2e {
namespace {

using namespace std::chrono_literals;

// What the window has drawn so far, and what runs in it.
struct Frames {
    qint64 count = -1;
    double quietMs = 0;
    bool minimized = false;
    QJsonArray animations;
};

Frames framesOf(AppDriver& app) {
    const auto answer = app.request({{"op", "frames"}});
    if (!answer || !answer->value("ok").toBool()) return {};
    return {answer->value("frames").toInteger(), answer->value("quietMs").toDouble(),
            answer->value("minimized").toBool(), answer->value("animations").toArray()};
}

QString described(const QJsonArray& animations) {
    return QString::fromUtf8(QJsonDocument(animations).toJson(QJsonDocument::Compact));
}

// The page has come to rest: nothing animates in it, and the window has
// drawn nothing for a while. A page that never rests fails here, with what
// still runs.
bool settles(AppDriver& app, const QString& page) {
    Frames last;
    const bool settled = AppDriver::waitFor(
        [&] {
            last = framesOf(app);
            return last.count >= 0 && last.animations.isEmpty() && last.quietMs >= 1000;
        },
        120s);
    if (!settled)
        ADD_FAILURE() << page.toStdString()
                      << " never came to rest; running: " << described(last.animations).toStdString();
    return settled;
}

// The frames drawn over two seconds from now.
qint64 framesOverTwoSeconds(AppDriver& app) {
    const auto before = framesOf(app).count;
    QTest::qWait(2000);
    return framesOf(app).count - before;
}

struct Page {
    const char* row;
    const char* view;
    // Moves by design while shown: the Overview's floating icon, the
    // Protection page's crawler.
    bool moves;
};

// Every page and shortcut of the sidebar, on the demo home.
constexpr Page pages[] = {
    {"nav.appCaches", "appCachesView", false},         {"nav.devTools", "devToolsView", false},
    {"nav.browserCaches", "browserCachesView", false}, {"nav.largeFiles", "largeFilesView", false},
    {"nav.uninstaller", "uninstallView", false},       {"shortcut.storage", "overviewView", false},
    {"shortcut.privacy", "browserCachesView", false},  {"shortcut.duplicates", "largeFilesView", false},
    {"nav.settings", "settingsView", false},           {"nav.overview", "overviewView", true},
    {"nav.protection", "protectionView", true},
};

class IdleEndToEnd : public EndToEnd {
protected:
    void SetUp() override {
        // A folder of each case's own: the cases may run side by side.
        const auto runFolder =
            freshRunFolder(std::string("idle-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        const auto demo = runFolder / "demo";
        const auto built = run(QStringLiteral(VANTOREL_DEMO_HOME_BUILDER), {QString::fromStdString(demo.string())},
                               QProcessEnvironment::systemEnvironment());
        ASSERT_EQ(built.exitCode, 0) << built.output.toStdString();
        const auto home = demo / "Users/demo";
        AppDriver::makeReturningUser(home);
        app = std::make_unique<AppDriver>(runFolder);
        ASSERT_TRUE(app->start(QStringLiteral(VANTOREL_EXECUTABLE), {}, app->environment(home)))
            << app->output().toStdString();
        ASSERT_TRUE(hasSidebar(*app));
    }

    bool open(const Page& page) {
        const auto view = QString::fromLatin1(page.view);
        return app->click(QString::fromLatin1(page.row)) && AppDriver::waitFor([&] { return app->isShown(view); }, 30s);
    }

    std::unique_ptr<AppDriver> app;

    // A page at rest costs nothing: once its scan and its entrance are over
    // it draws no frame until something on it changes. Only a decoration
    // that moves by design keeps drawing, and only while it shows. Each
    // case walks a part of the sidebar, so none runs for minutes.
    void walkSettledPages(std::size_t first, std::size_t end) {
        for (std::size_t at = first; at < end && at < std::size(pages); ++at) {
            const Page& page = pages[at];
            SCOPED_TRACE(page.row);
            if (!app->find(QString::fromLatin1(page.row))) continue;  // not offered on this machine
            ASSERT_TRUE(open(page)) << page.row;
            if (page.moves) {
                EXPECT_GT(framesOverTwoSeconds(*app), 0) << page.view << " stopped its decoration while shown";
                continue;
            }
            if (!settles(*app, QString::fromLatin1(page.view))) continue;
            const auto drawn = framesOverTwoSeconds(*app);
            EXPECT_EQ(drawn, 0) << page.view
                                << " drew at rest; running: " << described(framesOf(*app).animations).toStdString();
        }
    }
};

TEST_F(IdleEndToEnd, ASettledPageOfTheFirstHalfDrawsNoFramesUnlessItMovesByDesign) {
    walkSettledPages(0, std::size(pages) / 2);
}

TEST_F(IdleEndToEnd, ASettledPageOfTheSecondHalfDrawsNoFramesUnlessItMovesByDesign) {
    walkSettledPages(std::size(pages) / 2, std::size(pages));
}

// A minimized window draws nothing, even on a page whose decoration moves,
// and its page moves again once the window is brought back.
TEST_F(IdleEndToEnd, AMinimizedWindowDrawsNothingAndMovesAgainWhenRestored) {
    for (const auto& page : pages) {
        if (!page.moves) continue;
        SCOPED_TRACE(page.row);
        ASSERT_TRUE(open(page));
        ASSERT_GT(framesOverTwoSeconds(*app), 0) << page.view << " moves while shown";

        ASSERT_TRUE(app->request({{"op", "minimize"}}).has_value());
        ASSERT_TRUE(AppDriver::waitFor([&] { return framesOf(*app).minimized; }, 10s));
        // What was on its way to the screen when it was minimized has landed.
        AppDriver::waitFor([&] { return framesOf(*app).quietMs >= 500; }, 10s);
        EXPECT_EQ(framesOverTwoSeconds(*app), 0)
            << "drawn while minimized; running: " << described(framesOf(*app).animations).toStdString();

        ASSERT_TRUE(app->request({{"op", "restore"}}).has_value());
        ASSERT_TRUE(AppDriver::waitFor([&] { return !framesOf(*app).minimized; }, 10s));
        const auto restored = framesOf(*app).count;
        EXPECT_TRUE(AppDriver::waitFor([&] { return framesOf(*app).count > restored; }, 10s))
            << page.view << " moves again once the window is back";
    }
}

}  // namespace
}  // namespace vantorel::e2e

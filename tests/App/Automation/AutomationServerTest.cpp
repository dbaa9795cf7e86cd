#include <gtest/gtest.h>

#include <QJsonArray>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "App/Automation/AutomationServer.h"
#include "support/QmlHarness.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

TEST(AutomationServer, ListensOnlyInAPrivateFolderOfThisUser) {
    QTemporaryDir base;
    const fs::path root = base.path().toStdString();
    const auto folder = [&](const char* name, fs::perms perms) {
        fs::create_directory(root / name);
        fs::permissions(root / name, perms);
        return (root / name / "automation.socket").string();
    };
    const auto privateFolder = folder("private", fs::perms::owner_all);
    const auto groupReadable = folder("group", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const auto worldWritable = folder("world", fs::perms::owner_all | fs::perms::others_all);
    const auto othersFolder = folder("others", fs::perms::owner_all);
    ASSERT_EQ(::chown((root / "others").c_str(), 65534, 65534), 0);
    fs::create_directory_symlink(root / "private", root / "link");
    std::ofstream(root / "file") << "x";

    const struct {
        std::string path;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {privateFolder, nullptr},
        {groupReadable, "its folder is open to other users"},
        {worldWritable, "its folder is open to other users"},
        {othersFolder, "its folder belongs to another user"},
        {(root / "link/automation.socket").string(), "its folder is not a directory"},
        {(root / "file/automation.socket").string(), "its folder is not a directory"},
        {(root / "missing/automation.socket").string(), "its folder cannot be read: No such file or directory"},
        {"relative/automation.socket", "the socket path is not an absolute file path"},
    };
    for (const auto& c : cases) {
        const auto refusal = AutomationServer::refusalForSocketPath(c.path);
        if (c.refusal)
            EXPECT_EQ(refusal, std::optional<std::string>(c.refusal)) << c.path;
        else
            EXPECT_EQ(refusal, std::nullopt) << c.path;
    }
}

class AutomationRequests : public ::testing::Test {
protected:
    void SetUp() override {
        window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
Window {
    id: window
    property int clicks: 0
    property int returns: 0
    visible: true
    width: 400
    height: 300
    Rectangle {
        objectName: "target"
        x: 100; y: 100; width: 80; height: 40
        property string text: "Press me"
        MouseArea { anchors.fill: parent; onClicked: window.clicks += 1 }
    }
    Rectangle { objectName: "hidden"; visible: false; width: 10; height: 10 }
    Item {
        objectName: "keys"
        focus: true
        Keys.onReturnPressed: window.returns += 1
    }
})"));
        ASSERT_TRUE(window);
        qobject_cast<QQuickWindow*>(window.get())->requestActivate();
        fixtures::QmlHarness::process(50);
    }

    QJsonObject ask(QJsonObject request) { return server.handle(request); }

    fixtures::QmlHarness harness;
    std::unique_ptr<QObject> window;
    AutomationServer server;
};

TEST_F(AutomationRequests, ClicksTheCentreOfAShownItemAndPressesKeys) {
    EXPECT_TRUE(ask({{"op", "click"}, {"name", "target"}}).value("ok").toBool());
    fixtures::QmlHarness::process(20);
    EXPECT_EQ(window->property("clicks").toInt(), 1);

    const auto hidden = ask({{"op", "click"}, {"name", "hidden"}});
    EXPECT_FALSE(hidden.value("ok").toBool());
    EXPECT_EQ(hidden.value("error").toString(), "no visible item named hidden");

    EXPECT_TRUE(ask({{"op", "key"}, {"key", "Return"}}).value("ok").toBool());
    EXPECT_EQ(window->property("returns").toInt(), 1);
    EXPECT_FALSE(ask({{"op", "key"}, {"key", "F13"}}).value("ok").toBool());
}

TEST_F(AutomationRequests, FindsListsAndPhotographsWhatIsShown) {
    const auto target = ask({{"op", "find"}, {"name", "target"}});
    EXPECT_TRUE(target.value("found").toBool());
    EXPECT_TRUE(target.value("visible").toBool());
    EXPECT_EQ(target.value("text").toString(), "Press me");
    const auto hidden = ask({{"op", "find"}, {"name", "hidden"}});
    EXPECT_TRUE(hidden.value("found").toBool());
    EXPECT_FALSE(hidden.value("visible").toBool());
    EXPECT_FALSE(ask({{"op", "find"}, {"name", "absent"}}).value("found").toBool());
    EXPECT_EQ(ask({{"op", "list"}, {"prefix", "ta"}}).value("names").toArray(), QJsonArray{"target"});

    QTemporaryDir folder;
    const auto path = folder.filePath(QStringLiteral("shot.png"));
    EXPECT_TRUE(ask({{"op", "screenshot"}, {"path", path}}).value("ok").toBool());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(ask({{"op", "dance"}}).value("ok").toBool());
}

}  // namespace
}  // namespace vantorel

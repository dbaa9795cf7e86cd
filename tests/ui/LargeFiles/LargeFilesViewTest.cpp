#include <gtest/gtest.h>

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Services/Store/StoreFixture.h"
#include "Utilities/FinderReveal.h"
#include "Utilities/State/DesktopLauncher.h"
#include "support/QmlHarness.h"

namespace vantorel::LargeFiles {
namespace {

using fixtures::QmlHarness;

struct LargeFilesRecordingLauncher : DesktopLauncher {
    std::vector<QUrl> opened;
    void showItemsInFileManager(const QStringList&, std::function<void(bool)> done) override { done(true); }
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    void setClipboardText(const QString&) override {}
};

struct LargeFilesRecordingDesktop : FinderReveal::Desktop {
    std::vector<std::filesystem::path> revealed;
    void reveal(const std::filesystem::path& url) override { revealed.push_back(url); }
    void setClipboardText(const std::string&) override {}
};

class LargeFilesViewTest : public vantorel::testing::StoreTest {
protected:
    void SetUp() override {
        store = makeStore();
        DesktopLauncher::setShared(launcher);
        FinderReveal::setDesktop(desktop);
    }
    void TearDown() override {
        window_.reset();
        store.reset();
        FinderReveal::setDesktop(nullptr);
        DesktopLauncher::setShared(nullptr);
    }
    void show() {
        QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
        window_ = harness_.create(
            QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    visible: true
    LargeFilesView {
        anchors.fill: parent
        store: window.store
    }
})"),
            {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}, {"width", 900}, {"height", 600}});
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QmlHarness::process(100);
    }
    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQuickItem* item(const QString& name) { return find(window()->contentItem(), name); }
    static QQuickItem* find(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (auto* child : root->childItems())
            if (auto* found = find(child, name)) return found;
        return nullptr;
    }
    void click(QQuickItem* target, QPointF at = {-1, -1}) {
        if (at.x() < 0) at = {target->width() / 2, target->height() / 2};
        QTest::mouseClick(window(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
        QmlHarness::process(50);
    }

    std::unique_ptr<KestroStore> store;
    std::shared_ptr<LargeFilesRecordingLauncher> launcher = std::make_shared<LargeFilesRecordingLauncher>();
    std::shared_ptr<LargeFilesRecordingDesktop> desktop = std::make_shared<LargeFilesRecordingDesktop>();

private:
    QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

TEST_F(LargeFilesViewTest, TheThumbnailPreviewsTheLocationRevealsAndAnywhereElseTicks) {
    const auto picture = home.path("Pictures/Beach.png");
    std::filesystem::create_directories(picture.parent_path());
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    LargeFile::Fields fields;
    fields.path = picture;
    fields.sizeBytes = 700'000'000;
    fields.category = LargeFileCategory::image;
    store->setLargeFiles({LargeFile::make(fields, home.path(""))});
    show();
    const auto id = QString::fromStdString(store->largeFiles()[0].id);
    const auto row = QStringLiteral("largeFileRow.") + id;
    ASSERT_TRUE(item(row));

    click(item(row + QStringLiteral(".preview")));
    ASSERT_EQ(launcher->opened.size(), 1u);
    EXPECT_EQ(launcher->opened[0].toLocalFile(), id);
    EXPECT_TRUE(store->largeFileSelection().ids().empty());

    click(item(row + QStringLiteral(".location")), {4, 4});
    ASSERT_EQ(desktop->revealed.size(), 1u);
    EXPECT_EQ(desktop->revealed[0].string(), id.toStdString());
    EXPECT_TRUE(store->largeFileSelection().ids().empty());

    click(item(row + QStringLiteral(".size")));
    EXPECT_TRUE(store->largeFileSelection().ids().contains(id.toStdString()));
    click(item(row + QStringLiteral(".check")));
    EXPECT_TRUE(store->largeFileSelection().ids().empty());

    // The picture's own thumbnail replaces the symbol.
    auto* thumbnail = item(row + QStringLiteral(".thumbnail"));
    ASSERT_TRUE(thumbnail);
    EXPECT_TRUE(QmlHarness::processUntil([&] { return thumbnail->property("hasThumbnail").toBool(); }, 30'000));
}

// A folder the scan could not read is told under the files it did find.
TEST_F(LargeFilesViewTest, TheListEndsWithTheFoldersTheScanCouldNotRead) {
    LargeFile::Fields fields;
    fields.path = home.path("Movies/Trip.mov");
    fields.sizeBytes = 900'000'000;
    fields.category = LargeFileCategory::video;
    store->setLargeFiles({LargeFile::make(fields, home.path(""))});
    LargeFileScanSummary summary;
    summary.unreadableRoots.push_back({home.path("Private"), "Permission denied"});
    store->setLargeFileScanSummary(summary);
    show();
    ASSERT_TRUE(item(QStringLiteral("largeFileRow.") + QString::fromStdString(store->largeFiles()[0].id)));
    auto* card = QmlHarness::shownItem(window()->contentItem(), QStringLiteral("largeFiles.listSummaryCard"));
    ASSERT_TRUE(card) << "the list has no summary at its end";
    EXPECT_EQ(card->property("unreadable").toStringList().size(), 1);
}

}  // namespace
}  // namespace vantorel::LargeFiles

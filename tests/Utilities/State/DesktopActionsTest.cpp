/*
 * Checks reveal, copy and preview without touching a real desktop. The fixture installs a
 * recording launcher, the actions reach it through the bridge, and each test then reads what was
 * recorded. Paths are normalized on the way, so the tests pass in "." and ".." parts and expect
 * them to be gone.
 */
#include <gtest/gtest.h>

#include "Utilities/FinderReveal.h"
#include "Utilities/State/DesktopBridge.h"
#include "Utilities/State/DesktopLauncher.h"
#include "Utilities/State/QuickLookPreview.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

// Stands in for the desktop: records requests, and answers the file
// manager call as told.
struct RecordingLauncher : DesktopLauncher {
    bool fileManagerAnswers = true;
    std::vector<QStringList> shownItems;
    std::vector<QUrl> opened;
    std::vector<QString> clipboard;
    // Calls done before returning, so a fallback has already run when the action returns and the
    // tests need no event loop.
    void showItemsInFileManager(const QStringList& fileUrls, std::function<void(bool)> done) override {
        shownItems.push_back(fileUrls);
        done(fileManagerAnswers);
    }
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    void setClipboardText(const QString& text) override { clipboard.push_back(text); }
};

class DesktopActionsTest : public ::testing::Test {
protected:
    // Sets the shared launcher before installing the bridge, so the actions have the recorder
    // behind them when a test begins.
    void SetUp() override {
        DesktopLauncher::setShared(launcher);
        DesktopBridge::install();
    }
    // Both hooks are process-wide, so they are cleared to keep a later test from reaching this
    // test's launcher.
    void TearDown() override {
        FinderReveal::setDesktop(nullptr);
        DesktopLauncher::setShared(nullptr);
    }

    fixtures::TempHome home;
    // Shared with the launcher hook, while the fixture keeps its own reference to read the
    // records. Each test gets a new one, so the lists start empty.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

}  // namespace

TEST_F(DesktopActionsTest, RevealAsksTheFileManagerForTheStandardizedItem) {
    FinderReveal::show(home.path("Library/Caches/../Logs/My App"));
    ASSERT_EQ(launcher->shownItems.size(), 1u);
    EXPECT_EQ(launcher->shownItems[0],
              QStringList{QUrl::fromLocalFile(QString::fromStdString(home.path("Library/Logs/My App").string()))
                              .toString(QUrl::FullyEncoded)});
    // The space arrives as %20, since the file manager is given encoded URLs and not plain paths.
    EXPECT_TRUE(launcher->shownItems[0][0].endsWith("/Library/Logs/My%20App"));
    EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(DesktopActionsTest, RevealOpensTheEnclosingFolderWhenNoFileManagerAnswers) {
    launcher->fileManagerAnswers = false;
    FinderReveal::show(home.path("Downloads/setup.dmg"));
    ASSERT_EQ(launcher->opened.size(), 1u);
    // The fallback opens the folder holding the item, not the item itself, which would launch the
    // disk image.
    EXPECT_EQ(launcher->opened[0].toLocalFile().toStdString(), home.path("Downloads").string());
}

TEST_F(DesktopActionsTest, CopiedPathsReachTheClipboardAndAnEmptyListLeavesIt) {
    FinderReveal::copyPaths({});
    EXPECT_TRUE(launcher->clipboard.empty());
    FinderReveal::copyPaths({home.path("a/./b"), home.path("Caf\u00e9")});
    ASSERT_EQ(launcher->clipboard.size(), 1u);
    // Both paths go into one clipboard entry, joined by a line feed with none at the end.
    EXPECT_EQ(launcher->clipboard[0].toStdString(), home.path("a/b").string() + "\n" + home.path("Caf\u00e9").string());
}

TEST_F(DesktopActionsTest, PreviewOpensTheFileWithItsDefaultApplication) {
    // The root path stands for no preview yet, so this expects that nothing was previewed earlier
    // in the process.
    EXPECT_EQ(QuickLookPreview::currentURL(), "/");
    QuickLookPreview::show(home.path("Movies/./clip.mov"));
    EXPECT_EQ(QuickLookPreview::currentURL(), home.path("Movies/clip.mov"));
    ASSERT_EQ(launcher->opened.size(), 1u);
    EXPECT_EQ(launcher->opened[0].toLocalFile().toStdString(), home.path("Movies/clip.mov").string());
}

/*
 * Checks the text and buttons that the detail panel shows for a selected tile. Most tests build an
 * item by hand, pass it to detailContent with a group, an optional hint and a flag, and compare
 * the plain values that come back, so they need no window or store. The last test goes through
 * EverythingElseDetailModel instead: it connects a page model to the fixture's stores, selects
 * tiles by id and catches the opened URL in a recording launcher.
 */
#include <gtest/gtest.h>

#include "EverythingElseFixture.h"
#include <QTest>

#include "Utilities/Formatting.h"
#include "Utilities/State/DesktopLauncher.h"
#include "Views/EverythingElse/EverythingElseDetailModel.h"
#include "Views/EverythingElse/EverythingElseStyle.h"

namespace vantorel::everythingElse {
namespace {

using Group = EverythingElseGroup;
using Item = EverythingElseItem;

// The default size is one decimal gigabyte, which is where the "1 GB" expected by the first test
// comes from. Both byte fields get the same value, so no test here depends on a difference between
// them.
EverythingElseFolder detailFolder(const std::string& path, Group group, int64_t bytes = everythingElseGB) {
    EverythingElseFolder folder;
    folder.path = path;
    folder.bytes = bytes;
    folder.measuredBytes = bytes;
    folder.group = group;
    return folder;
}

// Default-constructed and shared by the detailContent tests, so what they expect comes from the
// item, the hint and the flag rather than from measured totals.
const EverythingElseBreakdown detailBreakdown;

TEST(EverythingElseDetailPanel, AFolderWithoutAdviceShowsItsLocationTheWhyAndOnlyShowInFinder) {
    const auto folder = detailFolder("/home/me/Library/Application Support/Notes", Group::appData);
    const Item item{Group::appData, Item::Folder{folder}, folder.bytes};
    const auto content = detailContent(detailBreakdown, Group::appData, &item, std::nullopt, true);
    // The expected text goes through the same formatter as a displayed path, so the check holds
    // whichever way the home folder is written.
    EXPECT_EQ(content.note, QString::fromStdString(displayDirectoryPath(folder.url())));
    EXPECT_TRUE(content.showsWhy);
    EXPECT_EQ(content.whyText, EverythingElseStyle::whyNotCleanable(Group::appData));
    EXPECT_TRUE(content.showsFinder);
    EXPECT_EQ(content.adviceTitle, "");
    EXPECT_FALSE(content.showsOpenTrash);
    EXPECT_EQ(content.title, "Notes");
    EXPECT_EQ(content.badge, "App Data");
    EXPECT_EQ(content.sizeText, "1 GB");
}

TEST(EverythingElseDetailPanel, AdviceWithoutAnActionPrecedesTheLocationAndAddsNoButton) {
    const auto folder = detailFolder("/Users/guest", Group::otherUsers);
    const Item item{Group::otherUsers, Item::Folder{folder}, folder.bytes};
    // The second field is the optional action. Without one the advice becomes the first line of
    // the note, with the location after a line break, and the button title stays empty.
    const EverythingElseFolderHint hint{"Ask that user to free it.", std::nullopt};
    const auto content = detailContent(detailBreakdown, Group::otherUsers, &item, hint, true);
    EXPECT_EQ(content.note, "Ask that user to free it.\n" + QString::fromStdString(displayDirectoryPath(folder.url())));
    EXPECT_EQ(content.adviceTitle, "");
    // The same item with an action in its hint: the button takes the action's own label, not the
    // advice sentence.
    const EverythingElseFolderHint steam{
        "Uninstall it from Steam.", EverythingElseFolderHint::OpenURL{"steam://uninstall/70", "Uninstall in Steam"}};
    EXPECT_EQ(detailContent(detailBreakdown, Group::otherApps, &item, steam, true).adviceTitle, "Uninstall in Steam");
}

TEST(EverythingElseDetailPanel, RollUpsListAtMostSixAndCountTheRest) {
    std::vector<EverythingElseFolder> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back(detailFolder("/home/me/Documents/f" + std::to_string(i), Group::documents));
    struct Case {
        const char* name;
        // Its first value is how many folders the roll-up stands for, its second the folders it
        // carries by name. The count can be larger than the list.
        Item::Smaller smaller;
        const char* note;
        size_t rows;
        const char* more;
    };
    // The remainder is taken from the count, not from the carried list: nine folders with eight
    // carried give six rows and 9 - 6 = 3 more, where the list alone would give 2. A count of zero
    // selects the loose-files sentence, and a count with nothing carried drops "These are the
    // biggest."
    const Case cases[] = {
        {"loose files",
         {0, {}},
         "Files that sit directly in these folders rather than in a folder of their own.",
         0,
         ""},
        {"nine carrying eight",
         {9, eight},
         "Each is too small to show on the map by itself. These are the biggest.",
         6,
         "and 3 more"},
        {"all shown",
         {3, {eight[0], eight[1], eight[2]}},
         "Each is too small to show on the map by itself. These are the biggest.",
         3,
         ""},
        {"none carried", {4, {}}, "Each is too small to show on the map by itself.", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Item item{Group::documents, c.smaller, 10};
        const auto content = detailContent(detailBreakdown, Group::documents, &item, std::nullopt, true);
        EXPECT_EQ(content.note, c.note);
        EXPECT_EQ(content.smallerRows.size(), c.rows);
        EXPECT_EQ(content.moreText, c.more);
        EXPECT_FALSE(content.showsFinder);
    }
}

TEST(EverythingElseDetailPanel, TheTrashOpensAndALockedTrashOnlyExplains) {
    const Item trash{Group::trash, Item::System{}, 10};
    const auto open = detailContent(detailBreakdown, Group::trash, &trash, std::nullopt, true);
    EXPECT_TRUE(open.showsOpenTrash);
    EXPECT_EQ(open.note, EverythingElseStyle::detail(Group::trash));
    const Item locked{Group::trash, Item::Locked{}, 0};
    const auto closed = detailContent(detailBreakdown, Group::trash, &locked, std::nullopt, false);
    EXPECT_EQ(closed.note, "Needs Full Disk Access");
    EXPECT_FALSE(closed.showsOpenTrash);
    EXPECT_FALSE(closed.showsFinder);
    // Also a System item, like the Trash above, so this shows that the Open Trash button depends
    // on the group and not on the kind of item alone.
    const Item macOS{Group::macOS, Item::System{}, 10};
    EXPECT_FALSE(detailContent(detailBreakdown, Group::macOS, &macOS, std::nullopt, true).showsOpenTrash);
}

TEST(EverythingElseDetailPanel, AFolderNamedLikeItsGroupHasNoBadge) {
    const auto folder = detailFolder("/home/me/Documents", Group::documents);
    const Item item{Group::documents, Item::Folder{folder}, folder.bytes};
    EXPECT_EQ(detailContent(detailBreakdown, Group::documents, &item, std::nullopt, true).badge, "");
}

// Stands in for the desktop so that no real file manager opens. It keeps the URLs in call order
// and reports success for each request, calling done before showItemsInFileManager returns.
struct DetailRecordingLauncher : DesktopLauncher {
    std::vector<QUrl> opened;
    void showItemsInFileManager(const QStringList&, std::function<void(bool)> done) override { done(true); }
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    void setClipboardText(const QString&) override {}
};

class EverythingElseDetailActions : public EverythingElseFixture {};

TEST_F(EverythingElseDetailActions, OpenTrashOpensTheHomeTrashFolderAndTheWhyStartsFoldedForEachTile) {
    auto launcher = std::make_shared<DetailRecordingLauncher>();
    DesktopLauncher::setShared(launcher);
    // The file has to exist before the refresh is requested, because the wait below ends only once
    // the Trash store reports more than zero bytes.
    home.writeFileOfSize(".local/share/Trash/files/old.iso", 200'000);
    trash->requestRefresh(QStringLiteral("test"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return trash->trashBytes() > 0; }, 10'000));
    store->setEverythingElseMeasurement(measurement());
    EverythingElsePageModel page;
    page.setStore(store.get());
    page.setDiskStore(disk.get());
    page.setTrashStore(trash.get());
    EverythingElseDetailModel detail;
    detail.setPage(&page);
    // The Trash tile has a fixed id, while the folder tiles selected further down use their full
    // path as id. Those paths must match folders that measurement() reports.
    detail.setTileID("system.trash");
    ASSERT_TRUE(detail.isValid());
    EXPECT_TRUE(detail.showsOpenTrash());
    detail.openTrash();
    ASSERT_EQ(launcher->opened.size(), 1u);
    // The folder opened is the "files" directory inside the Trash, where the deleted item itself
    // lies, not the Trash directory above it.
    EXPECT_EQ(launcher->opened.front(),
              QUrl::fromLocalFile(QString::fromStdString(home.path(".local/share/Trash/files").string())));

    detail.setTileID(QString::fromStdString(home.path("Documents/Taxes").string()));
    ASSERT_TRUE(detail.isValid());
    // Unfolded on one valid tile first, so that the false expected after the switch can only come
    // from changing the tile.
    detail.setIsShowingWhy(true);
    detail.setTileID(QString::fromStdString(home.path("Documents/Holiday Photos").string()));
    EXPECT_FALSE(detail.isShowingWhy());
    DesktopLauncher::setShared(nullptr);
}

}  // namespace
}  // namespace vantorel::everythingElse

/*
 * Loads header items from QML through a harness, each with a real store behind it, and reads their
 * properties back as a page would show them. The store's flags and scan queue are the only inputs,
 * set before or after the item is created, and the event loop runs before the changed texts are
 * read.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include "Services/Store/StoreFixture.h"
#include "support/QmlHarness.h"

namespace vantorel::PageHeaders {
namespace {

class PageHeaderItemsTest : public testing::StoreTest {
protected:
    void SetUp() override { store = makeStore(); }
    // The variant carries a bare QObject pointer, so the fixture keeps ownership and the store
    // must outlive each use by the created item.
    QVariantMap withStore() const { return {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}}; }

    fixtures::QmlHarness harness;
    std::unique_ptr<KestroStore> store;
};

TEST_F(PageHeaderItemsTest, TheHeaderStatusGivesTheSubtitleAndTimesTheRunningScan) {
    auto status = harness.createType("PageHeaderStatus", withStore());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->property("subtitle").toString(), "");
    EXPECT_FALSE(status->property("visible").toBool()) << "nothing to time before a scan";

    store->setIsScanningAll(true);
    // Runs the event loop so that the store's change can reach the item's bindings before they are
    // read.
    fixtures::QmlHarness::process(20);
    EXPECT_EQ(status->property("subtitle").toString(), "Scanning App Caches and Developer Tools…");
    EXPECT_TRUE(status->property("text").toString().endsWith(" elapsed")) << "counting from its appearance";
    EXPECT_TRUE(status->property("visible").toBool());
}

TEST_F(PageHeaderItemsTest, ThePlaceholderNamesTheStepItWaitsFor) {
    // Large files wait behind the caches step, so the title names the waiting step and the detail
    // the running one.
    store->setScanQueue({ScanStep::cachesAndDevTools, {ScanStep::largeFiles}});
    auto props = withStore();
    props["copy"] = "largeFiles";
    auto placeholder = harness.createType("ScanStatusPlaceholder", props);
    ASSERT_TRUE(placeholder);
    fixtures::QmlHarness::process(20);
    auto* title = placeholder->findChild<QQuickItem*>("placeholderTitle");
    auto* detail = placeholder->findChild<QQuickItem*>("placeholderDetail");
    ASSERT_TRUE(title && detail);
    EXPECT_EQ(title->property("text").toString(), "Waiting to look for large files");
    EXPECT_EQ(detail->property("text").toString(),
              "Starts after Brisklet finishes scanning App Caches and Developer Tools.");
}

}  // namespace
}  // namespace vantorel::PageHeaders

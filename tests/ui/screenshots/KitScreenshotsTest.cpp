/*
 * Renders groups of QML kit components off a table and writes each group to a PNG file, once in
 * light and once in dark appearance. The test body runs once per appearance: it sets the
 * appearance, starts a QML harness, then wraps each table entry in a window, grabs it and saves
 * the picture. No picture is compared with a reference, so a pass means that every window was
 * created, grabbed and saved, not that it looks right. The table entry's name and the appearance
 * together form the file name.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// One picture's worth of components. Both pointers refer to string literals, so entries own
// nothing and stay valid for the whole run.
struct KitSample {
    // Becomes part of the file name and of the failure trace, as in "buttons-light.png". It must
    // be unique in the table, since a second entry with the same name would overwrite the first
    // picture, and it must hold only characters that suit a file name.
    const char* name;
    // Inserted as a child of the wrapper's Item, so it can use only what the wrapper imports and
    // must not reuse the id "content". Use one root element: siblings would overlap, because a
    // plain Item does not lay out its children. The raw strings need the "qml" delimiter because
    // some texts contain a parenthesis followed by a quote, as in "(45%)", which would end an
    // undelimited raw string early.
    const char* qml;  // the component, placed in a padded window of the page colour
};

// Each kit component in the states worth seeing.
const KitSample kKitSamples[] = {
    {"buttons", R"qml(Column { spacing: 8
        Row { spacing: 8
            AppButton { role: ButtonRole.Primary; text: "Clean Now" }
            AppButton { role: ButtonRole.Secondary; text: "Review" }
            AppButton { role: ButtonRole.Destructive; text: "Delete" }
            AppButton { role: ButtonRole.Quiet; text: "Later" }
            AppButton { role: ButtonRole.Soft; text: "Details" } }
        Row { spacing: 8
            AppButton { role: ButtonRole.Primary; size: ButtonSize.Small; text: "Small" }
            AppButton { role: ButtonRole.Primary; size: ButtonSize.Large; text: "Large"; systemImage: "sparkles" }
            AppButton { role: ButtonRole.Secondary; widthRule: ButtonWidthRule.Fixed; fixedWidth: 80; text: "A very long label" }
            AppButton { role: ButtonRole.Secondary; size: ButtonSize.Large; widthRule: ButtonWidthRule.Square; systemImage: "trash" }
            AppButton { role: ButtonRole.Primary; enabled: false; text: "Disabled" }
            AppButton { role: ButtonRole.Primary; down: true; text: "Pressed" } } })qml"},
    {"typography", R"qml(Column { spacing: 4
        Text { text: "Display 56"; font: AppStyle.display; color: AppColors.textPrimary }
        Text { text: "Title 26"; font: AppStyle.title; color: AppColors.textPrimary }
        Text { text: "Section title"; font: AppStyle.sectionTitle; color: AppColors.textPrimary }
        Text { text: "Body text"; font: AppStyle.body; color: AppColors.textSecondary }
        Text { text: "Metadata"; font: AppStyle.metadata; color: AppColors.textTertiary }
        FiguresText { figures: "Free 12.5 GB of 256 GB (45%)"; style: AppStyle.headline; color: AppColors.textPrimary }
        InsetCardDivider { width: 300 } })qml"},
    {"badges-and-rows", R"qml(Column { spacing: 8
        Row { spacing: 6
            AppBadge { level: "safe" } AppBadge { level: "medium" } AppBadge { level: "unknown" }
            AppBadge { text: "New"; tone: "accent" } AppBadge { text: "Danger"; tone: "danger" } }
        AppNavRow { width: 240; title: "App Caches"; systemImage: "internaldrive"; tint: "#087977"; isSelected: true
                    accessory: "value"; accessoryText: "1.2 GB" }
        AppNavRow { width: 240; title: "Developer Tools"; systemImage: "hammer"; tint: "#225DB0"; accessory: "progress" }
        AppNavRow { width: 240; title: "Large Files"; systemImage: "tray.full"; tint: "#9B500C"
                    accessory: "value"; accessoryText: "3"; accessoryDimmed: true }
        AppSortMenu { selection: "sizeDesc" } })qml"},
    {"dropdown-list", R"qml(Column {
        AppDropdownRow { width: 220; label: "Size (largest first)"; isSelected: true }
        AppDropdownRow { width: 220; label: "Over 500 MB" }
        AppDropdownRow { width: 220; label: "Not available"; isEnabled: false } })qml"},
    {"completion", R"qml(Row { spacing: 24
        CompletionCheckmarkBadge { width: 88; height: 88; progress: 1 }
        CompletionCheckmarkBadge { width: 88; height: 88; progress: 0.5 }
        CompletionOutcomeBadge { width: 88; height: 88; systemImage: "exclamationmark.triangle.fill" }
        Column { spacing: 12; anchors.verticalCenter: parent.verticalCenter
            CompletionTimeTagline { elapsedSeconds: 1.4; timeText: "1 second"; boltFlashToken: 0 }
            CompletionTimeTagline { elapsedSeconds: 75; timeText: "1m 15s" } }
        ScanningRing { width: 60; height: 60; symbol: "magnifyingglass" }
        ScanningRing { width: 15; height: 15; compact: true } })qml"},
    {"confetti", R"qml(CleanupCompletionConfettiBurst { width: 420; height: 300 })qml"},
    {"page-chrome", R"qml(Column { spacing: 8
        AppBrandMark {}
        AppSectionPageHeader { width: 560; title: "App Caches"; subtitle: "12.4 GB in 38 items"; subtitleTail: "Scanned 2 minutes ago"
            AppButton { role: ButtonRole.Secondary; text: "Scan" }
            AppButton { role: ButtonRole.Primary; text: "Clean" } }
        AppSectionPageHeader { width: 560; title: "Large Files" }
        ScanTabSelectAllRow { width: 560
            FilterChip { label: "Select all safe"; leadingSystemImage: "checkmark.circle" }
            AppSortMenu { selection: "sizeDesc" } } })qml"},
    {"labels", R"qml(Column { spacing: 8
        Row { spacing: 8
            AppButton { role: ButtonRole.Destructive; contentItem: AnimatedDeleteActionLabel { inactiveTitle: "Clean"; activeTitle: "Clean Selected"; systemImage: "trash"; color: "white" } }
            AppButton { role: ButtonRole.Destructive; contentItem: AnimatedDeleteActionLabel { inactiveTitle: "Clean"; activeTitle: "Clean Selected"; systemImage: "trash"; selectedCount: 3; selectedBytes: 1234567890; color: "white" } } }
        Row { spacing: 8
            AppButton { role: ButtonRole.Primary; contentItem: CleaningButtonLabel { title: "Clean Safe Items"; systemImage: "sparkles"; color: "white" } }
            AppButton { role: ButtonRole.Primary; contentItem: CleaningButtonLabel { title: "Cleaning 12 of 40"; isCleaning: true; color: "white" } } }
        Text { text: ActionLabels.queued; font: AppStyle.metadata; color: AppColors.textSecondary } })qml"},
    {"search-and-chips", R"qml(Column { spacing: 10
        CapsuleSearchField { width: 240; prompt: "Search apps" }
        CapsuleSearchField { width: 240; prompt: "Search apps"; query: "slack" }
        Row { spacing: 8
            FilterChip { label: "All"; isSelected: true; count: 38 }
            FilterChip { label: "Safe to Clean"; tier: FilterChipTier.Safe; isSelected: true; count: 21 }
            FilterChip { label: "Check First"; tier: FilterChipTier.CheckFirst; count: 17 }
            FilterChip { label: "Check First"; tier: FilterChipTier.CheckFirst; isSelected: true; count: 17 }
            FilterChip { style: FilterChipStyle.Dropdown; label: "Over 500 MB"; isSelected: true } } })qml"},
    {"limited-access", R"qml(Row { spacing: 16
        LockedFeatureView { width: 520; height: 320; feature: LockedFeature.Uninstaller; store: QtObject { property bool isLookDeeperPresented } }
        Column { spacing: 12; anchors.verticalCenter: parent.verticalCenter
            LookDeeperHeaderButton { store: QtObject { property bool isLookDeeperPresented } }
            LimitedScanNotice { width: 240; store: QtObject { property bool isLookDeeperPresented } } } })qml"},
    {"brand-icons", R"qml(Row { spacing: 12
        AdaptiveBrandIconImage { source: "questionmark.folder" }
        AdaptiveBrandIconImage { source: "folder.fill"; squareSize: 20 }
        AdaptiveBrandIconImage { source: "chevron.left.forwardslash.chevron.right" }
        ApplicationIcon { width: 28; height: 28 } })qml"},
    {"activity", R"qml(Column { spacing: 10
        Row { spacing: 12
            SweepingActivity { width: 128; height: 34 }
            SweepingActivity { width: 32; height: 34 }
            ScanningRing { width: 40; height: 40; symbol: "trash" } }
        Item { width: 228; height: 14
            Row { spacing: 8
                SkeletonBar { width: 160; height: 14 }
                SkeletonBar { width: 60; height: 14; cornerRadius: 7 } }
            Shimmer { anchors.fill: parent; phase: 0.5 } }
        ShimmeringText { text: "Measuring sizes"; isActive: true; font: AppStyle.metadata; color: AppColors.textSecondary }
        CleaningOverlay { width: 300; height: 100; message: "Cleaning 3 items" } })qml"},
};

// Returns the absolute path of the picture folder, creating it when needed. The macro must expand
// to a string literal, because QStringLiteral accepts nothing else.
QString kitOutputFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    // Creates the folder itself along with missing parents, and does nothing if it already exists,
    // so calling this for every picture is harmless. If creation fails, the test notices it later,
    // when saving the image fails.
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

// Carries only the parameter type; the value is the appearance name.
class KitScreenshots : public ::testing::TestWithParam<const char*> {};

// All samples of one appearance share this single test and one harness. A failed ASSERT leaves the
// body, so the remaining samples of that appearance are not rendered, while a failed save is
// recorded and the loop goes on.
TEST_P(KitScreenshots, RenderEveryComponentInBothAppearances) {
    const QString mode = QString::fromLatin1(GetParam());
    // Declared before the harness so that it is constructed first and destroyed last, which keeps
    // the override in place for the harness's whole lifetime.
    AppearanceOverride appearance(mode);
    QmlHarness harness;
    for (const KitSample& sample : kKitSamples) {
        // Adds the sample's name to any failure in this pass; without it a failure would not tell
        // which table entry caused it.
        SCOPED_TRACE(sample.name);
        // The window takes its size from the sample: the content starts at 20,20 and 40 is added
        // to each dimension, leaving a margin of 20 on every side. The 420 by 300 confetti sample
        // thus gets a 460 by 340 window. The sample replaces the %1 marker in a single pass and is
        // not scanned again, so percent signs in its text survive.
        const QString qml = QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    visible: true
    width: content.implicitWidth + 40
    height: content.implicitHeight + 40
    color: AppColors.surfaceBase
    Item {
        id: content
        x: 20; y: 20
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        %1
    }
})")
                                .arg(QString::fromLatin1(sample.qml));
        auto window = harness.create(qml);
        ASSERT_TRUE(window);
        // The cast gives null if the root object is not a Qt Quick window, and grabWindow below
        // needs one.
        auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
        ASSERT_TRUE(quickWindow);
        QmlHarness::process(100);
        const QImage image = quickWindow->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path =
            QStringLiteral("%1/%2-%3.png").arg(kitOutputFolder(), QString::fromLatin1(sample.name), mode);
        // Prints the full path on failure, which helps to tell a missing or unwritable folder from
        // a bad file name.
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
}

// Without a name generator, GoogleTest numbers the cases by position: light is /0 and dark is /1,
// so reordering the values changes which test a filter selects. The strings also go to the
// appearance override and into the file names.
INSTANTIATE_TEST_SUITE_P(Appearances, KitScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel

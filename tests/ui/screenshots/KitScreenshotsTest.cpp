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

struct Sample {
    const char* name;
    const char* qml;  // the component, placed in a padded window of the page colour
};

// Each kit component in the states worth seeing.
const Sample kSamples[] = {
    {"buttons", R"qml(Column { spacing: 8
        Row { spacing: 8
            AppButton { role: "primary"; text: "Clean Now" }
            AppButton { role: "secondary"; text: "Review" }
            AppButton { role: "destructive"; text: "Delete" }
            AppButton { role: "quiet"; text: "Later" }
            AppButton { role: "soft"; text: "Details" } }
        Row { spacing: 8
            AppButton { role: "primary"; size: "small"; text: "Small" }
            AppButton { role: "primary"; size: "large"; text: "Large"; systemImage: "sparkles" }
            AppButton { role: "secondary"; widthRule: "fixed"; fixedWidth: 80; text: "A very long label" }
            AppButton { role: "secondary"; size: "large"; widthRule: "square"; systemImage: "trash" }
            AppButton { role: "primary"; enabled: false; text: "Disabled" }
            AppButton { role: "primary"; down: true; text: "Pressed" } } })qml"},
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
};

QString outputFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

class KitScreenshots : public ::testing::TestWithParam<const char*> {};

TEST_P(KitScreenshots, RenderEveryComponentInBothAppearances) {
    const QString mode = QString::fromLatin1(GetParam());
    AppearanceOverride appearance(mode);
    QmlHarness harness;
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.name);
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
        auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
        ASSERT_TRUE(quickWindow);
        QmlHarness::process(100);
        const QImage image = quickWindow->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = QStringLiteral("%1/%2-%3.png").arg(outputFolder(), QString::fromLatin1(sample.name), mode);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, KitScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel

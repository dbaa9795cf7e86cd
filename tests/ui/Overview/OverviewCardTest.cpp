#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cmath>

#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

// The overview card rounds off its content with its own shape: what lies
// outside the rounded corners is what lies behind the card, on the page's
// gradient as the page scrolls and on the window's colour, with the
// software renderer the tests draw with.
namespace vantorel {
namespace {

using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

bool sameColour(const QColor& one, const QColor& other) {
    return std::abs(one.red() - other.red()) <= 2 && std::abs(one.green() - other.green()) <= 2 &&
           std::abs(one.blue() - other.blue()) <= 2;
}

class OverviewCardShape : public ::testing::TestWithParam<const char*> {};

TEST_P(OverviewCardShape, ContentEndsAtTheRoundedEdgeWithWhatLiesBehindInTheCorners) {
    AppearanceOverride appearance(QString::fromLatin1(GetParam()), true);
    QmlHarness harness;
    // Both cards hold content as wide and tall as they are, in a colour no
    // backdrop has.
    auto window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    property bool cardsShown: false
    readonly property alias flick: flick
    readonly property var windowGradient: AppColors.vizUvodWindowGradient
    visible: true
    width: 300
    height: 320
    color: AppColors.surfaceBase
    Rectangle {
        id: page
        width: parent.width
        height: 200
        gradient: Gradient {
            GradientStop { position: 0; color: windowGradient.stops[0].color }
            GradientStop { position: 1; color: windowGradient.stops[windowGradient.stops.length - 1].color }
        }
    }
    Flickable {
        id: flick
        width: parent.width
        height: 200
        contentHeight: 800
        clip: true
        OverviewCard {
            objectName: "onPage"
            visible: cardsShown
            backdrop: page
            x: 20; y: 60; width: 200; height: 60
            Rectangle { anchors.fill: parent; color: "#ff0000" }
        }
    }
    OverviewCard {
        objectName: "onWindow"
        visible: cardsShown
        x: 20; y: 230; width: 200; height: 60
        Rectangle { anchors.fill: parent; color: "#ff0000" }
    }
})"));
    ASSERT_TRUE(window);
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick));
    const QImage behind = quick->grabWindow();
    window->setProperty("cardsShown", true);

    // Outside each corner's arc, what was there before the card; just
    // inside it and in the middle, the content.
    const auto drawsItsShape = [&](const QImage& image, const char* name) {
        auto* card = window->findChild<QQuickItem*>(QString::fromLatin1(name));
        if (!card) return false;
        const QRectF area = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const double scale = image.width() / double(quick->width());
        const auto at = [&](const QImage& from, double x, double y) {
            return from.pixelColor(int(x * scale), int(y * scale));
        };
        const QColor content(0xff, 0, 0);
        for (const double x : {area.left() + 1.5, area.right() - 1.5})
            for (const double y : {area.top() + 1.5, area.bottom() - 1.5}) {
                if (!sameColour(at(image, x, y), at(behind, x, y))) return false;
                const double inwardX = x < area.center().x() ? 4 : -4;
                const double inwardY = y < area.center().y() ? 4 : -4;
                if (!sameColour(at(image, x + inwardX, y + inwardY), content)) return false;
            }
        return sameColour(at(image, area.center().x(), area.center().y()), content);
    };
    for (const double scrolled : {0.0, 45.0}) {
        SCOPED_TRACE(scrolled);
        window->property("flick").value<QQuickItem*>()->setProperty("contentY", scrolled);
        // The corners follow the card once the window has drawn it there.
        QImage shown;
        EXPECT_TRUE(QmlHarness::processUntil([&] {
            shown = quick->grabWindow();
            return drawsItsShape(shown, "onPage") && drawsItsShape(shown, "onWindow");
        })) << "a corner of a card shows its content or the card's surface outside its rounded shape";
    }
    QmlHarness::saveScreenshot(*quick, QStringLiteral(VANTOREL_SCREENSHOTS_DIR),
                               QStringLiteral("overview-card-shape-%1").arg(QString::fromLatin1(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Appearances, OverviewCardShape, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel

/*
 * Renders the cleanup overlay to PNG files, one for each sample state in each appearance, so four
 * samples in two modes give eight images. Each sample gets a new harness, set of fake services,
 * session and controller, which a small QML window then shows. The images are saved but not
 * compared with a reference; the test fails only when the window, the grab or the save does.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>

#include "Services/Deletion/State/DeletionSession.h"
#include "support/QmlHarness.h"
#include "ui/CelebrationFixtures.h"
#include "ui/KitFixtures.h"

namespace vantorel {
namespace {

using fixtures::AppearanceOverride;
using fixtures::failure;
using fixtures::FakeCelebrationServices;
using fixtures::ManualTimeline;
using fixtures::QmlHarness;
using Reason = CleanFailureReason;

std::shared_ptr<DeletionSession> liveSession() {
    return std::make_shared<DeletionSession>(4'200'000'000, 12, Date{});
}

// The progress of a run under way, once the overlay follows it.
void applySomeProgress(DeletionSession& session) {
    // Measured against the session above, this is 5 of 12 items and 1.65 of 4.2 billion bytes,
    // about 39 percent.
    DeletionProgressBuffer::Snapshot snapshot;
    snapshot.bytesMovedToTrash = 1'650'000'000;
    snapshot.itemsCompleted = 5;
    snapshot.currentItemName = "Google Chrome cache";
    session.applyProgress(snapshot);
}

std::shared_ptr<DeletionSession> finishedSession(std::int64_t bytes, int moved, std::vector<CleanFailureItem> failed) {
    return std::shared_ptr<DeletionSession>(
        DeletionSession::completed(bytes, 1.4, moved, 0, std::move(failed), std::nullopt));
}

struct Sample {
    const char* name;
    // A function and not a finished session, because the table is shared by both appearances and
    // each run needs a session of its own.
    std::function<std::shared_ptr<DeletionSession>()> session;
    HelperServiceStatus helper;
};

const Sample kSamples[] = {
    {"celebration-live", liveSession, HelperServiceStatus::notRegistered},
    {"celebration-figure", [] { return finishedSession(3'200'000'000, 14, {}); }, HelperServiceStatus::notRegistered},
    {"celebration-failed",
     [] {
         return finishedSession(0, 0,
                                {failure("slack", Reason::inUse, "Slack cache"),
                                 failure("mail", Reason::needsFullDiskAccess, "Mail downloads"),
                                 failure("xcode", Reason::systemProtected, "Xcode support files")});
     },
     HelperServiceStatus::notRegistered},
    {"celebration-panel", [] { return finishedSession(0, 0, {failure("zoom", Reason::needsAdministrator, "Zoom")}); },
     HelperServiceStatus::requiresApproval},
};

QString outputFolder() {
    QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
    // mkpath(".") creates the folder itself with any missing parents, and succeeds when it is
    // already there.
    folder.mkpath(QStringLiteral("."));
    return folder.absolutePath();
}

class CelebrationScreenshots : public ::testing::TestWithParam<const char*> {};

TEST_P(CelebrationScreenshots, RenderTheOverlayInEachStateAndAppearance) {
    const QString mode = QString::fromLatin1(GetParam());
    // Lives for the whole test body, so every sample is rendered in the same appearance.
    AppearanceOverride appearance(mode);
    for (const Sample& sample : kSamples) {
        // All samples share one test, so the trace tells which of them failed. A failed ASSERT
        // also ends the samples after it.
        SCOPED_TRACE(sample.name);
        QmlHarness harness;
        auto services = std::make_shared<FakeCelebrationServices>();
        services->manager->current = sample.helper;
        // The refresh has to follow the change of status, so that the store picks up this sample's
        // value.
        services->helperStore->refresh();
        CelebrationController::Options options;
        options.reduceMotion = [] { return false; };
        const auto session = sample.session();
        CelebrationController controller(session, options, services, std::make_shared<ManualTimeline>());
        // The controller is on the stack, so the QML engine must not take ownership and delete it.
        // It is declared before the window and therefore outlives it.
        QQmlEngine::setObjectOwnership(&controller, QQmlEngine::CppOwnership);

        auto window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property CelebrationController controller
    visible: true
    width: 980
    height: 700
    color: AppColors.surfaceBase
    SafeCleanupCelebrationOverlay {
        anchors.fill: parent
        controller: window.controller
    }
})"),
                                     {{"controller", QVariant::fromValue(&controller)}});
        ASSERT_TRUE(window);
        auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
        ASSERT_TRUE(quickWindow);
        if (session->phase() == DeletionSession::Phase::cleaning) applySomeProgress(*session);
        // Lets events run so that the overlay can take up its state and draw before the grab.
        QmlHarness::process(700);
        const QImage image = quickWindow->grabWindow();
        ASSERT_FALSE(image.isNull());
        // Gives names such as celebration-live-light.png; without the mode, the second appearance
        // would overwrite the first.
        const QString path = QStringLiteral("%1/%2-%3.png").arg(outputFolder(), QString::fromLatin1(sample.name), mode);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, CelebrationScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vantorel

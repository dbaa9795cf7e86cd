#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <QDBusVariant>
#include <QElapsedTimer>

#include "Theme/DesktopSettings.h"
#include "support/PrivateSessionBus.h"

using namespace vantorel;
using namespace vantorel::theme;
using namespace std::chrono_literals;

namespace {

// The portal's Read answer: the setting in a variant, in another variant.
QVariantList portalValue(const QVariant& value) {
    return {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))};
}

std::optional<QVariantList> darkWithoutAnimations(const QDBusMessage& call) {
    const auto key = call.arguments().value(1).toString();
    if (key == QLatin1String("color-scheme")) return portalValue(QVariant::fromValue(1u));
    if (key == QLatin1String("enable-animations")) return portalValue(false);
    return std::nullopt;
}

struct PortalCase {
    const char* what;
    fixtures::FakeDesktopService::Answer answer;
    std::optional<bool> prefersDark;
    std::optional<bool> animationsEnabled;
    int changes;
};

class PortalSettings : public ::testing::TestWithParam<PortalCase> {};

}  // namespace

// The start-up read never holds up the first frame: making the settings
// returns at once with nothing known, and the portal's answers (or their
// time-outs) arrive while the event loop keeps turning.
TEST_P(PortalSettings, ReadsWithoutStallingTheEventLoop) {
    const auto& param = GetParam();
    fixtures::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
    fixtures::FakeDesktopService portal(bus, QStringLiteral("org.freedesktop.portal.Desktop"),
                                        QStringLiteral("/org/freedesktop/portal/desktop"), param.answer);
    ASSERT_TRUE(portal.isRegistered());

    QElapsedTimer making;
    making.start();
    PortalDesktopSettings settings(bus.connect(QStringLiteral("application")));
    // Bounds stay well under the reads' 500 ms time-out: a blocking read
    // fails them, a loaded machine does not.
    EXPECT_LT(making.elapsed(), 250);
    EXPECT_EQ(settings.prefersDark(), std::nullopt);
    int changes = 0;
    settings.setChangeHandler([&] { ++changes; });

    // Past the reads' time-out, so a portal that never answers is waited out.
    const auto run = fixtures::runEventLoopUntil([] { return false; }, 900ms);
    EXPECT_EQ(portal.calls(), 2);
    EXPECT_EQ(changes, param.changes);
    EXPECT_EQ(settings.prefersDark(), param.prefersDark);
    EXPECT_EQ(settings.animationsEnabled(), param.animationsEnabled);
    EXPECT_LT(run.longestTurn, 250ms) << "ending " << run.longestTurnEndedAt.count() << " ms into the run";
}

INSTANTIATE_TEST_SUITE_P(Portal, PortalSettings,
                         ::testing::Values(PortalCase{"Answers", darkWithoutAnimations, true, false, 2},
                                           PortalCase{"NeverAnswers",
                                                      [](const QDBusMessage&) { return std::optional<QVariantList>(); },
                                                      std::nullopt, std::nullopt, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

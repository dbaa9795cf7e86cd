#include <gtest/gtest.h>

#include <QDBusMessage>
#include <unistd.h>

#include "Views/Memory/MemoryToolsSheetModel.h"
#include "support/PrivateSessionBus.h"
#include "ui/Memory/MemoryFakes.h"

namespace vantorel::memory {
namespace {

using namespace std::chrono_literals;

// The live reading of the desktop session, on a bus of the test's own where
// some programs never answer.
TEST(MemoryToolsSession, SilentProgramsNeitherHoldTheSheetNorTheListBack) {
    fixtures::PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no D-Bus daemon on this machine";
    // The process's session bus is the private one from its first use on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

    const QString applicationXml = QStringLiteral(
        "<node><interface name=\"org.freedesktop.Application\"><method name=\"Activate\"/></interface></node>");
    std::vector<std::unique_ptr<fixtures::FakeDesktopService>> services;
    for (int index = 0; index < 40; ++index) {
        const bool silent = index % 8 == 3;  // five of the forty
        const auto name = QStringLiteral("org.example.App%1").arg(index);
        services.push_back(std::make_unique<fixtures::FakeDesktopService>(
            bus, name, QStringLiteral("/org/example/App%1").arg(index),
            [silent, applicationXml](const QDBusMessage&) -> std::optional<QVariantList> {
                if (silent) return std::nullopt;
                return QVariantList{applicationXml};
            }));
        ASSERT_TRUE(services.back()->isRegistered()) << name.toStdString();
    }

    // Every service runs in this process, which the live session would
    // leave out as this application; here it stands for the desktop's app.
    testing::FakeMemoryDesktop desktop;
    desktop.app(static_cast<std::int32_t>(::getpid()), "Answering");
    auto environment = desktop.environment();
    environment.session = [live = MemoryToolsModel::liveEnvironment().session] {
        auto session = live();
        session.self = 1;
        return session;
    };

    auto sheet = std::make_unique<MemoryToolsSheetModel>(std::move(environment));
    EXPECT_EQ(sheet->figures().size(), 3) << "the figures are there at once";
    EXPECT_EQ(sheet->apps()->count(), 0) << "the list fills later";
    const auto run = fixtures::runEventLoopUntil([&] { return sheet->apps()->count() == 1; }, 20s);
    ASSERT_TRUE(run.finished);
    // Five silent services would hold a blocking reader for 1.25 s.
    EXPECT_LT(run.longestTurn, 200ms) << "at " << run.longestTurnEndedAt.count() << " ms";
    EXPECT_EQ(sheet->apps()->data(sheet->apps()->index(0), MemoryAppListModel::TitleRole).toString(), "Answering");
    sheet.reset();
}

}  // namespace
}  // namespace vantorel::memory

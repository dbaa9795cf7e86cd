#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <QElapsedTimer>

#include "Utilities/State/DesktopLauncher.h"
#include "support/PrivateSessionBus.h"

using namespace vantorel;
using namespace std::chrono_literals;

namespace {

const QString fileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

struct RevealCase {
    const char* what;
    fixtures::FakeDesktopService::Answer answer;
    bool expectedShown;
};

class FileManagerReveal : public ::testing::TestWithParam<RevealCase> {};

}  // namespace

// Whether the file manager answers at once or never, asking it returns at
// once and the window's event loop keeps turning until the answer or the
// time-out decides between showing the item and the fallback.
TEST_P(FileManagerReveal, NeverStallsTheEventLoopAndReportsTheAnswer) {
    fixtures::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
    fixtures::FakeDesktopService service(bus, fileManager, fileManagerPath, GetParam().answer);
    ASSERT_TRUE(service.isRegistered());
    SystemDesktopLauncher launcher(bus.connect(QStringLiteral("application")), 400);

    std::optional<bool> shown;
    QElapsedTimer asking;
    asking.start();
    launcher.showItemsInFileManager({QStringLiteral("file:///home/a/x")}, [&](bool answer) { shown = answer; });
    // Bounds stay well under the 400 ms time-out: a blocking call fails
    // them, a loaded machine does not.
    EXPECT_LT(asking.elapsed(), 250);

    const auto run = fixtures::runEventLoopUntil([&] { return shown.has_value(); }, 10s);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(service.calls(), 1);
    EXPECT_EQ(shown, GetParam().expectedShown);
    EXPECT_LT(run.longestTurn, 250ms) << "ending " << run.longestTurnEndedAt.count() << " ms into the run";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FileManagerReveal,
    ::testing::Values(
        RevealCase{"Answers", [](const QDBusMessage&) { return std::optional<QVariantList>(QVariantList{}); }, true},
        RevealCase{"NeverAnswers", [](const QDBusMessage&) { return std::optional<QVariantList>(); }, false}),
    [](const auto& info) { return std::string(info.param.what); });

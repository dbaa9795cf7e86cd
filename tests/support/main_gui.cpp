#include <QApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "App/Automation/MainThreadWatchdog.h"
#include "support/LeakSuppressions.h"
#include "support/Sandbox.h"

Q_IMPORT_QML_PLUGIN(VantorelPlugin)

namespace {

// Names the test in which the main thread waited inside an event; the run
// fails after the last test if any did.
class StallReport : public ::testing::EmptyTestEventListener {
public:
    explicit StallReport(vantorel::MainThreadWatchdog& watchdog) : watchdog_(watchdog) {}

    void OnTestStart(const ::testing::TestInfo&) override { watchdog_.takeStalls(); }

    void OnTestEnd(const ::testing::TestInfo& test) override {
        for (const auto& stall : watchdog_.takeStalls())
            found_.push_back(std::string(test.test_suite_name()) + "." + test.name() + ": the main thread waited " +
                             std::to_string(stall.waited.count()) + " ms handling " + stall.during);
    }

    const std::vector<std::string>& found() const { return found_; }

private:
    vantorel::MainThreadWatchdog& watchdog_;
    std::vector<std::string> found_;
};

}  // namespace

// QML tests: components load headless, drawn by the software backend.
int main(int argc, char** argv) {
    vantorel::fixtures::enterTestSandbox();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A widget application, as the application itself runs: its tray and
    // alerts need one, and Qt Test's input helpers take the application as
    // one once the widget library is linked. It is watched as the
    // application of test builds is: a handler that waits fails the run.
    vantorel::WatchedApplication app(argc, argv);
    // Stores here write through to the disk on the main thread (no
    // background writer runs in a test host); the application counts them.
    app.watchdog().setCountsDiskSyncs(false);
    ::testing::InitGoogleTest(&argc, argv);
    auto* report = new StallReport(app.watchdog());
    ::testing::UnitTest::GetInstance()->listeners().Append(report);
    const int failed = RUN_ALL_TESTS();
    for (const auto& line : report->found()) std::fprintf(stderr, "STALL %s\n", line.c_str());
    return failed != 0 || !report->found().empty() ? 1 : 0;
}

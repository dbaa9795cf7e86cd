// The Protection page in a 980 by 700 window, offscreen with the software
// renderer, while a scan holds: the main thread's time per frame over 10 s
// with the radar and the background drawn, beside the same page with both
// hidden in the same run (the honest baseline), and then the frames drawn in
// 5 s at rest under reduce motion, when nothing on the page should move.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "Services/Protection/State/ProtectionModel.h"
#include "Theme/Appearance.h"

// References the statically linked module's plugin so that the linker keeps it; without this the
// QML's `import Vantorel` in main could not be resolved.
Q_IMPORT_QML_PLUGIN(VantorelPlugin)

using namespace vantorel;
using namespace vantorel::bench;

namespace {

// A scan that runs until it is stopped.
ProtectionModel::Engine heldScan() {
    ProtectionModel::Engine engine;
    // The path is only a value here: the scan below ignores its scanner argument and starts no
    // process.
    engine.installed = [] { return std::optional(VirusScanner{"/usr/bin/clamscan", std::nullopt}); };
    engine.scan = [](const VirusScanner&, const std::filesystem::path&, const VirusScanner::Cancellation& stop,
                     const VirusScanner::Activity& activity) -> VirusScanner::Result<VirusScanner::Report> {
        activity("/home/bench/Documents/Reports/2026/quarterly-summary-final.pdf");
        while (!stop.isStopped()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Reached only after a stop request, noticed at the next 5 ms poll, so the page stays in
        // its scanning state until main calls stopScan.
        return VirusScanner::Report{{}, true, true};
    };
    engine.play = [](ScanSound::Cue) {};
    return engine;
}

// Depth first through the visual tree, the item itself included; the first match wins and null
// means no match. Visual children are walked because an item's QObject parent can differ from its
// visual one.
QQuickItem* findNamed(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (auto* child : root->childItems())
        if (auto* found = findNamed(child, name)) return found;
    return nullptr;
}

// Main-thread CPU time between consecutive frames, for `seconds`.
std::vector<double> frameTimes(QQuickWindow& window, double seconds) {
    std::vector<double> times;
    double last = threadMilliseconds();
    // With no context object the lambda runs in the emitting thread. The software renderer draws
    // on the main thread, so every reading comes from the same thread's clock.
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        const double now = threadMilliseconds();
        times.push_back(now - last);
        last = now;
    });
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // The lambda holds references to locals, so a frame drawn after the return would write to dead
    // variables.
    QObject::disconnect(connection);
    return times;
}

// Sorts its own copy. With 250 times and a fraction of 0.99 the index is 247, the 248th smallest;
// the clamp keeps a fraction of 1 on the last element.
double percentile(std::vector<double> times, double fraction) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(times.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    // Both variables must be set before the application object and the first window exist, as Qt
    // picks its platform and renderer then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    theme::Appearance::shared().setReduceMotionSetting(false);

    // Declared before the engine, so it is destroyed after the QML that refers to it.
    ProtectionModel model(heldScan());
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Must come before loadData: the window's `protection` is a required property, and creation
    // fails without it.
    engine.setInitialProperties({{"protection", QVariant::fromValue(static_cast<QObject*>(&model))}});
    engine.loadData(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject protection
    width: 980
    height: 700
    visible: true
    ProtectionView {
        anchors.fill: parent
        protection: window.protection
    }
})");
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
    model.scan("/home/bench");
    frameTimes(*window, 1);  // settle
    printLoad("at the start");

    const auto drawn = frameTimes(*window, 10);
    auto* radar = findNamed(window->contentItem(), QStringLiteral("protection.radar"));
    auto* background = findNamed(window->contentItem(), QStringLiteral("protection.background"));
    // Without both items the second measurement would hide nothing and its difference would mean
    // nothing.
    if (!radar || !background) return 1;
    radar->setVisible(false);
    background->setVisible(false);
    const auto hidden = frameTimes(*window, 10);
    radar->setVisible(true);
    background->setVisible(true);

    model.stopScan();
    theme::Appearance::shared().setReduceMotionSetting(true);
    frameTimes(*window, 1);  // the stop and the switch settle
    const auto idle = frameTimes(*window, 5);

    const double p99 = percentile(drawn, 0.99);
    // Medians of 6.5 ms drawn and 5 ms hidden give 1.5 ms added. A run without frames counts as 0,
    // so an empty hidden run leaves the whole drawn median as the addition.
    const double added = (drawn.empty() ? 0 : median(drawn)) - (hidden.empty() ? 0 : median(hidden));
    std::printf("frames drawn %zu, hidden %zu, idle %zu\n", drawn.size(), hidden.size(), idle.size());
    std::printf("median frame drawn %.2f ms, hidden %.2f ms; 99th percentile drawn %.2f ms, hidden %.2f ms\n",
                drawn.empty() ? 0 : median(drawn), hidden.empty() ? 0 : median(hidden), p99, percentile(hidden, 0.99));
    // A missed target is only printed; the exit status stays 0.
    std::printf("targets: p99 at most 16 ms %s, decorations add at most 2 ms %s, no idle frame %s\n",
                p99 <= 16 ? "met" : "missed", added <= 2 ? "met" : "missed", idle.empty() ? "met" : "missed");
    const double load = printLoad("at the end");
    std::printf("protection_frames p99_ms=%.2f added_median_ms=%.2f idle_frames=%zu load=%.2f\n", p99, added,
                idle.size(), load);
    return 0;
}

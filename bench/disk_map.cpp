// The disk map on a generated Mac-style home of 1,000,000 files in 60,000
// folders: the measurer's whole run to a breakdown (no system share), beside
// `gdu -n -p -x` on the same home in the same run, with the total checked
// against `du -skx` (give or take the roots' own folder entries) and the
// peak memory growth per file; then the treemap plan and the map layout of
// 100,000 items, and the breakdown after 10,000 and 100,000 overview items
// and folders. Every breakdown is given a disk whose used space is 110 % of
// the folders' bytes, so the folders fill the map and System Data is a tile
// beside them.
//
// Then the map drawn: the page's map card over `synthetic(100'000)` in an
// offscreen window with the software renderer, at 980 x 460 and 1,600 x 460.
// Each frame is timed on the main thread's CPU clock from the input (or the
// frame before it) to `afterRendering`: the pointer crossing 200 tiles, a
// panel opened and closed 20 times, one folder fewer (every frame of the
// settle that follows, once the breakdown made on a worker has landed), a
// 200-pt resize. The first show is the main thread's longest stretch from
// the page's making until the map is drawn: the page made and shown, and,
// apart, the landing of the breakdown made on a worker until the frame that
// draws the map; its wall time until that frame is printed beside it. Baseline in the same
// run: one QML Rectangle and two Texts per tile (a Repeater over the same
// layout), through hover and the same change. The same drawing runs again
// in a child process with the default scene graph backend when the machine
// has one.
//
//   bench_disk_map [work-folder]
//
// The home is generated below work-folder (else the temporary folder) and
// removed at the end. The in-memory steps are timed by the thread's own CPU
// time, the median of nine runs: the first runs of each map the memory that
// the later ones reuse, as the map's repeated layouts and breakdowns do.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <fmt/format.h>

#include "BenchMachine.h"
#include "BenchStore.h"
#include "BenchTiming.h"
#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Services/EverythingElse/EverythingElseBreakdown.h"
#include "Services/EverythingElse/EverythingElseMapLayout.h"
#include "Services/EverythingElse/EverythingElseMeasurer.h"
#include "Services/EverythingElse/EverythingElseRootPlan.h"
#include "Services/Store/KestroStore.h"
#include "Services/TrashStore/State/TrashStore.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Theme/Appearance.h"
#include "Utilities/Formatting.h"
#include "Utilities/HeapReserve.h"
#include "Utilities/ProcessRunner.h"
#include "Views/EverythingElse/EverythingElseMap.h"
#include "Views/EverythingElse/EverythingElsePageModel.h"
#include "Views/EverythingElse/EverythingElseStyle.h"

Q_IMPORT_QML_PLUGIN(VantorelPlugin)

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// The run's folder goes however the run ends: a failed check exits, never
// aborts, so that this runs.
fs::path workRemovedAtExit;
void removeWorkFolder() {
    std::error_code error;
    if (!workRemovedAtExit.empty()) fs::remove_all(workRemovedAtExit, error);
}

[[noreturn]] void failed(const char* check) {
    std::fprintf(stderr, "disk-map bench: %s\n", check);
    std::exit(1);
}

constexpr int childrenPerRoot = 100;
constexpr int subfoldersPerChild = 29;
constexpr int rounds = 3;
constexpr int inMemoryRounds = 9;

const std::vector<std::string> populatedRoots{"Library/Caches",
                                              "Library/Application Support",
                                              "Library/Containers",
                                              "Library/Group Containers",
                                              "Library/Developer",
                                              "Library/Logs",
                                              "Library/Preferences",
                                              "Library/Mail",
                                              "Library/Messages",
                                              "Documents",
                                              "Desktop",
                                              "Downloads",
                                              "Movies",
                                              "Music",
                                              "Pictures",
                                              "Pictures/Photos Library.photoslibrary",
                                              "Code",
                                              ".npm",
                                              ".cargo",
                                              "Games"};

// 20 roots of 100 folders, each holding 29 more: 60,000 folders. Two in
// three folders get 17 files, the rest 16 (1,000,000 files); every tenth
// file holds 100 bytes, the others are empty.
long long buildHome(const fs::path& home) {
    const std::string contents(100, 'x');
    long long files = 0;
    long long folderIndex = 0;
    for (const auto& root : populatedRoots) {
        for (int child = 0; child < childrenPerRoot; ++child) {
            const auto childFolder = home / root / fmt::format("c{}", child);
            for (int sub = -1; sub < subfoldersPerChild; ++sub) {
                const auto folder = sub < 0 ? childFolder : childFolder / fmt::format("s{}", sub);
                fs::create_directories(folder);
                const int count = folderIndex++ % 3 == 2 ? 16 : 17;
                for (int file = 0; file < count; ++file) {
                    const auto path = folder / fmt::format("f{}", file);
                    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    if (descriptor < 0) continue;
                    if (++files % 10 == 0 && ::write(descriptor, contents.data(), contents.size()) < 0)
                        std::perror("write");
                    ::close(descriptor);
                }
            }
        }
    }
    return files;
}

long long procStatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::atoll(line.c_str() + std::string_view(field).size());
    return 0;
}

void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

int64_t allocated(const fs::path& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_blocks) * 512 : 0;
}

EverythingElseMeasurement measure(const fs::path& home, const fs::path& users) {
    const EverythingElseMeasurer measurer({{}, {}});
    auto stream =
        measurer.measureStream(ScanAccess::full, home, std::vector<fs::path>{}, std::vector<fs::path>{}, users, false);
    EverythingElseMeasurement measurement(ScanAccess::full);
    while (auto event = stream.next()) measurement.apply(*event);
    measurement.isComplete = true;
    return measurement;
}

// The minor page faults the calling thread has taken so far.
long threadPageFaults() {
    struct rusage usage {};
    return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_minflt : 0;
}

double cpuMilliseconds(const std::function<void()>& work) {
    const double start = bench::threadMilliseconds();
    work();
    return bench::threadMilliseconds() - start;
}

// A measurement of `count` folders of at least a gigabyte in the eight
// measured groups, and as many overview items beside them. As on a real
// disk a few folders hold most of the bytes: the first fifteen of each group
// hold 7.5 TB each, so the map shows each of them as a tile beside its
// group's roll-up of the thousands of others, and one folder fewer moves
// every tile.
std::pair<EverythingElseMeasurement, std::vector<OverviewSizedItem>> synthetic(int count) {
    EverythingElseMeasurement measurement(ScanAccess::full);
    const auto& groups = EverythingElseGroups::measured();
    std::vector<std::vector<OverviewSizedItem>> folders(groups.size());
    for (int i = 0; i < count; ++i) {
        const int rank = i / int(groups.size());
        const int64_t bytes =
            rank < 15 ? 7'600'000'000'000 - int64_t(rank) * 10'000'000'000 : 1'000'000'000 + int64_t(i) * 1'000;
        folders[i % groups.size()].emplace_back(fmt::format("/Users/b/g{}/f{:06}", i % groups.size(), i), bytes);
    }
    for (size_t g = 0; g < groups.size(); ++g)
        measurement.measuredRoots.emplace_back(
            EverythingElseMeasureRoot{
                groups[g], fmt::format("/Users/b/g{}", g), EverythingElseMeasureRoot::Kind::children, false, {}},
            std::move(folders[g]), 0);
    measurement.isComplete = true;
    std::vector<OverviewSizedItem> claimed;
    claimed.reserve(count);
    for (int i = 0; i < count; ++i)
        claimed.emplace_back(fmt::format("/Users/b/Library/Caches/app{:06}", i), 1'000'000 + i);
    return {std::move(measurement), std::move(claimed)};
}

// The folders' bytes and a tenth more: the used space the map is given, so
// the folders fill it and System Data is a tile beside them.
int64_t folderBudget(const EverythingElseMeasurement& measurement) {
    int64_t bytes = 0;
    for (const auto& root : measurement.measuredRoots) bytes += root.totalBytes();
    return bytes + bytes / 10;
}

double breakdownMilliseconds(int count) {
    const auto data = synthetic(count);
    const auto& measurement = data.first;
    const auto& claimed = data.second;
    const int64_t budget = folderBudget(measurement);
    std::vector<double> times;
    for (int round = 0; round < inMemoryRounds; ++round)
        times.push_back(cpuMilliseconds([&] {
            const EverythingElseBreakdown breakdown(measurement, claimed, budget, std::nullopt, false);
            if (breakdown.groups.size() != 8) failed("a breakdown without its eight groups");
        }));
    return bench::median(times);
}

// ---- The map drawn --------------------------------------------------------

constexpr double drawAreaHeight = 460;
constexpr int drawHoverCrossings = 200;
constexpr int drawPanelRounds = 20;
constexpr double drawResize = 200;

// Frames after an input, each timed on the main thread's CPU clock: the
// first from the input, every later one from the frame before. Waits in the
// event loop (no CPU) until no frame has come for `quietMs`.
class DrawFrames {
public:
    explicit DrawFrames(QQuickWindow* window) : window_(window) {}

    // With `until`, the frames go on being timed until it holds as well:
    // a change whose work lands from a worker first draws nothing new.
    std::vector<double> after(const std::function<void()>& input, int quietMs = 80, int limitMs = 8000,
                              const std::function<bool()>& until = {}) {
        std::vector<double> times;
        QElapsedTimer wall;
        qint64 lastFrameAt = 0;
        double last = 0;
        const auto connection = QObject::connect(
            window_, &QQuickWindow::afterRendering, window_,
            [&] {
                const double now = bench::threadMilliseconds();
                times.push_back(now - last);
                last = now;
                lastFrameAt = wall.elapsed();
            },
            Qt::DirectConnection);
        wall.start();
        last = bench::threadMilliseconds();
        input();
        QEventLoop loop;
        QTimer check;
        check.setInterval(5);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            const qint64 now = wall.elapsed();
            const bool quiet = !times.empty() && now - lastFrameAt > quietMs;
            const bool nothing = times.empty() && now > 3000;
            const bool arrived = !until || until();
            if (((quiet || nothing) && arrived) || now > limitMs) loop.quit();
        });
        check.start();
        loop.exec();
        QObject::disconnect(connection);
        return times;
    }

private:
    QQuickWindow* window_;
};

struct DrawFigures {
    std::vector<double> frames;
    void add(const std::vector<double>& more) { frames.insert(frames.end(), more.begin(), more.end()); }
    double worst() const { return frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end()); }
    double middle() const { return frames.empty() ? 0 : bench::median(frames); }
};

void drawSend(QQuickWindow* window, QEvent&& event) {
    QGuiApplication::sendEvent(window, &event);
}

void drawMove(QQuickWindow* window, QPointF at) {
    drawSend(window,
             QMouseEvent(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier));
}

void drawClick(QQuickWindow* window, QPointF at) {
    const QPointF global = window->mapToGlobal(at);
    drawSend(window, QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    drawSend(window, QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void drawEscape(QQuickWindow* window) {
    drawSend(window, QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    drawSend(window, QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
}

QQuickItem* drawFind(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (auto* child : root->childItems())
        if (auto* found = drawFind(child, name)) return found;
    return nullptr;
}

// The stores the page reads: the synthetic measurement, a disk whose used
// space is the folders' bytes and a tenth, an empty Trash.
struct DrawStores {
    KestroStore store{bench::storeDependencies()};
    std::unique_ptr<DiskSummaryStore> disk;
    std::unique_ptr<TrashStore> trash;

    DrawStores(const EverythingElseMeasurement& measurement, const fs::path& trashFolder) {
        const int64_t free = 100'000'000'000;
        const VolumeCapacity capacity{folderBudget(measurement) + free, free};
        disk = std::make_unique<DiskSummaryStore>([capacity] { return std::optional<VolumeCapacity>(capacity); });
        disk->apply(capacity);
        fs::create_directories(trashFolder);
        trash = std::make_unique<TrashStore>(std::vector<fs::path>{trashFolder}, TrashReadings::defaultMeasureSizes,
                                             TrashStore::Options{});
        store.setEverythingElseMeasurement(measurement);
    }
};

// The window the page comes into, already shown as the application's is
// when the overview's row is clicked: its fonts and style loaded and drawn,
// the heap's reserve for its surface made, and the page's first show readied
// in idle time, as the row readies it.
constexpr const char* drawHostWindow = R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: host
    readonly property bool primed: primer.isDone && reserve.isReady
    visible: true
    color: AppColors.surfaceBase
    SurfaceReserve {
        id: reserve
        target: host
    }
    EverythingElsePrimer {
        id: primer
    }
    Text {
        x: 8
        y: 480
        text: "Everything else"
        font: AppStyle.pageTitle
        color: AppColors.textPrimary
    }
})";

// The map card as the page holds it, with the card's padding around the
// area; the panel needs room beside and below it. Compiled before the
// first show, as the page's component is when the window loads.
constexpr const char* drawMapCard = R"(import QtQuick
import Vantorel
EverythingElseNestedMap {
})";

// The baseline: a QML Rectangle and two Texts per tile, in a Repeater over
// the same layout's tiles, gliding to new rectangles on the same curve.
constexpr const char* drawBaselineWindow = R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    property int hoveredIndex: -1
    visible: true
    color: AppColors.surfaceBase
    function apply(rows) {
        for (let i = 0; i < rows.length; ++i) {
            if (i < tiles.count)
                tiles.set(i, rows[i])
            else
                tiles.append(rows[i])
        }
        while (tiles.count > rows.length)
            tiles.remove(tiles.count - 1)
    }
    function indexAt(x, y) {
        for (let i = 0; i < tiles.count; ++i) {
            const t = tiles.get(i)
            if (x >= t.tileX && x < t.tileX + t.tileWidth && y >= t.tileY && y < t.tileY + t.tileHeight)
                return i
        }
        return -1
    }
    ListModel { id: tiles }
    Item {
        x: 8
        y: 8
        width: window.width - 16
        height: 460
        clip: true
        Repeater {
            model: tiles
            delegate: Rectangle {
                id: tile
                required property int index
                required property real tileX
                required property real tileY
                required property real tileWidth
                required property real tileHeight
                required property string colorName
                required property string title
                required property string size
                x: tileX
                y: tileY
                width: tileWidth
                height: tileHeight
                radius: 6
                color: AppColors.named(colorName, AppColors.isDark)
                border.width: window.hoveredIndex === index ? 2 : 0
                border.color: AppColors.textPrimary
                clip: true
                Behavior on x { NumberAnimation { duration: 700; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.7, 0, 0.3, 1, 1, 1] } }
                Behavior on y { NumberAnimation { duration: 700; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.7, 0, 0.3, 1, 1, 1] } }
                Behavior on width { NumberAnimation { duration: 700; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.7, 0, 0.3, 1, 1, 1] } }
                Behavior on height { NumberAnimation { duration: 700; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.7, 0, 0.3, 1, 1, 1] } }
                Text {
                    id: titleText
                    x: 6
                    y: 6
                    width: Math.max(0, tile.width - 12)
                    text: tile.title
                    font: AppStyle.metadataEmphasis
                    color: AppColors.textPrimary
                    elide: Text.ElideRight
                }
                Text {
                    x: 6
                    y: titleText.y + titleText.height + 2
                    text: tile.size
                    font: AppStyle.numbers(AppStyle.metadata)
                    color: AppColors.textPrimary
                    opacity: 0.75
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onPositionChanged: mouse => window.hoveredIndex = window.indexAt(mouse.x, mouse.y)
            onExited: window.hoveredIndex = -1
        }
    }
})";

QVariantList drawBaselineRows(const EverythingElseBreakdown* breakdown, double width) {
    const EverythingElseMapLayout layout(breakdown, {width, drawAreaHeight});
    QVariantList rows;
    for (const auto& tile : layout.tiles)
        rows.append(QVariantMap{{QStringLiteral("tileX"), tile.rect.x},
                                {QStringLiteral("tileY"), tile.rect.y},
                                {QStringLiteral("tileWidth"), tile.rect.width},
                                {QStringLiteral("tileHeight"), tile.rect.height},
                                {QStringLiteral("colorName"), everythingElse::EverythingElseStyle::colorName(
                                                                  EverythingElseGroups::bucket(tile.item.group))},
                                {QStringLiteral("title"), everythingElse::EverythingElseStyle::title(tile.item)},
                                {QStringLiteral("size"), QString::fromStdString(formatStorageBytes(tile.item.bytes))}});
    return rows;
}

std::unique_ptr<QQuickWindow> drawWindow(QQmlEngine& engine, const char* source, const QVariantMap& properties,
                                         double width) {
    QQmlComponent component(&engine);
    component.setData(source, QUrl(QStringLiteral("qrc:/bench/DiskMap.qml")));
    QVariantMap initial = properties;
    initial.insert(QStringLiteral("width"), width + 16);
    initial.insert(QStringLiteral("height"), 760);
    std::unique_ptr<QObject> object(component.createWithInitialProperties(initial));
    if (!object) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) std::exit(1);
    object.release();
    return std::unique_ptr<QQuickWindow>(window);
}

// The window position of a tile's centre: the area stands 8 points in.
QPointF drawTileCentre(const everythingElse::TileRow& row) {
    return {8 + row.x + row.width / 2, 8 + row.y + row.height / 2};
}

struct DrawRun {
    DrawFigures first, firstWall, hover, open, settle, resize;
    DrawFigures baselineHover, baselineSettle;
    size_t tiles = 0;
    // The first show's two stretches: the page made and shown, and the
    // breakdown's landing until the map is drawn (0 when it came in the
    // first).
    double firstMade = 0, firstLanded = 0;
    QString backend;
};

// One map at one width: our map through every case, then the baseline
// through hover and the same change.
void drawAtWidth(double width, const EverythingElseMeasurement& full, const EverythingElseFolder& fewer,
                 const fs::path& trashFolder, DrawRun& run) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    {
        DrawStores stores(full, trashFolder);
        std::unique_ptr<everythingElse::EverythingElsePageModel> page;
        std::unique_ptr<QQuickWindow> window;
        // First show: into the shown window, the page's model asks the
        // store for the breakdown and the map card is made, laid out and
        // drawn.
        window = drawWindow(engine, drawHostWindow, {}, width);
        DrawFrames(window.get()).after([] {}, 200, 5000, [&] { return window->property("primed").toBool(); });
        if (!window->property("primed").toBool()) std::fprintf(stderr, "the page was not readied ahead\n");
        QQmlComponent card(&engine);
        card.setData(drawMapCard, QUrl(QStringLiteral("qrc:/bench/DiskMapCard.qml")));
        if (!card.isReady()) {
            std::fprintf(stderr, "%s\n", qPrintable(card.errorString()));
            std::exit(1);
        }
        {
            // The main thread's CPU clock at the first frame or the
            // breakdown's landing, whichever comes first, and at the frame
            // that draws the map: the stretches either side of the first
            // are the main thread's, the wait between them the worker's.
            double boundary = -1, drawnAt = -1;
            qint64 drawnWall = -1;
            everythingElse::EverythingElseMap* shownMap = nullptr;
            QElapsedTimer wall;
            QEventLoop loop;
            // Connected before the page's own handler, so it runs first.
            const auto landed = QObject::connect(
                &stores.store, &KestroStore::everythingElseBreakdownLanded, window.get(),
                [&] {
                    if (boundary < 0) boundary = bench::threadMilliseconds();
                },
                Qt::DirectConnection);
            const auto connection = QObject::connect(
                window.get(), &QQuickWindow::afterRendering, window.get(),
                [&] {
                    const double now = bench::threadMilliseconds();
                    if (shownMap && shownMap->tiles()->rows().size() > 1) {
                        if (drawnAt < 0) {
                            drawnAt = now;
                            drawnWall = wall.elapsed();
                        }
                        loop.quit();
                    } else if (boundary < 0) {
                        boundary = now;
                    }
                },
                Qt::DirectConnection);
            // With VANTOREL_DISK_MAP_TRACE set, the first show's steps on
            // the main thread's CPU clock: the page made, the card begun
            // and completed, each frame's sync and render, the breakdown's
            // landing, the new tiles and the map's paint, with the page faults taken so far.
            struct Step {
                const char* what;
                double at;
                long faults;
            };
            std::vector<Step> trace;
            const bool tracing = qEnvironmentVariableIsSet("VANTOREL_DISK_MAP_TRACE");
            const auto mark = [&](const char* what) {
                if (tracing) trace.push_back({what, bench::threadMilliseconds(), threadPageFaults()});
            };
            std::vector<QMetaObject::Connection> traced;
            const auto traceSignal = [&](const auto* sender, auto signal, const char* what) {
                if (tracing)
                    traced.push_back(QObject::connect(
                        sender, signal, window.get(), [&mark, what] { mark(what); }, Qt::DirectConnection));
            };
            traceSignal(window.get(), &QQuickWindow::beforeSynchronizing, "beforeSync");
            traceSignal(window.get(), &QQuickWindow::afterSynchronizing, "afterSync");
            traceSignal(window.get(), &QQuickWindow::afterRendering, "afterRender");
            traceSignal(&stores.store, &KestroStore::everythingElseBreakdownLanded, "landed");
            wall.start();
            const double start = bench::threadMilliseconds();
            mark("start");
            page = std::make_unique<everythingElse::EverythingElsePageModel>();
            QQmlEngine::setObjectOwnership(page.get(), QQmlEngine::CppOwnership);
            page->setTrashStore(stores.trash.get());
            page->setDiskStore(stores.disk.get());
            page->setStore(&stores.store);
            mark("pageMade");
            QObject* made = card.beginCreate(engine.rootContext());
            mark("begun");
            auto* item = qobject_cast<QQuickItem*>(made);
            if (!item) std::exit(1);
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            item->setParent(window.get());
            item->setParentItem(window->contentItem());
            item->setProperty("page", QVariant::fromValue(page.get()));
            item->setWidth(width);
            card.completeCreate();
            mark("completed");
            shownMap = qobject_cast<everythingElse::EverythingElseMap*>(
                drawFind(item, QStringLiteral("everythingElse.mapDrawing")));
            if (shownMap) {
                traceSignal(shownMap, &everythingElse::EverythingElseMap::tilesChanged, "tilesChanged");
                traceSignal(shownMap, &everythingElse::EverythingElseMap::painted, "painted");
            }
            QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
            if (drawnAt < 0) loop.exec();
            QObject::disconnect(connection);
            QObject::disconnect(landed);
            for (const auto& c : traced) QObject::disconnect(c);
            for (const auto& step : trace)
                std::fprintf(stderr, "  %-16s %8.2f %6ld faults\n", step.what, step.at - start,
                             step.faults - trace.front().faults);
            if (drawnAt < 0) {
                std::fprintf(stderr, "the map was not drawn\n");
                std::exit(1);
            }
            const bool apart = boundary >= 0 && boundary < drawnAt;
            run.firstMade = apart ? boundary - start : drawnAt - start;
            run.firstLanded = apart ? drawnAt - boundary : 0;
            run.first.add({std::max(run.firstMade, run.firstLanded)});
            run.firstWall.add({double(drawnWall)});
        }
        run.backend = [&] {
            switch (window->rendererInterface()->graphicsApi()) {
            case QSGRendererInterface::Software:
                return QStringLiteral("software");
            case QSGRendererInterface::OpenGL:
                return QStringLiteral("opengl");
            case QSGRendererInterface::Vulkan:
                return QStringLiteral("vulkan");
            default:
                return QStringLiteral("other");
            }
        }();
        DrawFrames frames(window.get());
        frames.after([] {}, 200, 1500);  // the page settles
        auto* map = qobject_cast<everythingElse::EverythingElseMap*>(
            drawFind(window->contentItem(), QStringLiteral("everythingElse.mapDrawing")));
        if (!map) std::exit(1);
        const auto rows = map->tiles()->rows();
        run.tiles = std::max(run.tiles, rows.size());
        // The pointer crosses 200 tiles, going round the ones there are.
        for (int crossing = 0; crossing < drawHoverCrossings; ++crossing) {
            const auto& row = rows[size_t(crossing) % rows.size()];
            run.hover.add(frames.after([&] { drawMove(window.get(), drawTileCentre(row)); }, 40));
        }
        frames.after([&] { drawMove(window.get(), QPointF(4, 740)); }, 80);
        // A panel opened by a click and closed by Escape, 20 times.
        window->requestActivate();
        // With VANTOREL_DISK_MAP_TRACE set, each round's tile, the open's
        // steps on the main thread's CPU clock from the click (the click
        // handled, each frame's sync and render), and the frames of the
        // open and of the close.
        const bool tracingPanel = qEnvironmentVariableIsSet("VANTOREL_DISK_MAP_TRACE");
        for (int round = 0; round < drawPanelRounds; ++round) {
            const auto& row = rows[size_t(round) % rows.size()];
            std::vector<std::pair<const char*, double>> steps;
            std::vector<QMetaObject::Connection> stepped;
            const double openStart = bench::threadMilliseconds();
            if (tracingPanel)
                for (const auto& [signal, what] : {std::pair{&QQuickWindow::beforeSynchronizing, "sync"},
                                                   std::pair{&QQuickWindow::afterSynchronizing, "synced"},
                                                   std::pair{&QQuickWindow::afterRendering, "rendered"}})
                    stepped.push_back(QObject::connect(
                        window.get(), signal, window.get(),
                        [&steps, what] { steps.emplace_back(what, bench::threadMilliseconds()); },
                        Qt::DirectConnection));
            const auto opened = frames.after(
                [&] {
                    drawClick(window.get(), drawTileCentre(row));
                    if (tracingPanel) steps.emplace_back("clicked", bench::threadMilliseconds());
                },
                60);
            for (const auto& c : stepped) QObject::disconnect(c);
            const auto closed = frames.after([&] { drawEscape(window.get()); }, 60);
            run.open.add(opened);
            run.open.add(closed);
            if (tracingPanel) {
                std::fprintf(stderr, "  panel %-28s %4.0f x %-4.0f", qPrintable(row.id), row.width, row.height);
                for (const auto& [what, at] : steps) std::fprintf(stderr, " %s %.2f", what, at - openStart);
                std::fprintf(stderr, "; open");
                for (const double frame : opened) std::fprintf(stderr, " %.2f", frame);
                std::fprintf(stderr, "; close");
                for (const double frame : closed) std::fprintf(stderr, " %.2f", frame);
                std::fprintf(stderr, "\n");
            }
            if (!map->openedID().isEmpty()) {
                std::fprintf(stderr, "the panel did not close\n");
                std::exit(1);
            }
        }
        frames.after([&] { drawMove(window.get(), QPointF(4, 740)); }, 80);
        // One folder fewer, as "Exclude from scans" makes it (a measurement
        // set anew keeps the store's cached breakdown): the breakdown again,
        // the layout again, and every frame of the settle.
        const int layoutsBefore = map->layoutCount();
        {
            // With VANTOREL_DISK_MAP_TRACE set, the settle's steps on the
            // main thread's CPU clock from the input: the input handled, the
            // breakdown's landing, the new tiles, each paint and frame, and
            // every frame's time, with the page faults taken so far.
            struct Step {
                const char* what;
                double at;
                long faults;
            };
            std::vector<Step> trace;
            std::vector<QMetaObject::Connection> traced;
            const bool tracing = qEnvironmentVariableIsSet("VANTOREL_DISK_MAP_TRACE");
            const double start = bench::threadMilliseconds();
            const long faultsBefore = threadPageFaults();
            const auto traceSignal = [&](const auto* sender, auto signal, const char* what) {
                if (tracing)
                    traced.push_back(QObject::connect(
                        sender, signal, window.get(),
                        [&trace, what] {
                            trace.push_back({what, bench::threadMilliseconds(), threadPageFaults()});
                        },
                        Qt::DirectConnection));
            };
            traceSignal(&stores.store, &KestroStore::everythingElseBreakdownLanded, "landed");
            traceSignal(map, &everythingElse::EverythingElseMap::tilesChanged, "tilesChanged");
            traceSignal(map, &everythingElse::EverythingElseMap::painted, "painted");
            traceSignal(window.get(), &QQuickWindow::beforeSynchronizing, "beforeSync");
            traceSignal(window.get(), &QQuickWindow::afterRendering, "afterRender");
            const auto settled = frames.after(
                [&] {
                    stores.store.hideFromEverythingElse(fewer);
                    if (tracing) trace.push_back({"input", bench::threadMilliseconds(), threadPageFaults()});
                },
                150, 8000, [&] { return map->layoutCount() > layoutsBefore; });
            run.settle.add(settled);
            for (const auto& c : traced) QObject::disconnect(c);
            if (tracing) {
                for (const auto& step : trace)
                    std::fprintf(stderr, "  settle %-14s %8.2f %6ld faults\n", step.what, step.at - start,
                                 step.faults - faultsBefore);
                for (const double frame : settled) std::fprintf(stderr, " %.2f", frame);
                std::fprintf(stderr, "\n");
            }
        }
        // A 200-pt resize. With VANTOREL_DISK_MAP_TRACE set, its steps on
        // the main thread's CPU clock from the input (the input handled,
        // each frame's sync and render, the map's paints), every frame's
        // time, and the main thread's page faults meanwhile: the window's
        // surface of the new size is fresh memory.
        {
            std::vector<std::pair<const char*, double>> trace;
            std::vector<QMetaObject::Connection> traced;
            const bool tracing = qEnvironmentVariableIsSet("VANTOREL_DISK_MAP_TRACE");
            const long faultsBefore = threadPageFaults();
            const double start = bench::threadMilliseconds();
            if (tracing)
                for (const auto& [signal, what] : {std::pair{&QQuickWindow::beforeSynchronizing, "sync"},
                                                   std::pair{&QQuickWindow::afterSynchronizing, "synced"},
                                                   std::pair{&QQuickWindow::beforeRendering, "render"},
                                                   std::pair{&QQuickWindow::afterRendering, "rendered"}})
                    traced.push_back(QObject::connect(
                        window.get(), signal, window.get(),
                        [&trace, what] { trace.emplace_back(what, bench::threadMilliseconds()); },
                        Qt::DirectConnection));
            if (tracing)
                traced.push_back(QObject::connect(
                    map, &everythingElse::EverythingElseMap::painted, window.get(),
                    [&trace] { trace.emplace_back("painted", bench::threadMilliseconds()); }, Qt::DirectConnection));
            const auto resized = frames.after(
                [&] {
                    window->setWidth(window->width() + int(drawResize));
                    if (tracing) trace.emplace_back("input", bench::threadMilliseconds());
                },
                150);
            run.resize.add(resized);
            for (const auto& c : traced) QObject::disconnect(c);
            if (tracing) {
                for (const auto& [what, at] : trace) std::fprintf(stderr, "  resize %-14s %8.2f\n", what, at - start);
                for (const double frame : resized) std::fprintf(stderr, " %.2f", frame);
                std::fprintf(stderr, "; %ld page faults\n", threadPageFaults() - faultsBefore);
            }
        }
        // The exclusion holds for the process: the next map starts without it.
        ExcludedPathsStore::remove(fewer.url());
        window.reset();
    }
    {
        DrawStores stores(full, trashFolder);
        everythingElse::EverythingElsePageModel page;
        page.setStore(&stores.store);
        page.setDiskStore(stores.disk.get());
        page.setTrashStore(stores.trash.get());
        auto window = drawWindow(engine, drawBaselineWindow, {}, width);
        // New rows for each breakdown that lands, as the map takes them.
        int applied = 0;
        const EverythingElseBreakdown* appliedBreakdown = nullptr;
        const auto applyRows = [&] {
            if (applied > 0 && page.breakdown().get() == appliedBreakdown) return;
            ++applied;
            appliedBreakdown = page.breakdown().get();
            QMetaObject::invokeMethod(window.get(), "apply",
                                      Q_ARG(QVariant, QVariant(drawBaselineRows(page.breakdown().get(), width))));
        };
        applyRows();
        QObject::connect(&page, &everythingElse::EverythingElsePageModel::changed, window.get(), applyRows);
        DrawFrames frames(window.get());
        frames.after([] {}, 200, 10'000, [&] { return !page.isPreparing(); });
        const auto rows = drawBaselineRows(page.breakdown().get(), width);
        for (int crossing = 0; crossing < drawHoverCrossings; ++crossing) {
            const auto row = rows[crossing % rows.size()].toMap();
            const QPointF centre(
                8 + row[QStringLiteral("tileX")].toDouble() + row[QStringLiteral("tileWidth")].toDouble() / 2,
                8 + row[QStringLiteral("tileY")].toDouble() + row[QStringLiteral("tileHeight")].toDouble() / 2);
            run.baselineHover.add(frames.after([&] { drawMove(window.get(), centre); }, 40));
        }
        frames.after([&] { drawMove(window.get(), QPointF(4, 740)); }, 80);
        const int appliedBefore = applied;
        run.baselineSettle.add(frames.after([&] { stores.store.hideFromEverythingElse(fewer); }, 150, 8000,
                                            [&] { return applied > appliedBefore; }));
        ExcludedPathsStore::remove(fewer.url());
    }
}

// The measurement's biggest folder.
EverythingElseFolder drawBiggestFolder(const EverythingElseMeasurement& measurement) {
    EverythingElseFolder biggest;
    for (const auto& root : measurement.measuredRoots)
        for (const auto& folder : root.folders)
            if (folder.bytes > biggest.bytes) biggest = {folder.path, folder.bytes, folder.bytes, root.root.group};
    return biggest;
}

struct DrawResult {
    double firstMs = 0, firstWallMs = 0, hoverMs = 0, openMs = 0, settleMs = 0, resizeMs = 0, ratio = 0;
    QString backend;
    std::string line() const {
        return fmt::format(
            "draw_first_ms={:.2f} draw_first_wall_ms={:.2f} hover_worst_ms={:.2f} open_worst_ms={:.2f} "
            "settle_worst_ms={:.2f} resize_worst_ms={:.2f} ratio_repeater={:.2f}",
            firstMs, firstWallMs, hoverMs, openMs, settleMs, resizeMs, ratio);
    }
};

DrawResult drawTheMap(const fs::path& work) {
    const auto [full, claimed] = synthetic(100'000);
    const auto fewer = drawBiggestFolder(full);
    DrawResult result;
    DrawFigures ours, baseline;
    for (const double width : {980.0, 1600.0}) {
        DrawRun run;
        drawAtWidth(width, full, fewer, work / "drawing-trash", run);
        result.backend = run.backend;
        std::printf(
            "map at %.0f x 460 (%s, %zu tiles): first show %.2f ms (made %.2f, landed %.2f; wall %.2f ms); hover worst "
            "%.2f median %.2f (%zu "
            "frames); "
            "open/close worst %.2f median %.2f (%zu); settle worst %.2f median %.2f (%zu); resize worst %.2f "
            "median %.2f (%zu)\n",
            width, qPrintable(run.backend), run.tiles, run.first.worst(), run.firstMade, run.firstLanded,
            run.firstWall.worst(), run.hover.worst(), run.hover.middle(), run.hover.frames.size(), run.open.worst(),
            run.open.middle(), run.open.frames.size(), run.settle.worst(), run.settle.middle(),
            run.settle.frames.size(), run.resize.worst(), run.resize.middle(), run.resize.frames.size());
        std::printf(
            "  baseline Repeater: hover worst %.2f median %.2f (%zu frames); settle worst %.2f median %.2f "
            "(%zu)\n",
            run.baselineHover.worst(), run.baselineHover.middle(), run.baselineHover.frames.size(),
            run.baselineSettle.worst(), run.baselineSettle.middle(), run.baselineSettle.frames.size());
        std::fflush(stdout);
        result.firstMs = std::max(result.firstMs, run.first.worst());
        result.firstWallMs = std::max(result.firstWallMs, run.firstWall.worst());
        result.hoverMs = std::max(result.hoverMs, run.hover.worst());
        result.openMs = std::max(result.openMs, run.open.worst());
        result.settleMs = std::max(result.settleMs, run.settle.worst());
        result.resizeMs = std::max(result.resizeMs, run.resize.worst());
        ours.add(run.hover.frames);
        ours.add(run.settle.frames);
        baseline.add(run.baselineHover.frames);
        baseline.add(run.baselineSettle.frames);
    }
    // The median frame of hover and settle, ours over the baseline's.
    result.ratio = baseline.middle() > 0 ? ours.middle() / baseline.middle() : 0;
    std::error_code error;
    fs::remove_all(work / "drawing-trash", error);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // The heap as the application sets it.
    HeapReserve::configureProcess();
    // A child run draws the map alone, with the scene graph's default
    // backend on the main thread; the main run uses the software one.
    const bool drawOnly = qEnvironmentVariableIsSet("VANTOREL_DISK_MAP_DRAW_ONLY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!drawOnly) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    theme::Appearance::shared().setReduceMotionSetting(false);
    const auto machine = bench::makeMachine(argc, argv, "disk-map-bench");
    workRemovedAtExit = machine.work;
    std::atexit(removeWorkFolder);
    if (drawOnly) {
        const auto drawn = drawTheMap(machine.work);
        std::error_code error;
        fs::remove_all(machine.work, error);
        std::printf("backend=%s %s\n", qPrintable(drawn.backend), drawn.line().c_str());
        return 0;
    }
    const auto& home = machine.home;
    const auto users = home.parent_path();
    std::printf("building a home of 1,000,000 files in 60,000 folders in %s\n", home.c_str());
    long long files = 0;
    const double buildSeconds = bench::secondsFor([&] { files = buildHome(home); });
    std::printf("built %lld files in %.1f s\n", files, buildSeconds);
    ::sync();

    // du's pass warms the cache for both runs that follow.
    const auto du = ProcessRunner::run("/usr/bin/du", {"-skx", home.string()}, 600);
    const int64_t duBytes = du && du->status == 0 ? std::atoll(du->stdoutText().c_str()) * 1024 : -1;
    const std::vector<std::string> gduArguments{"-n", "-p", "-x", home.string()};

    std::vector<double> oursTimes, gduTimes;
    std::optional<EverythingElseMeasurement> measurement;
    std::optional<EverythingElseBreakdown> breakdown;
    long long peakGrowth = 0;
    bool gduRan = true;
    for (int round = 0; round < rounds; ++round) {
        const long long before = procStatusKilobytes("VmRSS:");
        resetPeakMemory();
        oursTimes.push_back(bench::secondsFor([&] {
            measurement = measure(home, users);
            breakdown.emplace(*measurement, std::vector<OverviewSizedItem>{}, folderBudget(*measurement), std::nullopt,
                              false);
        }));
        peakGrowth = std::max(peakGrowth, (procStatusKilobytes("VmHWM:") - before) * 1024);
        gduTimes.push_back(bench::secondsFor([&] {
            const auto gdu = ProcessRunner::run("/usr/bin/gdu", gduArguments, 600);
            gduRan = gduRan && gdu && gdu->status == 0;
        }));
    }
    const double ours = bench::median(oursTimes);
    const double gdu = bench::median(gduTimes);

    // Each root's own folder entry, and those of the folders between the
    // home and it, are outside every measured folder.
    std::set<fs::path> ownEntries;
    for (const auto& root : measurement->plannedRoots)
        for (fs::path folder = root.url; folder.string().starts_with(home.string()); folder = folder.parent_path()) {
            ownEntries.insert(folder);
            if (folder == home) break;
        }
    int64_t slack = 0;
    for (const auto& folder : ownEntries) slack += allocated(folder);
    const int64_t measured = breakdown->measuredBytes();
    const bool bytesMatch = duBytes >= 0 && std::llabs(duBytes - measured) <= slack;
    const long long bytesPerFile = files > 0 ? peakGrowth / files : 0;

    std::printf("measurer to breakdown: %.3f s  (%lld bytes in %zu listed folders)\n", ours,
                static_cast<long long>(measured), [&] {
                    size_t count = 0;
                    for (const auto& [group, entry] : breakdown->groups)
                        count += entry.folders.size() + entry.smallerFolderCount;
                    return count;
                }());
    std::printf("gdu -n -p -x:          %.3f s%s\n", gdu, gduRan ? "" : "  (gdu failed)");
    std::printf("du -skx:               %lld bytes; roots' own entries %lld bytes\n", static_cast<long long>(duBytes),
                static_cast<long long>(slack));
    std::printf("peak memory growth:    %lld bytes (%lld per file)\n", peakGrowth, bytesPerFile);

    // Layout of 100,000 items.
    std::vector<TreemapItem> items;
    items.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) items.push_back({fmt::format("item{}", i), double(1 + (i * 7919) % 100'000)});
    std::vector<double> planTimes;
    for (int round = 0; round < inMemoryRounds; ++round)
        planTimes.push_back(cpuMilliseconds([&] {
            const auto plan = TreemapLayout::plan(items, {0, 0, 980, 460}, 10);
            if (plan.order.empty()) failed("an empty treemap plan");
        }));
    const auto [mapMeasurement, mapClaimed] = synthetic(100'000);
    const EverythingElseBreakdown mapBreakdown(mapMeasurement, {}, folderBudget(mapMeasurement), std::nullopt, false);
    std::vector<double> mapTimes;
    size_t mapTiles = 0;
    for (int round = 0; round < inMemoryRounds; ++round)
        mapTimes.push_back(cpuMilliseconds([&] {
            const EverythingElseMapLayout layout(mapBreakdown, {980, 460});
            // The folders' groups are laid out, beside System Data.
            if (layout.tiles.size() < 2) failed("a map of fewer than two tiles");
            mapTiles = layout.tiles.size();
        }));
    const double planMs = bench::median(planTimes);
    const double mapMs = bench::median(mapTimes);
    const double breakdown10k = breakdownMilliseconds(10'000);
    const double breakdown100k = breakdownMilliseconds(100'000);
    std::printf("TreemapLayout.plan of 100,000 items:           %.2f ms\n", planMs);
    std::printf("map layout of 100,000 folders at 980 x 460:    %.2f ms (%zu tiles)\n", mapMs, mapTiles);
    std::printf("breakdown after 10,000 items and folders:      %.2f ms\n", breakdown10k);
    std::printf("breakdown after 100,000 items and folders:     %.2f ms\n", breakdown100k);

    std::error_code error;
    fs::remove_all(home, error);

    const auto drawn = drawTheMap(machine.work);
    std::printf("drawn with the %s backend: %s\n", qPrintable(drawn.backend), drawn.line().c_str());
    std::printf(
        "targets: hover, open/close and settle frames at most 16 ms %s, first show at most 33 ms %s, "
        "ratio to the Repeater at most 1.0 %s\n",
        std::max({drawn.hoverMs, drawn.openMs, drawn.settleMs}) <= 16 ? "met" : "missed",
        drawn.firstMs <= 33 ? "met" : "missed", drawn.ratio <= 1.0 ? "met" : "missed");
    // The default backend, when the machine has one, in a child of its own.
    QString defaultBackend = QStringLiteral("none");
    {
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        environment.insert(QStringLiteral("VANTOREL_DISK_MAP_DRAW_ONLY"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments;
        if (argc > 1) arguments << QString::fromLocal8Bit(argv[1]);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        const bool finished = child.waitForFinished(600'000);
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        const QString last = output.section(QLatin1Char('\n'), -1);
        if (finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
            last.startsWith(QStringLiteral("backend=")) && !last.startsWith(QStringLiteral("backend=software"))) {
            defaultBackend = last.section(QLatin1Char(' '), 0, 0).mid(8);
            std::printf("drawn with the default (%s) backend: %s\n", qPrintable(defaultBackend),
                        qPrintable(last.section(QLatin1Char(' '), 1)));
        } else {
            std::printf("the default backend draws nothing here (%s); software only\n",
                        last.isEmpty() ? "no output" : qPrintable(last));
        }
    }
    fs::remove_all(machine.work, error);
    const double load = bench::printLoad("at the end");
    std::printf(
        "ratio_gdu=%.2f bytes_match=%s bytes_per_file=%lld plan_ms=%.2f map_ms=%.2f breakdown_ms_10k=%.2f "
        "breakdown_growth=%.2f %s backend=%s default_backend=%s load=%.2f\n",
        ours / gdu, bytesMatch ? "yes" : "no", bytesPerFile, planMs, mapMs, breakdown10k, breakdown100k / breakdown10k,
        drawn.line().c_str(), qPrintable(drawn.backend), qPrintable(defaultBackend), load);
    return 0;
}

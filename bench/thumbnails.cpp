// The large-file rows' thumbnails: 1,000 JPEG and PNG images of 1 to 24
// megapixels (made by the benchmark, kept in the work folder when one is
// named), requested by 56-pixel rows as a list scrolled from top to bottom
// asks for them: twenty more rows every 16 ms. Measured: the time until the
// last thumbnail arrived, the longest stretch the main thread could not
// answer, and how many of the last 500 rows, shown again, come from the
// cache at once.
//
// In the same run, ImageMagick's mogrify makes the same 56 by 56 squares of
// every file in one process, written to another folder (-path) so the
// originals stay as they are.
//
//   bench_thumbnails [work-folder [count]]
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QImageWriter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchTiming.h"
#include "MainThreadWatch.h"
#include "Utilities/ProcessRunner.h"
#include "Views/LargeFiles/LargeFileThumbnailService.h"

using namespace vantorel;
using namespace vantorel::bench;

namespace {

constexpr double thumbnailPointSize = 28;
constexpr double thumbnailScale = 2;
constexpr int rowsPerFrame = 20;
constexpr int frameMilliseconds = 16;

std::filesystem::path thumbnailFileName(const std::filesystem::path& folder, int k) {
    return folder / ("image" + std::to_string(k) + (k % 4 == 3 ? ".png" : ".jpg"));
}

// One picture: a smooth gradient with a fine pattern over it, so neither
// format stores it as nearly nothing. Sizes spread evenly on a log scale
// between 1 and 24 megapixels; landscape, portrait and square.
void thumbnailWriteImage(const std::filesystem::path& path, int k) {
    std::mt19937_64 random(static_cast<uint64_t>(k) * 7919 + 1);
    const double megapixels =
        std::exp(std::log(1.0) + (std::log(24.0) - std::log(1.0)) * static_cast<double>(random() % 10'000) / 10'000.0);
    static const double ratios[] = {4.0 / 3.0, 3.0 / 2.0, 3.0 / 4.0, 1.0, 16.0 / 9.0};
    const double ratio = ratios[k % std::size(ratios)];
    const int height = std::max(1, static_cast<int>(std::sqrt(megapixels * 1e6 / ratio)));
    const int width = std::max(1, static_cast<int>(megapixels * 1e6 / height));
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255 / width + ((x ^ y) & 7)) & 255, (y * 255 / height + k) & 255,
                           ((x + y) * 127 / (width + height) + ((x * y) & 3)) & 255);
    }
    QImageWriter writer(QString::fromStdString(path.string()));
    writer.setQuality(path.extension() == ".png" ? 90 : 85);
    if (!writer.write(image)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1'000;
    printLoad("at the start");
    const auto tree = preparedTree(argc, argv, ("thumbnails-" + std::to_string(count)).c_str(), "vantorel-thumbnails",
                                   std::to_string(count) + " images", [&](const auto& base) {
                                       std::filesystem::create_directories(base / "images");
                                       std::vector<std::thread> makers;
                                       for (int t = 0; t < 2; ++t)
                                           makers.emplace_back([&, t] {
                                               for (int k = t; k < count; k += 2)
                                                   thumbnailWriteImage(thumbnailFileName(base / "images", k), k);
                                           });
                                       for (auto& maker : makers) maker.join();
                                   });
    const auto images = tree / "images";
    std::vector<std::filesystem::path> paths;
    uint64_t bytesOnDisk = 0;
    for (int k = 0; k < count; ++k) {
        paths.push_back(thumbnailFileName(images, k));
        bytesOnDisk += std::filesystem::file_size(paths.back());
    }
    std::printf("%d images, %.1f MB on disk\n", count, static_cast<double>(bytesOnDisk) / 1e6);

    LargeFiles::LargeFileThumbnailService service;
    std::vector<QString> keys;
    for (const auto& path : paths)
        keys.push_back(QString::fromStdString(LargeFiles::LargeFileThumbnailService::cacheKey(
            path.string(), Date{} + std::chrono::seconds(1'700'000'000 + static_cast<int64_t>(keys.size())))));

    // The scroll from top to bottom.
    int delivered = 0;
    int nullImages = 0;
    int requested = 0;
    QEventLoop loop;
    QTimer frames;
    frames.setInterval(frameMilliseconds);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        for (int k = 0; k < rowsPerFrame && requested < count; ++k, ++requested)
            service.thumbnail(paths[requested], keys[requested], thumbnailPointSize, thumbnailScale, &loop,
                              [&](const QImage& image) {
                                  nullImages += image.isNull() ? 1 : 0;
                                  if (++delivered == count) loop.quit();
                              });
        if (requested == count) frames.stop();
    });
    MainThreadWatch watch;
    // The main thread's own work per stretch, apart from waiting for a core.
    MainThreadWatch cpuWatch(threadMilliseconds);
    watch.start();
    cpuWatch.start();
    const double totalSeconds = secondsFor([&] {
        frames.start();
        loop.exec();
    });
    const double mainMax = watch.stopMilliseconds();
    const double mainCpuMax = cpuWatch.stopMilliseconds();
    const double totalMs = totalSeconds * 1e3;

    // The last 500 rows shown again, scrolling back up.
    const int again = std::min(count, 500);
    int atOnce = 0;
    for (int k = count - 1; k >= count - again; --k) {
        bool arrived = false;
        service.thumbnail(paths[k], keys[k], thumbnailPointSize, thumbnailScale, &loop,
                          [&](const QImage&) { arrived = true; });
        atOnce += arrived ? 1 : 0;
    }
    service.waitForWorkers(600'000);
    QCoreApplication::processEvents();

    // mogrify over the same files, in one process.
    const auto squares = tree / "mogrify";
    std::filesystem::remove_all(squares);
    std::filesystem::create_directories(squares);
    std::vector<std::string> arguments{"-path",    squares.string(), "-thumbnail", "56x56^",
                                       "-gravity", "center",         "-extent",    "56x56"};
    for (const auto& path : paths) arguments.push_back(path.string());
    bool mogrified = false;
    const double mogrifyMs = secondsFor([&] {
                                 const auto output = ProcessRunner::run("/usr/bin/mogrify", arguments, 3600);
                                 mogrified = output && output->status == 0;
                             }) *
                             1e3;
    std::size_t made = 0;
    for (const auto& entry : std::filesystem::directory_iterator(squares)) made += entry.is_regular_file() ? 1 : 0;
    std::filesystem::remove_all(squares);

    const double ratio = totalMs / mogrifyMs;
    std::printf(
        "thumbnails: %d delivered (%d without an image) in %.0f ms; longest main-thread stretch %.2f ms "
        "(of which main-thread CPU at most %.2f ms)\n",
        delivered, nullImages, totalMs, mainMax, mainCpuMax);
    std::printf("the last %d shown again: %d from the cache at once\n", again, atOnce);
    std::printf("mogrify -thumbnail 56x56^ -gravity center -extent 56x56: %zu squares in %.0f ms%s\n", made, mogrifyMs,
                mogrified ? "" : " (mogrify failed)");
    std::printf(
        "targets: no main-thread stretch over 16 ms %s; ratio %.2f, at most 1.0 %s; the last %d from the "
        "cache %s\n",
        mainMax <= 16 ? "met" : "missed", ratio, ratio <= 1.0 ? "met" : "missed", again,
        atOnce == again ? "met" : "missed");
    const double load = printLoad("at the end");
    if (argc < 2) std::filesystem::remove_all(tree);
    std::printf(
        "thumbnails total_ms=%.0f main_max_ms=%.2f main_cpu_max_ms=%.2f ratio_mogrify=%.2f mogrify_ms=%.0f "
        "cached_again=%d/%d load=%.2f\n",
        totalMs, mainMax, mainCpuMax, ratio, mogrifyMs, atOnce, again, load);
    return 0;
}

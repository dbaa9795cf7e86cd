#include "LargeFileThumbnailService.h"

#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QSocketNotifier>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Utilities/MemoryCaches.h"

namespace vantorel::LargeFiles {

namespace {

// Seconds between the Unix epoch and 1 January 2001, the keys' origin.
constexpr double thumbnailKeyEpochOffset = 978'307'200.0;

// The size an image is read at so that it covers the square, and the centred
// square cut out of it; none when the image already fits.
std::optional<std::pair<QSize, QRect>> thumbnailFill(QSize source, int side) {
    if (!source.isValid() || source.isEmpty()) return std::nullopt;
    if (side >= source.width() && side >= source.height()) return std::nullopt;
    const double factor = std::max(double(side) / source.width(), double(side) / source.height());
    const QSize scaled(std::max(side, int(std::lround(source.width() * factor))),
                       std::max(side, int(std::lround(source.height() * factor))));
    return std::pair{scaled, QRect((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side)};
}

}  // namespace

LargeFileThumbnailService& LargeFileThumbnailService::shared() {
    static auto* service = [] {
        auto* made = new LargeFileThumbnailService;
        MemoryCaches::addClearAction([made] { made->clearMemoryCache(); });
        return made;
    }();
    return *service;
}

LargeFileThumbnailService::LargeFileThumbnailService(QObject* parent)
    : QObject(parent), reader_(&LargeFileThumbnailService::readThumbnail) {
    pool_.setMaxThreadCount(4);
    watchMemoryPressure();
}

LargeFileThumbnailService::~LargeFileThumbnailService() {
    for (auto& [ticket, cancelled] : pending_) cancelled->store(true);
    pool_.clear();
    pool_.waitForDone();
    if (pressureFD_ >= 0) ::close(pressureFD_);
}

// The kernel's pressure-stall trigger: readable as an exceptional condition
// once tasks stall on memory for 150 ms within a second. Where the file does
// not exist or refuses the trigger, only the cache's own bounds apply.
void LargeFileThumbnailService::watchMemoryPressure() {
    const int fd = ::open("/proc/pressure/memory", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    const char trigger[] = "some 150000 1000000";
    if (::write(fd, trigger, sizeof trigger) < 0) {
        ::close(fd);
        return;
    }
    pressureFD_ = fd;
    pressure_ = new QSocketNotifier(fd, QSocketNotifier::Exception, this);
    connect(pressure_, &QSocketNotifier::activated, this, [this] { memoryPressureOccurred(); });
}

std::string LargeFileThumbnailService::cacheKey(const std::string& path, Date modified) {
    const double seconds = std::chrono::duration<double>(modified.time_since_epoch()).count() - thumbnailKeyEpochOffset;
    // The shortest text that reads back as the same double.
    return path + "|" + QString::number(seconds, 'g', QLocale::FloatingPointShortest).toStdString();
}

int LargeFileThumbnailService::pixelSide(double pointSize, double scale) {
    const auto side = std::lround(pointSize * std::max(scale, 1.0));
    return static_cast<int>(std::max(side, 1L));
}

qint64 LargeFileThumbnailService::pixelCost(const QImage& image) {
    if (image.isNull()) return 1;
    return std::max<qint64>(qint64(image.width()) * image.height() * 4, 1);
}

QImage LargeFileThumbnailService::readThumbnail(const std::filesystem::path& path, int side) {
    // O_NOATIME: drawing a preview must not make the file look used, since
    // its last use is the later of its access and modification times.
    // O_NONBLOCK keeps a FIFO from hanging the open; the check below then
    // refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // Qt's allocation limit stays in force: an enormous image gives none.
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    if (const auto fill = thumbnailFill(reader.size(), side)) {
        reader.setScaledSize(fill->first);
        reader.setScaledClipRect(fill->second);
    }
    return reader.read();
}

QImage LargeFileThumbnailService::fitted(const QImage& image, int side) {
    const auto fill = thumbnailFill(image.size(), side);
    if (!fill) return image;
    return image.scaled(fill->first, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(fill->second);
}

std::optional<QImage> LargeFileThumbnailService::cachedThumbnail(const QString& key) {
    const auto it = byKey_.find(key);
    if (it == byKey_.end()) return std::nullopt;
    entries_.splice(entries_.begin(), entries_, it->second);
    it->second->usedAt = ++nextTicket_;
    return it->second->image;
}

void LargeFileThumbnailService::insert(const QString& key, const QImage& image, Ticket requestedAt) {
    if (const auto it = byKey_.find(key); it != byKey_.end()) {
        cost_ -= it->second->cost;
        entries_.erase(it->second);
        byKey_.erase(it);
    }
    const auto cost = pixelCost(image);
    // After every entry asked for since; reads end nearly in the order they
    // were asked for, so the place is found near the front.
    auto place = entries_.begin();
    while (place != entries_.end() && place->usedAt > requestedAt) ++place;
    byKey_[key] = entries_.insert(place, {key, image, cost, requestedAt});
    cost_ += cost;
    while (!entries_.empty() && (static_cast<int>(entries_.size()) > countLimit || cost_ > costLimit)) {
        cost_ -= entries_.back().cost;
        byKey_.erase(entries_.back().key);
        entries_.pop_back();
    }
}

LargeFileThumbnailService::Ticket LargeFileThumbnailService::thumbnail(const std::filesystem::path& path,
                                                                       const QString& key, double pointSize,
                                                                       double scale, QObject* context, Delivery done) {
    const Ticket ticket = ++nextTicket_;
    if (auto hit = cachedThumbnail(key)) {
        done(*hit);
        return ticket;
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    pending_.emplace(ticket, cancelled);
    const int side = pixelSide(pointSize, scale);
    QPointer<LargeFileThumbnailService> self(this);
    QPointer<QObject> receiver(context);
    auto reader = reader_;
    pool_.start([=, done = std::move(done)] {
        if (cancelled->load()) return;
        QImage image = reader(path, side);
        QMetaObject::invokeMethod(
            self.data(),
            [=] {
                if (!self) return;
                self->pending_.erase(ticket);
                // Only successes are kept, so a failure is tried again.
                if (!image.isNull()) self->insert(key, image, ticket);
                if (!cancelled->load() && receiver) done(image);
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

void LargeFileThumbnailService::cancel(Ticket ticket) {
    const auto it = pending_.find(ticket);
    if (it == pending_.end()) return;
    it->second->store(true);
    pending_.erase(it);
}

void LargeFileThumbnailService::clearMemoryCache() {
    entries_.clear();
    byKey_.clear();
    cost_ = 0;
    emit cacheCleared();
}

}  // namespace vantorel::LargeFiles

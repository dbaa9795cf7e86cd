#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "Platform/Clock.h"

class QSocketNotifier;

namespace vantorel::LargeFiles {

// The small square previews of large-file rows. Images are read at the
// displayed pixel size on at most four worker threads; everything else
// (look-up, hand-over, the cache) stays on the main thread. The cache is
// memory only, bounded by image count and pixel cost, and emptied under
// memory pressure and by the memory page. One instance per process.
class LargeFileThumbnailService : public QObject {
    Q_OBJECT

public:
    static constexpr int countLimit = 500;
    static constexpr qint64 costLimit = 25'165'824;

    // Reads a thumbnail of `side` pixels square; a null image for none.
    using Reader = std::function<QImage(const std::filesystem::path& path, int side)>;
    using Delivery = std::function<void(const QImage&)>;
    using Ticket = quint64;

    static LargeFileThumbnailService& shared();
    explicit LargeFileThumbnailService(QObject* parent = nullptr);
    ~LargeFileThumbnailService() override;

    // "<path>|<seconds since 2001-01-01>", so a file used again gets a new key.
    static std::string cacheKey(const std::string& path, Date modified);
    // The square's side in pixels: a scale of 1 or less draws at 1x.
    static int pixelSide(double pointSize, double scale);
    static qint64 pixelCost(const QImage& image);
    // Reads an image file without marking it used (no access-time update),
    // never following a link or opening anything but a regular file, filled
    // to `side` × `side` (cut centred, never enlarged). Any thread.
    static QImage readThumbnail(const std::filesystem::path& path, int side);
    // The same fill rule applied to an image already in memory.
    static QImage fitted(const QImage& image, int side);

    std::optional<QImage> cachedThumbnail(const QString& key);
    // Cache first (delivered at once), else queued for a worker; `done` runs
    // on the main thread with the image, or a null image for none, unless
    // the ticket was cancelled or `context` is gone.
    Ticket thumbnail(const std::filesystem::path& path, const QString& key, double pointSize, double scale,
                     QObject* context, Delivery done);
    // Drops queued work of a request whose row went away.
    void cancel(Ticket ticket);
    void clearMemoryCache();
    // The handler of a memory-pressure event.
    void memoryPressureOccurred() { clearMemoryCache(); }

    int cachedCount() const { return static_cast<int>(entries_.size()); }
    qint64 cachedCost() const { return cost_; }

    // Tests replace the reader and the worker count.
    void setReader(Reader reader) { reader_ = std::move(reader); }
    void setMaxWorkers(int count) { pool_.setMaxThreadCount(count); }
    bool waitForWorkers(int milliseconds) { return pool_.waitForDone(milliseconds); }

signals:
    void cacheCleared();

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost = 0;
        Ticket usedAt = 0;  // the request or hit that last asked for it
    };
    // Keeps a thumbnail as used when it was asked for: one read on a worker
    // that ends after later ones is no more recent than its request.
    void insert(const QString& key, const QImage& image, Ticket requestedAt);
    void watchMemoryPressure();

    Reader reader_;
    QThreadPool pool_;
    std::list<Entry> entries_;  // most recently used first, by `usedAt`
    std::unordered_map<QString, std::list<Entry>::iterator> byKey_;
    qint64 cost_ = 0;
    Ticket nextTicket_ = 0;
    std::unordered_map<Ticket, std::shared_ptr<std::atomic<bool>>> pending_;
    int pressureFD_ = -1;
    QSocketNotifier* pressure_ = nullptr;
};

}  // namespace vantorel::LargeFiles

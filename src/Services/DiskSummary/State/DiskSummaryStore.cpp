/*
 * Holds the total, free and used bytes of a volume and signals their changes. The first read runs
 * inside the constructor; later ones run through QtConcurrent and hand their result to one
 * publishing step. Refreshes, the read begun on backgrounding and the one after the return may
 * overlap, so they share one run of numbers.
 */
#include "Services/DiskSummary/State/DiskSummaryStore.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include <qcoro/qcorofuture.h>

#include "Platform/PlatformRoots.h"

namespace vantorel {

DiskSummaryStore::DiskSummaryStore(Read read, QObject* parent) : QObject(parent), read_(std::move(read)) {
    if (auto capacity = read_()) apply(*capacity);
}

DiskSummaryStore::Read DiskSummaryStore::homeVolumeRead() {
    return [home = PlatformRoots::current().home] { return VolumeCapacityReader::read(home); };
}

void DiskSummaryStore::apply(const VolumeCapacity& capacity) {
    totalDiskBytes_ = capacity.totalBytes;
    emit totalDiskBytesChanged();
    freeDiskBytes_ = capacity.availableBytes;
    emit freeDiskBytesChanged();
    // Clamped at zero: 100 bytes in total with 120 available gives 0, not -20.
    usedDiskBytes_ = std::max<qint64>(0, capacity.totalBytes - capacity.availableBytes);
    emit usedDiskBytesChanged();
}

void DiskSummaryStore::publish(const VolumeCapacity& capacity, int number, bool animated) {
    // If read 5 ends before read 4, 4 is dropped here; a number published twice is ignored too.
    if (number <= newestPublishedRead_) return;
    newestPublishedRead_ = number;
    // Set before the figures, whose signals may run slots that look at it.
    animatesChange_ = animated;
    apply(capacity);
}

DiskSummaryStore::NumberedRead DiskSummaryStore::startRead() {
    // The number is taken here, on the main thread, before the read starts:
    // it orders reads by when they began, not by when they end.
    const int number = ++readsStarted_;
    return {number, QtConcurrent::run(read_)};
}

void DiskSummaryStore::refresh(bool animated) {
    if (animated) pendingAnimation_ = true;
    if (readLoopRunning_) {
        readAgain_ = true;
        return;
    }
    readLoopRunning_ = true;
    runReadLoop();
}

QCoro::Task<> DiskSummaryStore::runReadLoop() {
    QPointer<DiskSummaryStore> self(this);
    do {
        // Cleared before the read starts, so a refresh during the wait sets it again; several such
        // calls cost one more pass.
        readAgain_ = false;
        auto next = startRead();
        auto capacity = co_await next.result;
        if (!self) co_return;
        // A failed read leaves the animation request pending for the next one that succeeds.
        if (capacity) publish(*capacity, next.number, std::exchange(pendingAnimation_, false));
    } while (readAgain_);
    readLoopRunning_ = false;
}

void DiskSummaryStore::markBackgrounded() {
    auto next = startRead();
    QPointer<DiskSummaryStore> self(this);
    next.result.then(this, [self, number = next.number](std::optional<VolumeCapacity> capacity) {
        if (self && capacity) self->publish(*capacity, number, false);
    });
    backgroundRead_ = std::move(next);
}

QCoro::Task<> DiskSummaryStore::refreshAfterForegroundReturn() {
    QPointer<DiskSummaryStore> self(this);
    // Taken out before the wait, so a second call won't await the same read.
    if (auto background = std::exchange(backgroundRead_, std::nullopt)) {
        auto capacity = co_await background->result;
        if (!self) co_return;
        if (capacity) publish(*capacity, background->number, false);
    }
    auto next = startRead();
    auto capacity = co_await next.result;
    if (self && capacity) publish(*capacity, next.number, false);
}

}  // namespace vantorel

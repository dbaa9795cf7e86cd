/*
 * Feeds the timing label's inputs and the clock's time into ScanTiming and announces when the text
 * may have changed. Until appear has been called, input changes are stored but no scan is timed.
 * The timer runs only while a scan is being counted, so each change of identity or scanning flag
 * must be followed by followTicking.
 */
#include "ScanTimingLabelModel.h"

namespace vantorel::PageHeaders {

ScanTimingLabelModel::ScanTimingLabelModel(QObject* parent) : QObject(parent), clock_(Clock::shared()) {
    ticks_.setInterval(1000);
    connect(&ticks_, &QTimer::timeout, this, &ScanTimingLabelModel::tick);
}

void ScanTimingLabelModel::setIdentity(const QString& identity) {
    if (identity_ == identity) return;
    identity_ = identity;
    timing_ = ScanTiming{};
    if (hasAppeared_) timing_.appear(isScanning_, clock_->now());
    followTicking();
    emit inputsChanged();
    emit textChanged();
}

void ScanTimingLabelModel::setIsScanning(bool scanning) {
    if (isScanning_ == scanning) return;
    isScanning_ = scanning;
    if (hasAppeared_) timing_.scanningChanged(scanning, isComplete_, clock_->now());
    followTicking();
    emit inputsChanged();
    emit textChanged();
}

void ScanTimingLabelModel::setIsComplete(bool complete) {
    if (isComplete_ == complete) return;
    isComplete_ = complete;
    emit inputsChanged();
    emit textChanged();
}

void ScanTimingLabelModel::update(const QString& identity, bool isScanning, bool isComplete) {
    setIdentity(identity);
    // Completion goes in before the scanning flag, because setIsScanning hands isComplete_ to the
    // timing. In the other order a scan that ends complete would be judged by the old value and
    // its duration lost.
    setIsComplete(isComplete);
    setIsScanning(isScanning);
}

QString ScanTimingLabelModel::text() const {
    return QString::fromStdString(timing_.text(isScanning_, isComplete_, clock_->now()));
}

void ScanTimingLabelModel::appear() {
    if (hasAppeared_) return;
    hasAppeared_ = true;
    timing_.appear(isScanning_, clock_->now());
    followTicking();
    emit textChanged();
}

void ScanTimingLabelModel::followTicking() {
    if (timing_.isCounting(isScanning_))
        ticks_.start();
    else
        ticks_.stop();
}

}  // namespace vantorel::PageHeaders

/*
 * Runs scans and removals on detached threads and brings their results back as closures posted
 * through a shared relay, so the model's fields are touched on the main thread alone. Each start
 * method raises its busy flag before the thread begins, and the matching finish method lowers it;
 * both start methods test both flags, which keeps the two jobs apart. The threads hold the relay
 * and their own copies of the engine functions instead of a pointer to the model, so they may
 * outlive it.
 */
#include "Services/Protection/State/ProtectionModel.h"

#include <thread>

#include "Utilities/TextFiles.h"

namespace vantorel {

namespace {

QString displayPath(const std::string& bytes) {
    return QString::fromStdString(withInvalidUtf8Replaced(bytes));
}

QString descriptionOf(const VirusScanner::Failure& failure) {
    return QString::fromStdString(failure.description);
}

}  // namespace

ProtectionModel::Engine ProtectionModel::liveEngine() {
    Engine engine;
    engine.installed = VirusScanner::installed;
    engine.scan = [](const VirusScanner& scanner, const std::filesystem::path& root,
                     const VirusScanner::Cancellation& cancellation,
                     const VirusScanner::Activity& activity) { return scanner.scan(root, cancellation, activity); };
    engine.moveToTrash = [](const VirusScanner& scanner, const VirusScanner::Detection& detection) {
        return scanner.moveToTrash(detection);
    };
    engine.play = [](ScanSound::Cue cue) { ScanSound::shared().play(cue); };
    return engine;
}

ProtectionModel::ProtectionModel(Engine engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), relay_(std::make_shared<MainThreadRelay<ProtectionModel>>(this)) {}

ProtectionModel::~ProtectionModel() {
    // Detaching comes first, so no late result reaches a model that is being destroyed. The thread
    // is not joined: it shares ownership of the cancellation and ends by itself once the scanner
    // returns.
    relay_->detach();
    if (cancellation_) cancellation_->stop();
}

void ProtectionModel::scan(const std::filesystem::path& root) {
    if (isScanning_ || isRemoving_) return;
    auto scanner = engine_.installed();
    // This is checked before anything is cleared, so the previous report survives when no scanner
    // is found.
    if (!scanner) {
        message_ = QString::fromUtf8(installMessage);
        emit changed();
        return;
    }
    // Every scan gets a fresh cancellation, so a stop meant for an earlier run can't end this one.
    cancellation_ = std::make_shared<VirusScanner::Cancellation>();
    scanRoot_ = root;
    // The flag is up before changed() is emitted, so a listener that calls scan() again from there
    // is turned away.
    isScanning_ = true;
    currentFile_.clear();
    report_.reset();
    removed_.clear();
    message_.reset();
    emit changed();

    std::thread([relay = relay_, scan = engine_.scan, scanner = std::move(*scanner), root,
                 cancellation = cancellation_] {
        // The relay is captured by reference, which holds because it belongs to the thread's
        // closure and outlives the call to scan. The path is turned into text on this thread, and
        // only the assignment waits for the main one.
        const VirusScanner::Activity progress = [&relay](const std::string& path) {
            relay->post([text = displayPath(path)](ProtectionModel& model) {
                model.currentFile_ = text;
                emit model.changed();
            });
        };
        auto result = scan(scanner, root, *cancellation, progress);
        relay->post(
            [result = std::move(result)](ProtectionModel& model) mutable { model.finishScan(std::move(result)); });
    }).detach();
}

void ProtectionModel::finishScan(VirusScanner::Result<VirusScanner::Report> result) {
    if (auto* report = std::get_if<VirusScanner::Report>(&result)) {
        report_ = std::move(*report);
        // A stopped scan is always incomplete, so it plays nothing.
        if (!report_->incomplete)
            engine_.play(report_->detections.empty() ? ScanSound::Cue::scanClear : ScanSound::Cue::scanDone);
    } else {
        message_ = descriptionOf(std::get<VirusScanner::Failure>(result));
    }
    cancellation_.reset();
    // A stop may be requested just as the scan ends by itself. Clearing the flag on every outcome
    // keeps the next scan stoppable.
    isStopping_ = false;
    isScanning_ = false;
    emit changed();
}

void ProtectionModel::stopScan() {
    if (!isScanning_ || isStopping_ || !cancellation_) return;
    isStopping_ = true;
    emit changed();
    // This only asks the scan to end. isScanning_ stays true until finishScan arrives, so no new
    // scan or removal can start in between.
    cancellation_->stop();
}

void ProtectionModel::trashConfirmedDetection(const VirusScanner::Detection& detection) {
    if (isRemoving_ || isScanning_) return;
    auto scanner = engine_.installed();
    if (!scanner) return;
    isRemoving_ = true;
    // Dropping the pending detection together with the old message ends the confirmation as the
    // move begins.
    removal_.reset();
    message_.reset();
    emit changed();

    std::thread([relay = relay_, move = engine_.moveToTrash, scanner = std::move(*scanner), detection] {
        auto result = move(scanner, detection);
        relay->post([detection, result = std::move(result)](ProtectionModel& model) mutable {
            model.finishRemoval(detection, std::move(result));
        });
    }).detach();
}

void ProtectionModel::finishRemoval(const VirusScanner::Detection& detection,
                                    VirusScanner::Result<std::int64_t> result) {
    if (const auto* bytes = std::get_if<std::int64_t>(&result)) {
        // The report itself keeps listing the file, and this set marks it as gone. No scan can
        // replace the report during a removal, so the file still belongs to the current one.
        removed_.insert(detection.file);
        engine_.play(ScanSound::Cue::virusCleared);
        cleanupReceipt_ = CleanupReceipt(1, *bytes, 0, 0, 0);
    } else {
        // After a failure the file stays out of removed_, and a receipt from an earlier removal is
        // left in place.
        message_ = descriptionOf(std::get<VirusScanner::Failure>(result));
    }
    isRemoving_ = false;
    emit changed();
}

void ProtectionModel::setRemoval(std::optional<VirusScanner::Detection> detection) {
    // This only records what is to be confirmed. Nothing moves until trashConfirmedDetection is
    // called, and an empty value withdraws the question.
    removal_ = std::move(detection);
    emit changed();
}

void ProtectionModel::dismissReceipt() {
    cleanupReceipt_.reset();
    emit changed();
}

}  // namespace vantorel

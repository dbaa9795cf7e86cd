#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "Services/Cleaning/CleanupReceipt.h"
#include "Services/Protection/VirusScanner.h"
#include "Utilities/State/MainThreadRelay.h"
#include "Utilities/State/ScanSound.h"

namespace vantorel {

// The state of the protection page: starts and stops malware scans, keeps the
// last report and moves one confirmed detection at a time to the Trash. A
// scan and a removal never run together. Both run on a thread of their own,
// since the scanner blocks until ClamAV ends; results and progress come back
// to the main thread. Nothing is stored or recorded in the cleanup history.
// Main thread only.
class ProtectionModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    Q_PROPERTY(bool isStopping READ isStopping NOTIFY changed)
    Q_PROPERTY(bool isRemoving READ isRemoving NOTIFY changed)
    Q_PROPERTY(QString currentFile READ currentFile NOTIFY changed)
    Q_PROPERTY(QString message READ messageText NOTIFY changed)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)

public:
    // What the model runs; tests replace any of them.
    struct Engine {
        std::function<std::optional<VirusScanner>()> installed;
        std::function<VirusScanner::Result<VirusScanner::Report>(const VirusScanner&, const std::filesystem::path&,
                                                                 const VirusScanner::Cancellation&,
                                                                 const VirusScanner::Activity&)>
            scan;
        std::function<VirusScanner::Result<std::int64_t>(const VirusScanner&, const VirusScanner::Detection&)>
            moveToTrash;
        std::function<void(ScanSound::Cue)> play;
    };
    // The installed ClamAV, the real scanner and the application's sounds.
    static Engine liveEngine();

    static constexpr auto installMessage = "Install ClamAV and update its signatures with freshclam before scanning.";

    explicit ProtectionModel(Engine engine = liveEngine(), QObject* parent = nullptr);
    // Stops a running scan; what a background run still delivers is dropped.
    ~ProtectionModel() override;

    bool isScanning() const { return isScanning_; }
    bool isStopping() const { return isStopping_; }
    bool isRemoving() const { return isRemoving_; }
    QString currentFile() const { return currentFile_; }
    const std::optional<std::filesystem::path>& scanRoot() const { return scanRoot_; }
    const std::optional<VirusScanner::Report>& report() const { return report_; }
    const std::optional<QString>& message() const { return message_; }
    QString messageText() const { return message_.value_or(QString()); }
    bool hasMessage() const { return message_.has_value(); }
    const std::optional<CleanupReceipt>& cleanupReceipt() const { return cleanupReceipt_; }
    const std::optional<VirusScanner::Detection>& removal() const { return removal_; }
    // The detected files of the current report that went to the Trash.
    const std::set<std::filesystem::path>& removed() const { return removed_; }

    // Ignored while a scan or a removal runs; without ClamAV only the install
    // message is set and the last report stays.
    void scan(const std::filesystem::path& root);
    Q_INVOKABLE void stopScan();
    // Ignored while a scan or a removal runs, and without ClamAV.
    void trashConfirmedDetection(const VirusScanner::Detection& detection);

    // The detection whose removal the user is asked to confirm; the screen
    // sets it and clears it when the confirmation closes.
    void setRemoval(std::optional<VirusScanner::Detection> detection);
    // The screen closes the receipt sheet.
    Q_INVOKABLE void dismissReceipt();

signals:
    void changed();

private:
    void finishScan(VirusScanner::Result<VirusScanner::Report> result);
    void finishRemoval(const VirusScanner::Detection& detection, VirusScanner::Result<std::int64_t> result);

    Engine engine_;
    bool isScanning_ = false;
    bool isStopping_ = false;
    std::shared_ptr<VirusScanner::Cancellation> cancellation_;
    QString currentFile_;
    std::optional<std::filesystem::path> scanRoot_;
    std::optional<VirusScanner::Report> report_;
    std::optional<QString> message_;
    std::optional<CleanupReceipt> cleanupReceipt_;
    std::optional<VirusScanner::Detection> removal_;
    bool isRemoving_ = false;
    std::set<std::filesystem::path> removed_;
    // How background runs reach the model on the main thread, and learn that
    // it is gone.
    std::shared_ptr<MainThreadRelay<ProtectionModel>> relay_;
};

}  // namespace vantorel

#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Services/Cleaning/CleanupReceipt.h"
#include "Services/StorageOverview/MountedCleanupDrive.h"

namespace vantorel {

class MountTableWatcher;

// The state of the overview's "Other Drives" card: the drives, the review
// of files the user chose on one, the move of the confirmed files to that
// drive's Trash (each checked again and moved only while it is the file
// that was chosen) and the outcome as a status line and a receipt. Outside
// the deletion engine: nothing reaches the cleanup history. Main thread.
class OtherDrivesCard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool cleaning READ cleaning NOTIFY changed)
    Q_PROPERTY(QString message READ messageText NOTIFY changed)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)

public:
    struct ChosenFile {
        std::filesystem::path url;  // as the dialog gave it
        FileIdentity identity;      // when it was chosen

        bool operator==(const ChosenFile&) const = default;
    };
    struct Review {
        MountedCleanupDrive drive;
        std::vector<ChosenFile> files;  // never empty

        struct Result {
            int moved = 0;
            int failed = 0;
            int64_t bytes = 0;
            bool operator==(const Result&) const = default;
        };
        // The move itself, file by file; blocks its thread.
        Result trash() const;

        bool operator==(const Review&) const = default;
    };

    // `readDrives` lists the drives (MountedCleanupDrive::read); the mount
    // table at `mountTable` is watched for drives that come and go.
    explicit OtherDrivesCard(std::function<std::vector<MountedCleanupDrive>()> readDrives = MountedCleanupDrive::read,
                             QObject* parent = nullptr);
    ~OtherDrivesCard() override;

    const std::vector<MountedCleanupDrive>& drives() const { return drives_; }
    const std::optional<Review>& review() const { return review_; }
    bool cleaning() const { return cleaning_; }
    const std::optional<QString>& message() const { return message_; }
    QString messageText() const { return message_.value_or(QString()); }
    bool hasMessage() const { return message_.has_value(); }
    const std::optional<CleanupReceipt>& cleanupReceipt() const { return cleanupReceipt_; }

    // Lists the drives again, sorted by name as people read numbers in them.
    Q_INVOKABLE void refresh();
    // Follows the mount table from now on.
    void startWatchingMounts();
    // Whether files may be chosen on the drive now.
    bool canChoose(const MountedCleanupDrive& drive) const { return drive.writable && !cleaning_; }
    // The files the user picked on `drive` in the open dialog: the ones that
    // pass the drive's checks open the review.
    void choose(const MountedCleanupDrive& drive, const std::vector<std::filesystem::path>& urls);
    Q_INVOKABLE void cancelReview();
    Q_INVOKABLE void dismissReceipt();
    // Closes the review and moves its files.
    QCoro::Task<> clean(Review review);

signals:
    void changed();

private:
    std::function<std::vector<MountedCleanupDrive>()> readDrives_;
    std::vector<MountedCleanupDrive> drives_;
    std::optional<Review> review_;
    bool cleaning_ = false;
    std::optional<QString> message_;
    std::optional<CleanupReceipt> cleanupReceipt_;
    std::unique_ptr<MountTableWatcher> mountWatcher_;
};

}  // namespace vantorel

#pragma once

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "Models/AppleIntelligence.h"
#include "Services/Deletion/Report/VolumeCapacity.h"
#include "Services/SystemModels/AppleIntelligenceStoreRules.h"
#include "Services/SystemModels/AppleIntelligenceWorker.h"
#include "Services/SystemModels/State/SettingsGuidePanel.h"

namespace vantorel {

class UserDefaults;

// The one observable model of the on-device Apple Intelligence models: the
// latest reading, the asset types an installed download-blocking profile
// redirects, the other accounts, the phase of a running removal or
// download-again and the outcome of the last one. It remembers across
// launches which sets it removed and whether a download it asked for is
// still awaited, and judges every new reading against that request. Offered
// only where the system supports it; elsewhere it reads nothing and both
// flows refuse. Main thread only; readings, worker calls and volume
// measurements run on pool threads.
class AppleIntelligenceModelStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasTriedReading READ hasTriedReading NOTIFY hasTriedReadingChanged)
    Q_PROPERTY(bool isStopping READ isStopping NOTIFY isStoppingChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool isRelevant READ isRelevant NOTIFY stateChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(bool isWaitingInSettings READ isWaitingInSettings NOTIFY stateChanged)
    Q_PROPERTY(bool canStop READ canStop NOTIFY stateChanged)
    Q_PROPERTY(bool isProfileInstalled READ isProfileInstalled NOTIFY stateChanged)
    Q_PROPERTY(bool offersRemove READ offersRemove NOTIFY stateChanged)
    Q_PROPERTY(bool offersDownloadAgain READ offersDownloadAgain NOTIFY stateChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY stateChanged)

public:
    enum class Phase {
        idle,
        checking,
        waitingForProfileInstall,
        releasing,
        measuring,
        waitingForProfileRemoval,
        requestingDownload,
    };
    Q_ENUM(Phase)

    using WorkerOutcome = AppleIntelligenceWorker::Outcome;
    using DownloadRequest = AppleIntelligenceStoreRules::DownloadRequest;

    // The outside operations the store uses; tests give fakes. "Any thread"
    // ones run on pool threads, the others on the main thread.
    struct Services {
        std::function<AppleIntelligenceReading()> read;             // any thread
        std::function<std::vector<std::string>()> installedBlocks;  // any thread
        std::function<QCoro::Task<WorkerOutcome>(std::string operation, nlohmann::json request, double timeout)>
            runWorker;
        std::function<std::optional<std::string>()> siriLanguage;
        std::function<std::set<std::string>(const std::string& aliasKey)> definedAliasValues;
        std::function<void(const std::vector<AppleIntelligenceModelSet>& sets, const AppleIntelligenceReading& before,
                           std::optional<std::int64_t> freedShownBytes)>
            recordRemoval;
        std::function<std::vector<AppleIntelligenceAccount>()> otherAccounts;  // any thread
        // The home volume's available bytes: as the system's settings count
        // them, and as the file system does; any thread.
        std::function<std::optional<std::int64_t>()> shownAvailableBytes;
        std::function<std::optional<std::int64_t>()> rawAvailableBytes;
        // Waits between two volume readings on a pool thread.
        VolumeCapacityReader::Sleep settleSleep;
        // Writes the profile where the system's settings can open it: its
        // path or why it could not be written.
        std::function<std::variant<std::filesystem::path, std::string>(const std::string& bytes)> writeProfile;
        std::function<void(const std::filesystem::path& file)> removeProfile;
        // Opens a file or a link of the system's settings; false when
        // nothing opened it.
        std::function<bool(const std::string& url)> open;
        std::shared_ptr<SettingsGuidePanel> guidePanel;
        // Sleeps on the main thread without blocking it.
        std::function<QCoro::Task<>(double seconds)> sleep;
        // Monotonic seconds: how long a wait in the settings has lasted.
        std::function<double()> monotonicNow;
        // Wall-clock "now" of readings and download requests.
        std::function<Date()> now;
    };

    static Services liveServices();
    // Apple silicon with the one macOS version the feature was made for;
    // worked out once per process.
    static bool isSupportedHere();

    AppleIntelligenceModelStore(std::shared_ptr<UserDefaults> defaults, Services services,
                                bool isSupported = isSupportedHere(), QObject* parent = nullptr);
    // The application's store, created on first use.
    static AppleIntelligenceModelStore& shared();

    // ---- Published state ------------------------------------------------
    const std::optional<AppleIntelligenceReading>& reading() const { return reading_; }
    bool hasTriedReading() const { return hasTriedReading_; }
    const std::vector<std::string>& installedBlocks() const { return installedBlocks_; }
    const std::vector<AppleIntelligenceAccount>& otherAccounts() const { return otherAccounts_; }
    Phase phase() const { return phase_; }
    const std::optional<AppleIntelligenceOutcome>& lastOutcome() const { return lastOutcome_; }
    bool isStopping() const { return isStopping_; }

    // ---- Remembered state -----------------------------------------------
    const std::optional<DownloadRequest>& downloadRequest() const { return downloadRequest_; }
    const std::vector<std::string>& removedSetNames() const { return removedSetNames_; }
    Date lastArrivalChange() const { return lastArrivalChange_; }

    // ---- Derived --------------------------------------------------------
    bool isSupported() const { return isSupported_; }
    bool isProfileInstalled() const { return !installedBlocks_.empty(); }
    bool isBusy() const { return phase_ != Phase::idle; }
    bool isWaitingInSettings() const;
    bool canStop() const;
    bool offersRemove() const;
    bool offersDownloadAgain() const;
    bool isRelevant() const;
    bool isDownloading() const;
    // Seconds between readings while a download is awaited; none when no
    // polling is due.
    std::optional<double> arrivalPollInterval() const;

    // ---- Actions --------------------------------------------------------
    // Reads the models (only where supported).
    QCoro::Task<> refresh();
    QCoro::Task<> refreshAccounts();
    // Asks a running removal to stop before its next worker call.
    Q_INVOKABLE void stop();
    // Ends a wait in the system's settings and hides the guide.
    Q_INVOKABLE void cancelWaiting();

    // Frees the space of the chosen sets: checks them, has the user install
    // the blocking profile, releases them one by one and measures what came
    // free. Reports through `lastOutcome` only.
    QCoro::Task<> remove(std::vector<AppleIntelligenceModelSet> sets);
    // Undoes removals: has the user remove the profile, then asks for the
    // absent sets again and follows their arrival.
    QCoro::Task<> downloadAgain();

signals:
    void readingChanged();
    void hasTriedReadingChanged();
    void installedBlocksChanged();
    void otherAccountsChanged();
    void phaseChanged();
    void lastOutcomeChanged();
    void isStoppingChanged();
    // After any published change, for the derived properties.
    void stateChanged();

private:
    QCoro::Task<AppleIntelligenceReading> readLatest();
    void noteArrivals(const AppleIntelligenceReading& reading);
    // Resumes with true once `condition` holds, false when `limit` seconds
    // passed on the monotonic clock or the wait was cancelled.
    QCoro::Task<bool> waitUntil(std::function<bool()> condition, double limit);
    void openProfilesPane();
    void showGuide(SettingsGuidePanel::Guide guide);

    // The removal's steps; each gives false when the run ended there.
    QCoro::Task<bool> checkTargets(const std::vector<AppleIntelligenceModelSet>& targets);
    QCoro::Task<bool> ensureBlocked(const std::vector<AppleIntelligenceModelSet>& targets);
    QCoro::Task<> releaseAndMeasure(std::vector<AppleIntelligenceModelSet> targets, AppleIntelligenceReading before);
    QCoro::Task<> requestDownload(std::vector<AppleIntelligenceModelSet> sets, AppleIntelligenceReading reading);

    // Every assignment notifies, even of an equal value.
    template <typename T>
    void publish(T& field, T value, void (AppleIntelligenceModelStore::*changed)());
    void setReading(AppleIntelligenceReading reading);
    void setHasTriedReading(bool tried);
    void setInstalledBlocks(std::vector<std::string> blocks);
    void setOtherAccounts(std::vector<AppleIntelligenceAccount> accounts);
    void setPhase(Phase phase);
    void setLastOutcome(std::optional<AppleIntelligenceOutcome> outcome);
    void setIsStopping(bool stopping);
    void setDownloadRequest(std::optional<DownloadRequest> request);
    void setRemovedSetNames(std::vector<std::string> names);

    std::shared_ptr<UserDefaults> defaults_;
    Services services_;
    bool isSupported_ = false;

    std::optional<AppleIntelligenceReading> reading_;
    bool hasTriedReading_ = false;
    std::vector<std::string> installedBlocks_;
    std::vector<AppleIntelligenceAccount> otherAccounts_;
    Phase phase_ = Phase::idle;
    std::optional<AppleIntelligenceOutcome> lastOutcome_;
    bool isStopping_ = false;
    int latestPass_ = 0;
    bool waitCancelled_ = false;
    std::optional<std::vector<AppleIntelligenceSetReading>> previousSets_;
    Date lastArrivalChange_{};
    std::optional<DownloadRequest> downloadRequest_;
    std::vector<std::string> removedSetNames_;
};

}  // namespace vantorel

/*
 * Gives store tests a cleaning setup whose deletions are scripted instead of carried out.
 * CleaningTest takes the ordinary store dependencies and lets CleaningFakes replace the deleter,
 * the uninstall retries, the history, the ledger and the checks on paths. A test scripts the
 * fakes, runs a flow on the store, then reads back what the deleter was handed and what the
 * history and the ledger's files hold. The store keeps pointers into the fakes, so they have to
 * outlive it.
 */
#pragma once

#include <QTest>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "Services/Deletion/State/DeletionSession.h"
#include "Services/History/State/CleanupHistoryStore.h"
#include "Services/History/State/CleanupLedgerStore.h"
#include "StoreFixture.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::testing {

// A deleter that records what it was handed and answers as the test says.
// Its calls arrive on a pool thread.
class ScriptedDeleter final : public CleaningDeleter {
public:
    // Only deleteUninstallItems fills the two privileged sets; for the other calls they are empty.
    struct Call {
        std::vector<std::filesystem::path> urls;
        FileDeleter::NameMap names;
        FileDeleter::SizeMap sizes;
        // Of an uninstall's deletion.
        FileDeleter::PathSet privilegedEligible;
        FileDeleter::PathSet privilegedBundles;
    };

    // The last name map and the progress handler are dropped. None of these fakes reports
    // progress, so a test cannot wait for it.
    DeletionReport deleteItems(const std::vector<std::filesystem::path>& urls, const FileDeleter::NameMap& names,
                               const FileDeleter::SizeMap& sizes, const FileDeleter::NameMap&,
                               const DeletionProgressHandler&) override {
        return answer(urls, names, sizes);
    }
    // The two path sets are not recorded, so recorded() cannot show what was passed in them.
    DeletionReport deleteUserSelectedFiles(const std::vector<std::filesystem::path>& urls,
                                           const FileDeleter::NameMap& names, const FileDeleter::SizeMap& sizes,
                                           const FileDeleter::PathSet&, const FileDeleter::PathSet&,
                                           const DeletionProgressHandler&) override {
        return answer(urls, names, sizes);
    }
    DeletionReport deleteUninstallItems(const std::vector<std::filesystem::path>& urls,
                                        const FileDeleter::NameMap& names, const FileDeleter::SizeMap& sizes,
                                        const FileDeleter::PathSet& privilegedEligible,
                                        const FileDeleter::PathSet& privilegedBundles,
                                        const DeletionProgressHandler&) override {
        return answer({urls, names, sizes, privilegedEligible, privilegedBundles});
    }
    // Notes only the path and answers with retryAnswer. It does not go through answer(), so
    // throws, fixedReport and answerWith have no effect on a retry.
    RetryOutcome retryDeleteItem(const std::filesystem::path& url, const std::string&, int64_t, DeletionRoute,
                                 const std::optional<std::string>&) override {
        std::lock_guard lock(mutex);
        calls.push_back({{url}, {}, {}, {}, {}});
        return retryAnswer;
    }

    // Every given path deleted at its expected size, moved to the Trash.
    static DeletionReport removingAll(const std::vector<std::filesystem::path>& urls,
                                      const FileDeleter::SizeMap& sizes) {
        DeletionReport report;
        report.id = "report";
        report.timestamp = Clock::shared()->now();
        for (const auto& url : urls) {
            // A path without an expected size counts as 1 byte. For a and b with only a known at
            // 40, the report totals 41.
            const auto size = sizes.contains(url.string()) ? sizes.at(url.string()) : 1;
            report.deletedItems.push_back(DeletedItem::make(url.string(), size, std::nullopt, true));
            report.bytesMovedToTrash += size;
        }
        return report;
    }

    // Returns a copy made under the lock, so a test can walk through it while further calls
    // arrive.
    std::vector<Call> recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }

    // Looked at first in answer(): while true, each deletion throws whatever the other fields
    // hold. The call is still recorded before the throw.
    bool throws = false;
    // Used when answerWith is empty. Without either, the answer is removingAll for the given paths
    // and sizes.
    std::optional<DeletionReport> fixedReport;
    // Answers each call in place of the two above; may throw.
    std::function<DeletionReport(const Call&)> answerWith;
    RetryOutcome retryAnswer = RetryOutcome::gone();

private:
    DeletionReport answer(const std::vector<std::filesystem::path>& urls, const FileDeleter::NameMap& names,
                          const FileDeleter::SizeMap& sizes) {
        return answer({urls, names, sizes, {}, {}});
    }
    DeletionReport answer(const Call& call) {
        // Copied out under the lock and run after it is released. The script may then block or
        // call recorded(), which would deadlock if this thread still held the mutex.
        std::function<DeletionReport(const Call&)> scripted;
        {
            std::lock_guard lock(mutex);
            calls.push_back(call);
            if (throws) throw std::runtime_error("deleter failed");
            if (!answerWith) return fixedReport ? *fixedReport : removingAll(call.urls, call.sizes);
            scripted = answerWith;
        }
        return scripted(call);
    }

    // Guards calls. Tests assign the public fields above without it, so set them before the
    // deletion starts.
    std::mutex mutex;
    std::vector<Call> calls;
};

class RecordingUninstallRetries final : public UninstallRetryService {
public:
    QCoro::Task<std::optional<int64_t>> retryInstallLeftoverFailures(std::vector<CleanFailureItem> items,
                                                                     std::shared_ptr<DeletionSession>) override {
        // Counts items, not calls: one retry of three failures adds 3.
        installLeftoverRetries += static_cast<int>(items.size());
        co_return 7;
    }
    QCoro::Task<std::optional<int64_t>> completeLockedUninstall(CleanFailureItem,
                                                                std::shared_ptr<DeletionSession>) override {
        ++lockedUninstalls;
        co_return std::nullopt;
    }
    QCoro::Task<bool> leftoverIsClaimedNow(std::filesystem::path) override {
        ++claimChecks;
        co_return claimed;
    }
    // Plain counters for a test to compare, while claimed is the answer leftoverIsClaimedNow
    // gives.
    int installLeftoverRetries = 0;
    int lockedUninstalls = 0;
    int claimChecks = 0;
    bool claimed = false;
};

// The fakes above, a history and a ledger of their own and a fixed list of
// excluded paths, put in place on a store.
struct CleaningFakes {
    explicit CleaningFakes(const fixtures::TempHome& home)
        : ledgerFolder(home.base() / "ledger"),
          history(home.base() / "cleanup_history.json"),
          ledger(ledgerEnvironment(ledgerFolder)) {}

    // Call this before the store is made from the dependencies. The history and ledger pointers
    // and the captured this refer to this object and do not keep it alive.
    void apply(KestroStore::Dependencies& dependencies) {
        auto& cleaning = dependencies.cleaning;
        cleaning.deleter = deleter;
        cleaning.uninstallRetries = uninstallRetries;
        cleaning.history = &history;
        cleaning.ledger = &ledger;
        // Looked up in standardized form, so a path put into excluded must be in that form too, or
        // it will never match.
        cleaning.isExcluded = [this](const std::filesystem::path& path) {
            return excluded.contains(standardizedPath(path));
        };
        cleaning.isOfferedForCleanup = [](const std::filesystem::path&) { return true; };
        // Answers from the set, not from the disk. A file a test really wrote counts as missing
        // until its exact path string is added to onDisk.
        cleaning.fileExists = [this](const std::filesystem::path& path) { return onDisk.contains(path.string()); };
        // Read at each call, so a test can switch helperOn after the store exists.
        dependencies.helperIsEnabled = [this] { return helperOn; };
        dependencies.enableHelper = [this] { ++helperEnables; };
    }

    // Keeps the default environment but for the directory, so that sessions are written under the
    // test's home.
    static CleanupLedger::Environment ledgerEnvironment(const std::filesystem::path& directory) {
        auto environment = CleanupLedger::defaultEnvironment();
        environment.directory = directory;
        return environment;
    }

    std::vector<CleanupLedgerSession> ledgerSessions() const {
        // Writes may still be under way when a flow returns; reading before they finish could miss
        // a session.
        ledger.waitUntilWritten();
        std::vector<CleanupLedgerSession> sessions;
        // With no folder there are no sessions. The iterator below would throw on a missing
        // directory.
        if (!std::filesystem::exists(ledgerFolder)) return sessions;
        // Directory order is unspecified, so sessions from different files come in no fixed order.
        for (const auto& entry : std::filesystem::directory_iterator(ledgerFolder)) {
            std::ifstream file(entry.path());
            std::stringstream text;
            text << file.rdbuf();
            for (auto& session : CleanupLedger::sessionsIn(text.str())) sessions.push_back(session);
        }
        return sessions;
    }

    std::shared_ptr<ScriptedDeleter> deleter = std::make_shared<ScriptedDeleter>();
    std::shared_ptr<RecordingUninstallRetries> uninstallRetries = std::make_shared<RecordingUninstallRetries>();
    // Must stay above ledger: members are set up in declared order, and the ledger's environment
    // is built from this path.
    std::filesystem::path ledgerFolder;
    CleanupHistoryStore history;
    CleanupLedgerStore ledger;
    std::set<std::string> excluded;
    std::set<std::string> onDisk;
    bool helperOn = false;
    int helperEnables = 0;
};

// A store whose cleaning flows run against the fakes.
class CleaningTest : public StoreTest, protected CleaningFakes {
protected:
    CleaningTest() : CleaningFakes(home) {}

    KestroStore::Dependencies cleaningDependencies() {
        // The local variable hides the method of the same name, hence this->.
        auto dependencies = this->dependencies(true);
        apply(dependencies);
        return dependencies;
    }
    std::unique_ptr<KestroStore> makeCleaningStore() { return makeStore(cleaningDependencies()); }

    // Keeps handling events while it polls, so queued results can arrive. It gives up after 5000
    // ms and returns false, so the caller has to check the result.
    static bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

    // Safe and with a clean git state unless the test says otherwise; nothing is created on disk.
    DeletionCandidate candidateAt(const std::filesystem::path& path, int64_t bytes,
                                  SafetyLevel level = SafetyLevel::safe) const {
        DeletionCandidate candidate;
        candidate.title = path.filename().string();
        candidate.path = path;
        candidate.sizeBytes = bytes;
        candidate.safetyInfo = safety(level);
        candidate.gitStatus = GitWorktreeStatus::clean;
        return candidate;
    }

    std::filesystem::path caches(const std::string& name) const { return home.home() / "Library/Caches" / name; }
};

}  // namespace vantorel::testing

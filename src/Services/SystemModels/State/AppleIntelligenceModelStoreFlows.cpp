// The model store's two long flows: removing chosen sets and downloading
// removed sets again. Both run on the main thread, report only through
// `lastOutcome`, and read Stop and Cancel as flags at fixed points.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <map>

#include <qcoro/qcorofuture.h>

#include "Services/SystemModels/AppleIntelligenceDownloadBlock.h"
#include "Services/SystemModels/AppleIntelligenceAliasLanguage.h"
#include "Services/AssetWorker/AssetWorkerProtocol.h"
#include "Services/SystemModels/State/AppleIntelligenceModelStore.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel {

namespace Rules = AppleIntelligenceStoreRules;
namespace Wire = AssetWorkerProtocol;
using Outcome = AppleIntelligenceOutcome;

namespace {

constexpr double lookupTimeout = 30;
constexpr double waitInSettingsLimit = 600;
constexpr int settleAttempts = 15;
constexpr VolumeCapacityReader::Seconds settleInterval{1.0};
// What the system says when a set is still held by something using it.
constexpr std::string_view inUseMarker = "current locks";

std::string key(std::string_view name) {
    return std::string(name);
}

// Order and duplicates don't matter, and extra installed types are ignored: installed {A, B}
// covers {B} but not {B, C}. An empty `types` is covered by anything.
bool coversAll(const std::vector<std::string>& installed, const std::vector<std::string>& types) {
    return std::all_of(types.begin(), types.end(), [&](const std::string& type) {
        return std::find(installed.begin(), installed.end(), type) != installed.end();
    });
}

std::string fileURL(const std::filesystem::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString();
}

}  // namespace

// ---- Removing ---------------------------------------------------------------

QCoro::Task<> AppleIntelligenceModelStore::remove(std::vector<AppleIntelligenceModelSet> sets) {
    // Tested and set without a suspension between: flows never overlap.
    if (isBusy() || !isSupported_) co_return;
    // The store can be destroyed while this coroutine is suspended. The QPointer then reads null,
    // so it is tested after a suspension before any member is touched again.
    QPointer<AppleIntelligenceModelStore> self(this);
    setPhase(Phase::checking);
    // A Stop left over from an earlier run would otherwise end this one at its first check.
    setIsStopping(false);
    setLastOutcome(std::nullopt);
    setDownloadRequest(std::nullopt);

    auto reading = readLatest();
    const auto before = co_await std::move(reading);
    if (!self) co_return;
    std::vector<AppleIntelligenceModelSet> present;
    for (const auto& set : before.present()) present.push_back(set.set);
    const auto targets = Rules::targets(sets, present);
    // With nothing to remove, the flow ends without a message: `lastOutcome` was already cleared
    // above.
    if (targets.empty()) {
        setPhase(Phase::idle);
        co_return;
    }

    // The steps run from harmless to lasting: every name is checked before the user is asked to
    // install a profile, and downloads are blocked before the first set is reset. A helper that
    // returns false has already set the idle phase and any outcome, unless the store is gone, so
    // there is nothing left to do here.
    auto checking = checkTargets(targets);
    if (!co_await std::move(checking) || !self) co_return;
    auto blocking = ensureBlocked(targets);
    if (!co_await std::move(blocking) || !self) co_return;
    auto releasing = releaseAndMeasure(targets, before);
    co_await std::move(releasing);
}

// Asks the worker for the asset type of one target at a time, and passes only if each answer
// equals the type the target carries. One mismatch or failed lookup leaves all targets alone, as
// nothing has been reset yet. The reference stays valid across suspensions because remove() keeps
// the vector in its own frame while it awaits this.
QCoro::Task<bool> AppleIntelligenceModelStore::checkTargets(const std::vector<AppleIntelligenceModelSet>& targets) {
    QPointer<AppleIntelligenceModelStore> self(this);
    // Stopping is no failure, so no outcome is set and `lastOutcome` stays empty.
    auto stopHere = [this] {
        setPhase(Phase::idle);
        setIsStopping(false);
    };
    for (const auto& target : targets) {
        if (isStopping_) {
            stopHere();
            co_return false;
        }
        auto call = services_.runWorker(key(Wire::assetType), {{key(Wire::assetSetKey), target.name}}, lookupTimeout);
        const auto reply = co_await std::move(call);
        if (!self) co_return false;
        const auto type = reply.result.find(Wire::assetTypeResult);
        // The type is tested before it is read, since get<std::string>() throws on any other JSON
        // type. An ok reply with a missing, non-string or different type gets the "names
        // differently" message below; a reply that isn't ok gets the lookup message with its
        // problem.
        const bool passes =
            reply.ok && type != reply.result.end() && type->is_string() && type->get<std::string>() == target.assetType;
        if (passes) continue;
        setPhase(Phase::idle);
        setLastOutcome(Outcome::notReady(
            reply.ok ? formatLocalized("This version of macOS names %@ differently, so Brisklet left them alone.",
                                       {target.title})
                     : formatLocalized("Brisklet couldn't look up %@, so it left them alone: %@",
                                       {target.title, reply.problem()})));
        co_return false;
    }
    // Catches a Stop that came during the last lookup, which the check at the top of the loop no
    // longer sees.
    if (isStopping_) {
        stopHere();
        co_return false;
    }
    co_return true;
}

// Returns true once the installed blocks cover every target's type, at once if they already do.
// Otherwise it writes a profile, opens it and waits for the user to install it. Stop isn't read
// here: one set during this step takes effect in releaseAndMeasure(), before its first reset.
QCoro::Task<bool> AppleIntelligenceModelStore::ensureBlocked(const std::vector<AppleIntelligenceModelSet>& targets) {
    namespace Block = AppleIntelligenceDownloadBlock;
    QPointer<AppleIntelligenceModelStore> self(this);
    std::vector<std::string> adding;
    for (const auto& target : targets) adding.push_back(target.assetType);
    // Everything already blocked stays blocked: the new profile replaces the
    // installed one.
    const auto types = Block::typesToBlock(installedBlocks_, adding);
    if (coversAll(installedBlocks_, types)) co_return true;

    const auto data = Block::profileData(types);
    // Holds either the profile's path or the reason there is none. Starting with a reason sends
    // missing profile data through the same failure branch as a failed write.
    std::variant<std::filesystem::path, std::string> written = localized("the profile could not be built");
    if (data) {
        // The profile is flushed to the disk, which may take seconds: never
        // on the main thread.
        auto writing = QtConcurrent::run([write = services_.writeProfile, bytes = *data] { return write(bytes); });
        written = co_await writing;
        if (!self) co_return false;
    }
    if (const auto* reason = std::get_if<std::string>(&written)) {
        setPhase(Phase::idle);
        setLastOutcome(Outcome::notReady(formatLocalized("Brisklet couldn't write the profile: %@", {*reason})));
        co_return false;
    }
    const auto profile = std::get<std::filesystem::path>(written);
    services_.open(fileURL(profile));
    // Must be cleared before the wait: a Cancel from an earlier wait would make a timeout below
    // look like a cancellation and hide its message.
    waitCancelled_ = false;
    setPhase(Phase::waitingForProfileInstall);

    // The settings take a moment to show the profile before the user is
    // sent to the pane that installs it.
    auto pause = services_.sleep(1.0);
    co_await std::move(pause);
    if (!self) co_return false;
    openProfilesPane();
    showGuide(SettingsGuidePanel::Guide::installProfile);
    // The condition holds its own copies of the reader and the types, so it doesn't depend on this
    // frame or the store.
    auto waiting = waitUntil([blocks = services_.installedBlocks, types] { return coversAll(blocks(), types); },
                             waitInSettingsLimit);
    const bool installed = co_await std::move(waiting);
    if (!self) co_return false;

    // Runs however the wait ended, so a cancelled or expired wait also takes the panel away,
    // removes the written profile and refreshes the known blocks.
    services_.guidePanel->hide();
    services_.removeProfile(profile);
    setInstalledBlocks(services_.installedBlocks());
    if (!installed) {
        setPhase(Phase::idle);
        // The user's own Cancel needs no message; only a wait that ended without one reports that
        // the profile is not installed.
        setLastOutcome(waitCancelled_ ? std::nullopt : std::optional(Outcome::profileNotInstalled()));
        co_return false;
    }
    co_return true;
}

// Resets the targets one by one, waits for the free space to settle, then takes a new reading and
// judges each set by that, not by the worker's reply. Sets that are gone are remembered and
// recorded even if others are left.
QCoro::Task<> AppleIntelligenceModelStore::releaseAndMeasure(std::vector<AppleIntelligenceModelSet> targets,
                                                             AppleIntelligenceReading before) {
    QPointer<AppleIntelligenceModelStore> self(this);
    setPhase(Phase::releasing);
    // Both free-space figures must be taken before the first reset, as the gains below are
    // differences from them.
    const auto shownBefore = services_.shownAvailableBytes();
    const auto rawBefore = services_.rawAvailableBytes();

    std::map<std::string, std::string> reasons;  // by set name, so the first reason is stable
    // Kept apart from `reasons` because a set refused as in use may still be gone by the final
    // reading; only those still left get the in-use reason.
    std::vector<std::string> inUse;
    bool stopped = false;
    for (const auto& target : targets) {
        // Stop ends only the resets. What was already released is still measured and reported, and
        // `stopped` keeps the fact after the flag is cleared.
        if (isStopping_) {
            stopped = true;
            break;
        }
        auto call =
            services_.runWorker(key(Wire::reset), {{key(Wire::assetSetsKey), {target.name}}}, Wire::resetDeadline);
        const auto reply = co_await std::move(call);
        if (!self) co_return;
        if (reply.ok) continue;
        const auto problem = reply.problem();
        if (problem.find(inUseMarker) != std::string::npos)
            inUse.push_back(target.name);
        else
            reasons[target.name] = problem;
    }

    setPhase(Phase::measuring);
    setIsStopping(false);
    // The settling takes a sleep function to wait between readings, so it runs on a pool thread
    // and works on copies.
    auto settling =
        QtConcurrent::run([read = services_.shownAvailableBytes, sleep = services_.settleSleep, shownBefore] {
            return VolumeCapacityReader::settledGain(shownBefore, settleAttempts, settleInterval, read, sleep);
        });
    const auto shownGain = co_await std::move(settling);
    if (!self) co_return;
    auto reading = readLatest();
    const auto after = co_await std::move(reading);
    if (!self) co_return;
    // Stays empty if either reading is missing or the gain is under the noise floor, which also
    // drops a loss within or beyond it when other writes used up the space.
    std::optional<std::int64_t> rawGain;
    if (const auto rawAfter = services_.rawAvailableBytes(); rawAfter && rawBefore) {
        const auto gain = *rawAfter - *rawBefore;
        if (gain >= VolumeCapacityReader::noiseFloor) rawGain = gain;
    }

    const std::string inUseReason = localized("macOS says these are still in use");
    std::vector<AppleIntelligenceModelSet> removed;
    std::int64_t left = 0;
    // A set counts as removed only if the new reading lists it as not present. One missing from
    // the reading can't be confirmed and counts as left: of three targets with two confirmed gone,
    // the outcome gets 2 removed and 1 left.
    for (const auto& target : targets) {
        const auto found = std::find_if(after.sets.begin(), after.sets.end(),
                                        [&](const auto& reading) { return reading.set.name == target.name; });
        if (found != after.sets.end() && !found->isPresent()) {
            removed.push_back(target);
            continue;
        }
        ++left;
        if (std::find(inUse.begin(), inUse.end(), target.name) != inUse.end()) reasons[target.name] = inUseReason;
    }

    setPhase(Phase::idle);
    if (left > 0) {
        std::string reason;
        // A Stop outranks other reasons. Next comes the first reason by set name that isn't "in
        // use", and "in use" only if there is no other: with a in use and b timed out, the loop
        // skips a and reports b's problem.
        if (stopped) {
            reason = localized("you stopped the removal");
        } else if (!reasons.empty()) {
            reason = reasons.begin()->second;
            for (const auto& [name, text] : reasons) {
                if (text == inUseReason) continue;
                reason = text;
                break;
            }
        } else {
            reason = localized("macOS hasn't finished removing them");
        }
        setLastOutcome(Outcome::someLeft(static_cast<std::int64_t>(removed.size()), left, reason));
    } else {
        setLastOutcome(Outcome::removed(static_cast<std::int64_t>(removed.size()), shownGain, rawGain));
    }
    if (removed.empty()) co_return;
    std::vector<std::string> names;
    for (const auto& set : removed) names.push_back(set.name);
    // downloadAgain() later picks the sets to request from these names.
    setRemovedSetNames(Rules::remembering(names, removedSetNames_));
    services_.recordRemoval(removed, before, shownGain);
}

// ---- Downloading again --------------------------------------------------------

QCoro::Task<> AppleIntelligenceModelStore::downloadAgain() {
    if (isBusy() || !isSupported_) co_return;
    QPointer<AppleIntelligenceModelStore> self(this);
    setPhase(Phase::measuring);
    setLastOutcome(std::nullopt);
    setDownloadRequest(std::nullopt);

    auto reading = readLatest();
    const auto taken = co_await std::move(reading);
    if (!self) co_return;
    // Worked out before the profile goes: once downloads are allowed again
    // the readings may already change.
    const auto sets = Rules::setsToRequest(removedSetNames_, installedBlocks_, taken.sets);

    if (isProfileInstalled()) {
        waitCancelled_ = false;
        setPhase(Phase::waitingForProfileRemoval);
        openProfilesPane();
        showGuide(SettingsGuidePanel::Guide::removeProfile);
        auto waiting =
            waitUntil([blocks = services_.installedBlocks] { return blocks().empty(); }, waitInSettingsLimit);
        const bool gone = co_await std::move(waiting);
        if (!self) co_return;
        services_.guidePanel->hide();
        setInstalledBlocks(services_.installedBlocks());
        if (!gone) {
            setPhase(Phase::idle);
            setLastOutcome(waitCancelled_ ? std::nullopt : std::optional(Outcome::profileStillInstalled()));
            co_return;
        }
    }
    auto requesting = requestDownload(sets, taken);
    co_await std::move(requesting);
}

QCoro::Task<> AppleIntelligenceModelStore::requestDownload(std::vector<AppleIntelligenceModelSet> sets,
                                                           AppleIntelligenceReading reading) {
    QPointer<AppleIntelligenceModelStore> self(this);
    // Nothing to request: the flow ends without an outcome, and the reading is taken again now
    // that the profile may be gone.
    if (sets.empty()) {
        setPhase(Phase::idle);
        auto again = readLatest();
        co_await std::move(again);
        co_return;
    }
    setPhase(Phase::requestingDownload);

    // Every earlier subscription of the application goes first, whatever is
    // asked for now; its answer changes nothing.
    nlohmann::json names = nlohmann::json::array();
    // Subscriptions go by the recovery name, not by the set name that the reset uses.
    for (const auto& set : AppleIntelligenceCatalog::sets()) names.push_back(set.recovery.name);
    auto unsubscribing = services_.runWorker(
        key(Wire::unsubscribe), {{key(Wire::subscriberKey), key(Wire::subscriber)}, {key(Wire::namesKey), names}},
        Wire::subscriptionDeadline);
    co_await std::move(unsubscribing);
    if (!self) co_return;

    const auto language = services_.siriLanguage();
    const auto defined = services_.definedAliasValues;
    // Captures locals by reference, which is fine because it is only called in the loop below,
    // before the next suspension.
    auto valueFor = [&](const std::string& aliasKey) {
        return AppleIntelligenceAliasLanguage::value(aliasKey, language, defined);
    };
    nlohmann::json subscriptions = nlohmann::json::array();
    for (const auto& set : sets) {
        // Three pairs that each start with a string make nlohmann build one object, not a nested
        // array.
        subscriptions.push_back({{key(Wire::nameKey), set.recovery.name},
                                 {key(Wire::usageAliasesKey), set.recovery.resolvedUsageAliases(valueFor)},
                                 {key(Wire::assetSetUsagesKey), set.recovery.assetSetUsages}});
    }
    auto subscribing = services_.runWorker(
        key(Wire::subscribe),
        {{key(Wire::subscriberKey), key(Wire::subscriber)}, {key(Wire::subscriptionsKey), subscriptions}},
        Wire::subscriptionDeadline);
    const auto reply = co_await std::move(subscribing);
    if (!self) co_return;

    setPhase(Phase::idle);
    // Read once, so the request and the last arrival change carry the same time.
    const auto now = services_.now();
    if (reply.ok) {
        // Uses the reading taken before the profile went, not a newer one that may already include
        // changes.
        setDownloadRequest(DownloadRequest::make(now, reading.sets));
        setLastOutcome(Outcome::downloadRequested());
    } else {
        setLastOutcome(Outcome::downloadRequestFailed(reply.problem()));
    }
    lastArrivalChange_ = now;
    // The store isn't touched after this last wait, so no further check of `self` is needed.
    auto again = readLatest();
    co_await std::move(again);
}

}  // namespace vantorel

/*
 * Turns a copy of the models store's state into the texts, buttons and size table of one row, and
 * into the fixed plan behind its removal confirmation. ModelsRowState::of() takes the copy, and
 * the functions in ModelsRowRules work from that or from a reading alone, so they keep no state of
 * their own. For the detail line a busy phase comes first, then the last outcome, then the plain
 * reading.
 */
#include "Views/Overview/OverviewModelsRowRules.h"

#include <algorithm>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::overview {

namespace {

// The English text is itself the lookup key, so rewording a string in a caller also changes which
// translation is looked up.
QString modelsRowText(std::string_view key) {
    return QString::fromStdString(localized(key));
}

QString modelsRowFormat(std::string_view key, std::initializer_list<FormatArgument> arguments) {
    return QString::fromStdString(formatLocalized(key, arguments));
}

QString modelsRowBytes(int64_t bytes) {
    return QString::fromStdString(formatBytes(bytes));
}

QString modelsRowRemovedDetail(const AppleIntelligenceOutcome& outcome) {
    const auto& shown = outcome.freedShownBytes;
    const auto& raw = outcome.freedRawBytes;
    // Either figure can be missing. With 2 GB shown and 5 GB raw both are named; with 5 GB shown
    // and 2 GB raw, or with equal amounts, only the shown one is. Raw alone gets the wording that
    // macOS already counted the space as available.
    if (!shown && !raw) return modelsRowText("Removed");
    if (!shown)
        return modelsRowFormat("Removed, %@ freed on the disk that macOS already counted as available",
                               {formatBytes(*raw)});
    if (!raw || *raw <= *shown) return modelsRowFormat("Removed, freed %@", {formatBytes(*shown)});
    return modelsRowFormat("Removed: Settings shows %@ more, %@ freed on the disk",
                           {formatBytes(*shown), formatBytes(*raw)});
}

QString modelsRowOutcomeDetail(const AppleIntelligenceOutcome& outcome, const ModelsRowState& state) {
    using Kind = AppleIntelligenceOutcome::Kind;
    switch (outcome.kind) {
    case Kind::removed:
        return modelsRowRemovedDetail(outcome);
    case Kind::someLeft:
        return modelsRowFormat(
            "Removed %lld, but %lld stayed: %@",
            {static_cast<long long>(outcome.sets), static_cast<long long>(outcome.left), outcome.text});
    case Kind::notReady:
        return QString::fromStdString(outcome.text);
    case Kind::downloadRequestFailed:
        return modelsRowFormat("macOS didn't accept the download request: %@", {outcome.text});
    case Kind::profileNotInstalled:
        return modelsRowText("The profile wasn't installed, so nothing was removed");
    case Kind::downloadRequested: {
        // The request and the transfer are separate facts: until the state reports a download,
        // only the request is claimed. A size below one byte is left out, so the line never gives
        // a zero amount "so far".
        if (!state.isDownloading) return modelsRowText("Download requested");
        const auto bytes = state.reading ? state.reading->latestBytes() : std::nullopt;
        if (bytes && *bytes >= 1)
            return modelsRowFormat("Downloading in the background, %@ so far", {formatStorageBytes(*bytes)});
        return modelsRowText("Downloading in the background");
    }
    case Kind::downloadNotStarted:
        return modelsRowText("Download requested, but nothing has arrived yet");
    case Kind::profileStillInstalled:
        return modelsRowText("The profile is still installed, so downloads stay blocked");
    }
    return {};
}

QString modelsRowReadingDetail(const ModelsRowState& state) {
    // No reading means either that none was tried yet or that an attempt gave nothing, and only
    // hasTriedReading tells the two apart.
    if (!state.reading)
        return state.hasTriedReading ? modelsRowText("Couldn't check right now") : modelsRowText("Checking...");
    // The suffix carries its own comma and is empty without the profile, so it can be appended to
    // either text for present models.
    const QString blocked = state.isProfileInstalled ? modelsRowText(", downloads blocked") : QString();
    if (state.reading->isAnythingPresent()) {
        if (const auto bytes = state.reading->latestBytes())
            return modelsRowFormat("About %@ (Apple's number)", {formatStorageBytes(*bytes)}) + blocked;
        return modelsRowText("On this Mac, size unknown") + blocked;
    }
    return state.isProfileInstalled ? modelsRowText("Removed earlier, downloads blocked")
                                    : modelsRowText("None on this Mac right now");
}

}  // namespace

ModelsRowState ModelsRowState::of(const AppleIntelligenceModelStore& store) {
    // A field added to ModelsRowState has to be copied here too; otherwise it stays at its default
    // and the rules act on that.
    ModelsRowState state;
    state.phase = store.phase();
    state.isStopping = store.isStopping();
    state.lastOutcome = store.lastOutcome();
    state.reading = store.reading();
    state.hasTriedReading = store.hasTriedReading();
    state.isProfileInstalled = store.isProfileInstalled();
    state.isDownloading = store.isDownloading();
    state.isWaitingInSettings = store.isWaitingInSettings();
    state.canStop = store.canStop();
    state.offersRemove = store.offersRemove();
    state.offersDownloadAgain = store.offersDownloadAgain();
    return state;
}

ModelsRemovalPlan ModelsRemovalPlan::of(const std::optional<AppleIntelligenceReading>& reading,
                                        const std::vector<AppleIntelligenceAccount>& otherAccounts) {
    ModelsRemovalPlan plan;
    plan.reading = reading;
    plan.otherAccounts = otherAccounts;
    // Without a reading the plan has no size and no sets, so confirming it passes on an empty
    // list. A reading can also lack just the size, and then the sets are still fixed.
    if (reading) {
        plan.bytes = reading->latestBytes();
        for (const auto& present : reading->present()) plan.sets.push_back(present.set);
    }
    return plan;
}

QString ModelsRemovalPlan::sizeLine() const {
    if (!bytes)
        return modelsRowText(
            "Apple doesn't say how much space these take. Brisklet will show what you got back after "
            "removing them.");
    return modelsRowFormat(
        "Apple says these take %@. You'll likely get back less, because macOS already counts some "
        "of it as free space. Brisklet will show what you actually got back.",
        {formatBytes(*bytes)});
}

QString ModelsRemovalPlan::accountsLine() const {
    // For an account "admin" that uses the models and an account "guest" with them off, the list
    // reads "admin (uses Apple Intelligence), guest". An account whose usage is unknown is marked
    // as such instead of being counted as off.
    if (otherAccounts.empty()) return {};
    QStringList entries;
    for (const auto& account : otherAccounts) {
        switch (account.usage) {
        case AppleIntelligenceAccount::Usage::usesAppleIntelligence:
            entries << modelsRowFormat("%@ (uses Apple Intelligence)", {account.name});
            break;
        case AppleIntelligenceAccount::Usage::off:
            entries << QString::fromStdString(account.name);
            break;
        case AppleIntelligenceAccount::Usage::unknown:
            entries << modelsRowFormat("%@ (can't tell)", {account.name});
            break;
        }
    }
    return modelsRowFormat("The models are shared by every account on this Mac: %@.",
                           {entries.join(QStringLiteral(", ")).toStdString()});
}

namespace ModelsRowRules {

QString detail(const ModelsRowState& state) {
    using Phase = ModelsRowState::Phase;
    switch (state.phase) {
    case Phase::checking:
        // Only this phase and releasing react to isStopping; the other busy phases keep their text
        // while a stop is pending.
        return state.isStopping ? modelsRowText("Stopping...") : modelsRowText("Checking...");
    case Phase::waitingForProfileInstall:
        return modelsRowText("Install the profile in System Settings to continue");
    case Phase::releasing:
        return state.isStopping ? modelsRowText("Stopping after this set...")
                                : modelsRowText("Asking macOS to release the models...");
    case Phase::measuring:
        return modelsRowText("Checking...");
    case Phase::waitingForProfileRemoval:
        return modelsRowText("Remove the Brisklet profile in System Settings to continue");
    case Phase::requestingDownload:
        return modelsRowText("Asking macOS to download them again...");
    case Phase::idle:
        break;
    }
    // An outcome hides the plain reading for as long as the store keeps it, so after a removal the
    // row goes on telling what was freed.
    if (state.lastOutcome) return modelsRowOutcomeDetail(*state.lastOutcome, state);
    return modelsRowReadingDetail(state);
}

ModelsRowControls controls(const ModelsRowState& state) {
    ModelsRowControls controls;
    // The order matters: waiting in System Settings wins over canStop, so Cancel is offered even
    // if both are true. Download Again and Remove are set only in the last branch, so they don't
    // appear beside the controls of a running step.
    if (state.isWaitingInSettings) {
        controls.kind = ModelsRowControls::Kind::cancel;
    } else if (state.canStop) {
        controls.kind = ModelsRowControls::Kind::stop;
        controls.stopTitle = state.isStopping ? modelsRowText("Stopping...") : modelsRowText("Stop");
        // While stopping, the button stays in place with its changed title but is disabled, so a
        // stop can't be asked for twice.
        controls.stopEnabled = !state.isStopping;
    } else if (state.phase != ModelsRowState::Phase::idle) {
        controls.kind = ModelsRowControls::Kind::working;
    } else {
        controls.showsDownloadAgain = state.offersDownloadAgain;
        controls.showsRemove = state.offersRemove;
    }
    return controls;
}

std::vector<ModelsBreakdownLine> breakdown(const std::optional<AppleIntelligenceReading>& reading) {
    std::vector<ModelsBreakdownLine> lines;
    const QString checking = modelsRowText("Checking...");
    for (const auto& set : AppleIntelligenceCatalog::sets()) {
        QString value = checking;
        // Catalog sets are matched by name. A set the reading doesn't mention keeps "Checking..."
        // rather than "None", which is kept for sets the reading lists as not present.
        if (reading && !reading->sets.empty()) {
            const auto found =
                std::find_if(reading->sets.begin(), reading->sets.end(),
                             [&](const AppleIntelligenceSetReading& read) { return read.set.name == set.name; });
            if (found != reading->sets.end()) {
                if (!found->isPresent())
                    value = modelsRowText("None");
                else
                    value = found->latestBytes ? modelsRowBytes(*found->latestBytes) : modelsRowText("Unknown");
            }
        }
        lines.push_back({QString::fromStdString(set.title), value});
    }
    // The total comes from the reading as a whole, not from adding up the lines, so models that
    // are present without an overall size give "Unknown" even where a single set has a size.
    QString total = checking;
    if (reading) {
        if (!reading->isAnythingPresent())
            total = modelsRowText("None");
        else if (const auto bytes = reading->latestBytes())
            total = modelsRowBytes(*bytes);
        else
            total = modelsRowText("Unknown");
    }
    lines.push_back({modelsRowText("Total"), total});
    return lines;
}

QString info() {
    return modelsRowText(
        "These are the on-device models Apple Intelligence uses. macOS counts them as System Data. Remove has you "
        "install a profile that stops them downloading again, then asks macOS to delete them. Download Again has you "
        "remove the profile, then asks macOS to download them again. The size is Apple's number. You'll usually get "
        "back less than that.");
}

}  // namespace ModelsRowRules

}  // namespace vantorel::overview

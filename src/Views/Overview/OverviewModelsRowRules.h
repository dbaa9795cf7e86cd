#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "Models/AppleIntelligence.h"
#include "Services/SystemModels/State/AppleIntelligenceModelStore.h"

namespace vantorel::overview {

// What the on-device models row shows of the models store, as plain values.
struct ModelsRowState {
    using Phase = AppleIntelligenceModelStore::Phase;
    Phase phase = Phase::idle;
    bool isStopping = false;
    std::optional<AppleIntelligenceOutcome> lastOutcome;
    std::optional<AppleIntelligenceReading> reading;
    bool hasTriedReading = false;
    bool isProfileInstalled = false;
    bool isDownloading = false;
    bool isWaitingInSettings = false;
    bool canStop = false;
    bool offersRemove = false;
    bool offersDownloadAgain = false;

    static ModelsRowState of(const AppleIntelligenceModelStore& store);
};

// The control at the row's trailing edge.
struct ModelsRowControls {
    enum class Kind { cancel, stop, working, idle };
    Kind kind = Kind::idle;
    QString stopTitle;  // "Stop" or "Stopping..."
    bool stopEnabled = false;
    bool showsDownloadAgain = false;  // idle: before Remove
    bool showsRemove = false;

    bool operator==(const ModelsRowControls&) const = default;
};

// One line of the per-set size table: a catalog set, or the total.
struct ModelsBreakdownLine {
    QString label;
    QString value;
    bool operator==(const ModelsBreakdownLine&) const = default;
};

// What a press of Remove fixes for the confirmation: later readings change
// neither its texts nor the sets "Remove Models" passes on.
struct ModelsRemovalPlan {
    std::optional<int64_t> bytes;
    std::vector<AppleIntelligenceModelSet> sets;
    std::vector<AppleIntelligenceAccount> otherAccounts;
    std::optional<AppleIntelligenceReading> reading;

    static ModelsRemovalPlan of(const std::optional<AppleIntelligenceReading>& reading,
                                const std::vector<AppleIntelligenceAccount>& otherAccounts);
    QString sizeLine() const;
    // Empty without other accounts.
    QString accountsLine() const;
};

namespace ModelsRowRules {

QString detail(const ModelsRowState& state);
ModelsRowControls controls(const ModelsRowState& state);
// A line per catalog set in catalog order, then the total.
std::vector<ModelsBreakdownLine> breakdown(const std::optional<AppleIntelligenceReading>& reading);
QString info();

}  // namespace ModelsRowRules

}  // namespace vantorel::overview

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Clock.h"

// The on-device Apple Intelligence model sets the system can remove and
// bring back, and the values the rest of that feature passes around:
// readings of what is installed, other accounts' use of the shared models,
// and the outcome of a removal or a download-again. Plain values, safe to
// pass between threads.
namespace vantorel {

// The subscription that makes the system download a set again.
struct AppleIntelligenceRecovery {
    // How one usage-alias value is found: a fixed text, or the value the
    // Siri language selects for the alias key when the request is made.
    struct AliasValue {
        struct Language {
            bool operator==(const Language&) const = default;
        };
        std::variant<std::string, Language> value;

        static AliasValue fixed(std::string text) { return {std::move(text)}; }
        static AliasValue language() { return {Language{}}; }
        const std::string* fixedText() const { return std::get_if<std::string>(&value); }

        bool operator==(const AliasValue&) const = default;
    };

    std::string name;
    std::map<std::string, AliasValue> usageAliases;
    std::map<std::string, std::map<std::string, std::string>> assetSetUsages;

    // The usage aliases as plain texts: fixed ones keep their text, every
    // language one takes what `language` gives for its key (asked once per
    // such key).
    std::map<std::string, std::string> resolvedUsageAliases(
        const std::function<std::string(const std::string& aliasKey)>& language) const;

    bool operator==(const AppleIntelligenceRecovery&) const = default;
};

struct AppleIntelligenceModelSet {
    std::string name;       // the set's name in the system's asset configuration; its identity
    std::string assetType;  // the auto-asset type its records and folder are matched by
    std::string title;      // localised display title
    AppleIntelligenceRecovery recovery;

    const std::string& id() const { return name; }
    bool operator==(const AppleIntelligenceModelSet&) const = default;
};

namespace AppleIntelligenceCatalog {

// The five sets, in the order every reading lists them.
const std::vector<AppleIntelligenceModelSet>& sets();
// What stops working until the models are downloaded again, five lines.
const std::vector<std::string>& consequences();

}  // namespace AppleIntelligenceCatalog

// The state of the folder that holds one asset type's files.
enum class AppleIntelligenceFolderState { missing, empty, holdsFiles, unknown };

std::string_view rawValue(AppleIntelligenceFolderState state);
// Exactly the four case names; anything else gives none.
std::optional<AppleIntelligenceFolderState> appleIntelligenceFolderStateFromRawValue(std::string_view raw);

// The measurement of one set.
struct AppleIntelligenceSetReading {
    AppleIntelligenceModelSet set;
    std::int64_t recordsOnDisk = 0;  // records kept as (possibly) on disk
    std::int64_t eliminating = 0;    // records the system is eliminating
    // The sum over each specifier's newest record. Left empty rather than
    // guessed: one missing size or one record absent from the disk spoils it.
    std::optional<std::int64_t> latestBytes;
    AppleIntelligenceFolderState folder = AppleIntelligenceFolderState::missing;

    bool isPresent() const { return recordsOnDisk > 0 || folder == AppleIntelligenceFolderState::holdsFiles; }
    bool operator==(const AppleIntelligenceSetReading&) const = default;
};

// One reading of every catalog set, in catalog order.
struct AppleIntelligenceReading {
    std::vector<AppleIntelligenceSetReading> sets;
    Date readAt{};

    std::vector<AppleIntelligenceSetReading> present() const;
    bool isAnythingPresent() const;
    // The present sets' sizes added up: 0 with nothing present, none as soon
    // as one present set's size is unknown.
    std::optional<std::int64_t> latestBytes() const;

    bool operator==(const AppleIntelligenceReading&) const = default;
};

// Another local account, whose choice decides whether the shared models are
// in use.
struct AppleIntelligenceAccount {
    enum class Usage { usesAppleIntelligence, off, unknown };

    std::string name;  // short name; its identity
    Usage usage = Usage::unknown;

    const std::string& id() const { return name; }
    bool operator==(const AppleIntelligenceAccount&) const = default;
};

// The result of the last removal or download-again.
struct AppleIntelligenceOutcome {
    enum class Kind {
        removed,
        someLeft,
        notReady,
        downloadRequestFailed,
        profileNotInstalled,
        downloadRequested,
        downloadNotStarted,
        profileStillInstalled,
    };

    Kind kind = Kind::removed;
    std::int64_t sets = 0;                        // `removed`: sets removed; `someLeft`: sets removed
    std::int64_t left = 0;                        // `someLeft`: sets still present
    std::optional<std::int64_t> freedShownBytes;  // `removed`
    std::optional<std::int64_t> freedRawBytes;    // `removed`
    std::string text;  // `someLeft`: the reason; `notReady`, `downloadRequestFailed`: the message

    static AppleIntelligenceOutcome removed(std::int64_t sets, std::optional<std::int64_t> freedShownBytes,
                                            std::optional<std::int64_t> freedRawBytes) {
        return {Kind::removed, sets, 0, freedShownBytes, freedRawBytes, {}};
    }
    static AppleIntelligenceOutcome someLeft(std::int64_t removed, std::int64_t left, std::string reason) {
        return {Kind::someLeft, removed, left, std::nullopt, std::nullopt, std::move(reason)};
    }
    static AppleIntelligenceOutcome notReady(std::string message) { return withText(Kind::notReady, message); }
    static AppleIntelligenceOutcome downloadRequestFailed(std::string message) {
        return withText(Kind::downloadRequestFailed, message);
    }
    static AppleIntelligenceOutcome profileNotInstalled() { return of(Kind::profileNotInstalled); }
    static AppleIntelligenceOutcome downloadRequested() { return of(Kind::downloadRequested); }
    static AppleIntelligenceOutcome downloadNotStarted() { return of(Kind::downloadNotStarted); }
    static AppleIntelligenceOutcome profileStillInstalled() { return of(Kind::profileStillInstalled); }

    bool operator==(const AppleIntelligenceOutcome&) const = default;

private:
    static AppleIntelligenceOutcome of(Kind kind) { return {kind, 0, 0, std::nullopt, std::nullopt, {}}; }
    static AppleIntelligenceOutcome withText(Kind kind, std::string& text) {
        return {kind, 0, 0, std::nullopt, std::nullopt, std::move(text)};
    }
};

}  // namespace vantorel

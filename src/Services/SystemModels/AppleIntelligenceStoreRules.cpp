/*
 * Holds the decisions about removing model sets and downloading them again, as functions of the
 * values passed in, plus their storage in UserDefaults. A download request is saved with a
 * snapshot of every set, and a later reading is compared with that snapshot to see whether
 * anything arrived. The comparison and the elapsed times yield an outcome to show and a flag that
 * is true once there is nothing left to wait for. The current time is always a parameter, so the
 * same input gives the same verdict.
 */
#include "Services/SystemModels/AppleIntelligenceStoreRules.h"

#include <algorithm>
#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

#include "Platform/ReferenceDate.h"
#include "Platform/UserDefaults.h"

namespace vantorel::AppleIntelligenceStoreRules {
namespace {

using Outcome = AppleIntelligenceOutcome;
using Kind = AppleIntelligenceOutcome::Kind;

constexpr double staleAge = 604800;       // seven days
constexpr double futureTolerance = -300;  // the clock set back by five minutes
constexpr double notStartedAfter = 900;   // nothing arrived in fifteen minutes
constexpr double settledAfter = 300;      // nothing changed for five minutes

// Signed: the result is negative when `to` lies before `from`, which isStale relies on to notice a
// clock that was set back.
double secondsBetween(Date from, Date to) {
    return std::chrono::duration<double>(to - from).count();
}

bool hasKind(const std::optional<Outcome>& outcome, Kind kind) {
    return outcome && outcome->kind == kind;
}

}  // namespace

// Keeps the state before the download, the baseline that hasArrivals measures growth against.
DownloadRequest DownloadRequest::make(Date requestedAt, const std::vector<AppleIntelligenceSetReading>& readings) {
    DownloadRequest request{requestedAt, {}};
    for (const auto& reading : readings) request.sets.push_back(SetAtRequest::of(reading));
    return request;
}

std::string encode(const DownloadRequest& request) {
    nlohmann::json sets = nlohmann::json::array();
    for (const auto& set : request.sets) {
        nlohmann::json entry{{"name", set.name}, {"recordsOnDisk", set.recordsOnDisk}, {"isPresent", set.isPresent}};
        // An unknown size is left out rather than written as 0, so decoding gives back an empty
        // optional.
        if (set.latestBytes) entry["latestBytes"] = *set.latestBytes;
        sets.push_back(std::move(entry));
    }
    return nlohmann::json{{"requestedAt", secondsSinceReferenceDate(request.requestedAt)}, {"sets", sets}}.dump();
}

// All or nothing: one malformed entry rejects the whole request, since a partial snapshot would
// make the lost sets look newly arrived. Types are tested before each get, which would throw on a
// mismatch.
std::optional<DownloadRequest> decodeDownloadRequest(const std::string& text) {
    // With exceptions turned off, broken text gives a discarded value instead of a throw.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto at = json.find("requestedAt");
    const auto sets = json.find("sets");
    if (at == json.end() || !at->is_number() || sets == json.end() || !sets->is_array()) return std::nullopt;
    const auto requestedAt = dateFromReferenceSeconds(at->get<double>());
    if (!requestedAt) return std::nullopt;
    DownloadRequest request{*requestedAt, {}};
    for (const auto& entry : *sets) {
        if (!entry.is_object()) return std::nullopt;
        const auto name = entry.find("name");
        const auto records = entry.find("recordsOnDisk");
        const auto present = entry.find("isPresent");
        const auto bytes = entry.find("latestBytes");
        if (name == entry.end() || !name->is_string() || records == entry.end() || !records->is_number_integer() ||
            present == entry.end() || !present->is_boolean())
            return std::nullopt;
        DownloadRequest::SetAtRequest set{name->get<std::string>(), records->get<std::int64_t>(), std::nullopt,
                                          present->get<bool>()};
        // The key may be absent, but when it is there it must be an integer; even null rejects the
        // request.
        if (bytes != entry.end()) {
            if (!bytes->is_number_integer()) return std::nullopt;
            set.latestBytes = bytes->get<std::int64_t>();
        }
        request.sets.push_back(std::move(set));
    }
    return request;
}

// The first value needs a present set, the second an installed profile or a reading that shows
// nothing present. Without a reading only the profile counts, because not knowing is not the same
// as finding nothing.
Offers offers(const std::optional<AppleIntelligenceReading>& reading, bool isProfileInstalled) {
    const bool anything = reading && reading->isAnythingPresent();
    return {anything, isProfileInstalled || (reading && !anything)};
}

// A last outcome alone is enough, so a result can still be shown after the sets and the profile
// are gone.
bool isRelevant(const std::optional<AppleIntelligenceReading>& reading, bool isProfileInstalled,
                const std::optional<AppleIntelligenceOutcome>& lastOutcome) {
    return (reading && reading->isAnythingPresent()) || isProfileInstalled || lastOutcome.has_value();
}

// The major version must match exactly: 28 is refused just like 26.
bool isSupported(const SystemInfo& system) {
    return system.machine == "arm64" && system.macOSMajorVersion == 27;
}

// Any growth in one set is enough: more records, more bytes or a set that became present.
// Shrinking is ignored. An unknown size counts as 0, so going from unknown to 50 is an arrival and
// from 100 to unknown is not.
bool hasArrivals(const std::vector<DownloadRequest::SetAtRequest>& since,
                 const std::vector<AppleIntelligenceSetReading>& now) {
    for (const auto& reading : now) {
        const auto earlier =
            std::find_if(since.begin(), since.end(), [&](const auto& set) { return set.name == reading.set.name; });
        // A set the snapshot does not know has no baseline, so only its presence can count.
        if (earlier == since.end()) {
            if (reading.isPresent()) return true;
            continue;
        }
        if (reading.recordsOnDisk > earlier->recordsOnDisk) return true;
        if (reading.latestBytes.value_or(0) > earlier->latestBytes.value_or(0)) return true;
        if (reading.isPresent() && !earlier->isPresent) return true;
    }
    return false;
}

// Exactly seven days is already stale. A request up to 300 seconds in the future is still
// accepted; at 301 the clock is taken to have changed.
bool isStale(Date requestedAt, Date now) {
    const double elapsed = secondsBetween(requestedAt, now);
    return elapsed >= staleAge || elapsed < futureTolerance;
}

// Rebuilds an outcome from the request time alone, for when none is at hand: 899 seconds after the
// request it is still downloadRequested, from 900 on downloadNotStarted.
std::optional<AppleIntelligenceOutcome> pendingOutcome(Date requestedAt, Date now) {
    if (isStale(requestedAt, now)) return std::nullopt;
    return secondsBetween(requestedAt, now) < notStartedAfter ? Outcome::downloadRequested()
                                                              : Outcome::downloadNotStarted();
}

// The meaning of quietFor depends on the first argument: time since the last change once something
// arrived, time since the request before that. After an arrival, 299 quiet seconds keep the watch
// going and 300 end it without an outcome. With no arrival, even downloadNotStarted keeps it
// going, since a late start is still possible.
ArrivalVerdict downloadWatch(bool anythingArrived, double quietFor) {
    if (anythingArrived)
        return quietFor >= settledAfter ? ArrivalVerdict{std::nullopt, true}
                                        : ArrivalVerdict{Outcome::downloadRequested(), false};
    return quietFor >= notStartedAfter ? ArrivalVerdict{Outcome::downloadNotStarted(), false}
                                       : ArrivalVerdict{Outcome::downloadRequested(), false};
}

ArrivalVerdict arrivalOutcome(const std::optional<AppleIntelligenceOutcome>& current, const DownloadRequest& request,
                              const std::vector<AppleIntelligenceSetReading>& now, Date lastArrivalChange, Date at) {
    const auto base = current ? current : pendingOutcome(request.requestedAt, at);
    // No outcome and a stale request: the watch ends without looking at arrivals.
    if (!base) return {std::nullopt, true};
    const bool arrived = hasArrivals(request.sets, now);
    const bool stale = isStale(request.requestedAt, at);
    if (base->kind == Kind::downloadRequested) {
        // Age ends the watch only while nothing has arrived; a download under way may run past
        // seven days until it settles.
        if (!arrived && stale) return {std::nullopt, true};
        return downloadWatch(arrived,
                             arrived ? secondsBetween(lastArrivalChange, at) : secondsBetween(request.requestedAt, at));
    }
    if (base->kind == Kind::downloadNotStarted) {
        // A late arrival goes back to downloadRequested without a settling test; that follows on
        // the next call, through the branch above.
        if (arrived) return {Outcome::downloadRequested(), false};
        if (stale) return {std::nullopt, true};
        return {Outcome::downloadNotStarted(), false};
    }
    // Any other outcome does not come from waiting for a download, so it is returned unchanged and
    // the watch ends.
    return {base, true};
}

// A requested download is polled every 20 seconds, but not while the profile is installed. One
// that has not started is polled every 60 seconds with or without the profile. Otherwise there is
// no polling.
std::optional<double> arrivalPollInterval(const std::optional<AppleIntelligenceOutcome>& lastOutcome,
                                          bool isProfileInstalled) {
    if (hasKind(lastOutcome, Kind::downloadRequested) && !isProfileInstalled) return 20.0;
    if (hasKind(lastOutcome, Kind::downloadNotStarted)) return 60.0;
    return std::nullopt;
}

// Drops the names that are present again; the rest keep their order.
std::vector<std::string> forgetting(const std::vector<std::string>& present, const std::vector<std::string>& from) {
    std::vector<std::string> kept;
    for (const auto& name : from)
        if (std::find(present.begin(), present.end(), name) == present.end()) kept.push_back(name);
    return kept;
}

// Walking the catalog instead of the merged names gives catalog order, no duplicates from the
// inputs and no names the catalog lacks.
std::vector<std::string> remembering(const std::vector<std::string>& removed, const std::vector<std::string>& in) {
    std::set<std::string> all(in.begin(), in.end());
    all.insert(removed.begin(), removed.end());
    std::vector<std::string> result;
    for (const auto& set : AppleIntelligenceCatalog::sets())
        if (all.contains(set.name)) result.push_back(set.name);
    return result;
}

// Keeps the planned order and compares whole sets, so a planned set that differs in any compared
// field from the present one is left out.
std::vector<AppleIntelligenceModelSet> targets(const std::vector<AppleIntelligenceModelSet>& planned,
                                               const std::vector<AppleIntelligenceModelSet>& present) {
    std::vector<AppleIntelligenceModelSet> result;
    for (const auto& set : planned)
        if (std::find(present.begin(), present.end(), set) != present.end()) result.push_back(set);
    return result;
}

// With nothing remembered as removed and nothing blocked, every absent set is requested. Otherwise
// only absent sets matching by name or by asset type are: if only "a" was removed, an absent "b"
// stays out.
std::vector<AppleIntelligenceModelSet> setsToRequest(const std::vector<std::string>& removed,
                                                     const std::vector<std::string>& blockedTypes,
                                                     const std::vector<AppleIntelligenceSetReading>& sets) {
    auto listed = [](const std::vector<std::string>& list, const std::string& value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    const bool everything = removed.empty() && blockedTypes.empty();
    std::vector<AppleIntelligenceModelSet> result;
    for (const auto& reading : sets) {
        if (reading.isPresent()) continue;
        if (everything || listed(removed, reading.set.name) || listed(blockedTypes, reading.set.assetType))
            result.push_back(reading.set);
    }
    return result;
}

std::optional<DownloadRequest> loadDownloadRequest(const UserDefaults& defaults) {
    const auto text = defaults.stringValue(downloadRequestKey);
    if (!text) return std::nullopt;
    // Stored text that cannot be decoded counts as no request.
    return decodeDownloadRequest(*text);
}

void saveDownloadRequest(const std::optional<DownloadRequest>& request, UserDefaults& defaults) {
    if (request)
        defaults.set(downloadRequestKey, encode(*request));
    else
        defaults.remove(downloadRequestKey);
}

std::vector<std::string> loadRemovedSetNames(const UserDefaults& defaults) {
    const auto value = defaults.object(removedSetsKey);
    if (!value || !value->is_array()) return {};
    std::vector<std::string> names;
    for (const auto& item : *value) {
        // One entry that is not a string voids the whole list.
        if (!item.is_string()) return {};
        names.push_back(item.get<std::string>());
    }
    return names;
}

void saveRemovedSetNames(const std::vector<std::string>& names, UserDefaults& defaults) {
    // An empty list is stored as a missing key, which loadRemovedSetNames reads back as an empty
    // list.
    if (names.empty())
        defaults.remove(removedSetsKey);
    else
        defaults.set(removedSetsKey, names);
}

}  // namespace vantorel::AppleIntelligenceStoreRules

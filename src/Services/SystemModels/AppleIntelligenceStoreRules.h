#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Models/AppleIntelligence.h"
#include "Platform/SystemInfo.h"

namespace vantorel {

class UserDefaults;

// The decisions of the model store that need no state: what to offer,
// whether the feature applies, how an awaited download is judged from each
// reading, which sets a flow acts on, and the two persisted values.
namespace AppleIntelligenceStoreRules {

inline constexpr const char* removedSetsKey = "appleIntelligence.removedSets";
inline constexpr const char* downloadRequestKey = "appleIntelligence.downloadRequest";

// What the system was asked to download, and what was on disk then.
struct DownloadRequest {
    struct SetAtRequest {
        std::string name;
        std::int64_t recordsOnDisk = 0;
        std::optional<std::int64_t> latestBytes;
        bool isPresent = false;

        static SetAtRequest of(const AppleIntelligenceSetReading& reading) {
            return {reading.set.name, reading.recordsOnDisk, reading.latestBytes, reading.isPresent()};
        }
        bool operator==(const SetAtRequest&) const = default;
    };

    Date requestedAt{};
    std::vector<SetAtRequest> sets;

    static DownloadRequest make(Date requestedAt, const std::vector<AppleIntelligenceSetReading>& readings);
    bool operator==(const DownloadRequest&) const = default;
};

// The JSON text of a request ("requestedAt": seconds since 2001, "sets");
// every key but "latestBytes" is required when reading.
std::string encode(const DownloadRequest& request);
std::optional<DownloadRequest> decodeDownloadRequest(const std::string& text);

struct Offers {
    bool remove = false;
    bool downloadAgain = false;
    bool operator==(const Offers&) const = default;
};
Offers offers(const std::optional<AppleIntelligenceReading>& reading, bool isProfileInstalled);
bool isRelevant(const std::optional<AppleIntelligenceReading>& reading, bool isProfileInstalled,
                const std::optional<AppleIntelligenceOutcome>& lastOutcome);
// Only on Apple silicon with macOS major version 27.
bool isSupported(const SystemInfo& system);

// Whether anything arrived since the request: a set that is new and
// present, or has more records, more bytes, or became present.
bool hasArrivals(const std::vector<DownloadRequest::SetAtRequest>& since,
                 const std::vector<AppleIntelligenceSetReading>& now);
// Seven days old, or more than five minutes in the future.
bool isStale(Date requestedAt, Date now);
// The outcome a request of that age stands for; none when stale.
std::optional<AppleIntelligenceOutcome> pendingOutcome(Date requestedAt, Date now);

struct ArrivalVerdict {
    std::optional<AppleIntelligenceOutcome> outcome;
    bool requestDone = false;
    bool operator==(const ArrivalVerdict&) const = default;
};
// The download watch proper: given whether anything arrived and, when it
// did, how long nothing changed, otherwise how long ago the request was.
ArrivalVerdict downloadWatch(bool anythingArrived, double quietFor);
// The outcome after a reading while a request is pending.
ArrivalVerdict arrivalOutcome(const std::optional<AppleIntelligenceOutcome>& current, const DownloadRequest& request,
                              const std::vector<AppleIntelligenceSetReading>& now, Date lastArrivalChange, Date at);

// How often to read again while a download is awaited: 20 s while it runs
// (no block installed), 60 s while it has not started; none otherwise.
std::optional<double> arrivalPollInterval(const std::optional<AppleIntelligenceOutcome>& lastOutcome,
                                          bool isProfileInstalled);

// The remembered names that are not present, in their order.
std::vector<std::string> forgetting(const std::vector<std::string>& present, const std::vector<std::string>& from);
// The union as catalog names, in catalog order; other names go.
std::vector<std::string> remembering(const std::vector<std::string>& removed, const std::vector<std::string>& in);
// The planned sets, in their order, that are among the present ones.
std::vector<AppleIntelligenceModelSet> targets(const std::vector<AppleIntelligenceModelSet>& planned,
                                               const std::vector<AppleIntelligenceModelSet>& present);
// The absent sets to ask for again: all of them when nothing was removed or
// blocked, else those removed by name or blocked by type.
std::vector<AppleIntelligenceModelSet> setsToRequest(const std::vector<std::string>& removed,
                                                     const std::vector<std::string>& blockedTypes,
                                                     const std::vector<AppleIntelligenceSetReading>& sets);

std::optional<DownloadRequest> loadDownloadRequest(const UserDefaults& defaults);
void saveDownloadRequest(const std::optional<DownloadRequest>& request, UserDefaults& defaults);
std::vector<std::string> loadRemovedSetNames(const UserDefaults& defaults);
void saveRemovedSetNames(const std::vector<std::string>& names, UserDefaults& defaults);

}  // namespace AppleIntelligenceStoreRules
}  // namespace vantorel

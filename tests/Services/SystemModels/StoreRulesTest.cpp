/*
 * Checks the decisions behind offering, requesting and watching model downloads, with readings and
 * times passed in as plain values so that no test has to wait. A request stores a date and a
 * baseline of readings; later readings are compared with that baseline, and the age of the request
 * decides what to show while nothing has grown. The arrival verdict joins both and also tells
 * whether the watch is over, and the poll interval follows from the outcome. The last test covers
 * the values kept in user defaults, where broken ones must read as nothing stored.
 */
#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "Platform/ReferenceDate.h"
#include "Platform/UserDefaults.h"
#include "Services/SystemModels/AppleIntelligenceStoreRules.h"

using namespace vantorel;
namespace Rules = AppleIntelligenceStoreRules;
using Outcome = AppleIntelligenceOutcome;
using Folder = AppleIntelligenceFolderState;
using fixtures::setReading;
using std::chrono::seconds;

namespace {

// The times below are offsets in seconds from this fixed date, so the limits can be hit to the
// second.
const Date requestedAt{seconds{1'800'000'000}};

// The readings given here become the baseline that later readings are measured against.
Rules::DownloadRequest requestOf(std::vector<AppleIntelligenceSetReading> sets) {
    return Rules::DownloadRequest::make(requestedAt, sets);
}

}  // namespace

TEST(StoreRules, OffersAndRelevance) {
    const AppleIntelligenceReading some{{setReading(0, 1, 5)}, {}};
    const AppleIntelligenceReading none{{setReading(0, 0, 0)}, {}};
    // The first flag needs a reading with something present. The second is true when the bool
    // argument is true, or when a reading exists and shows nothing present; a missing reading
    // alone sets neither.
    EXPECT_EQ(Rules::offers(some, true), (Rules::Offers{true, true}));
    EXPECT_EQ(Rules::offers(some, false), (Rules::Offers{true, false}));
    EXPECT_EQ(Rules::offers(none, false), (Rules::Offers{false, true}));
    EXPECT_EQ(Rules::offers(std::nullopt, false), (Rules::Offers{false, false}));
    EXPECT_EQ(Rules::offers(std::nullopt, true), (Rules::Offers{false, true}));
    // Any one of the three arguments is enough: something present, the flag, or an outcome still
    // to be shown. The last line has none of them.
    EXPECT_TRUE(Rules::isRelevant(some, false, std::nullopt));
    EXPECT_TRUE(Rules::isRelevant(none, true, std::nullopt));
    EXPECT_TRUE(Rules::isRelevant(std::nullopt, false, Outcome::profileNotInstalled()));
    EXPECT_FALSE(Rules::isRelevant(none, false, std::nullopt));

    // Both parts must match exactly: version 27 on arm64 passes, while 26 and 28 fail alike, so
    // the check is no minimum version.
    const struct {
        SystemInfo system;
        bool supported;
    } machines[] = {
        {{"arm64", 27, {}}, true},
        {{"arm64", 26, {}}, false},
        {{"arm64", 28, {}}, false},
        {{"x86_64", 27, {}}, false},
        {{"aarch64", std::nullopt, {}}, false},
    };
    for (const auto& m : machines) EXPECT_EQ(Rules::isSupported(m.system), m.supported) << m.system.machine;
    EXPECT_FALSE(Rules::isSupported(SystemInfo::read(std::nullopt)));
    EXPECT_TRUE(Rules::isSupported(SystemInfo::read("27")));
    // The whole text has to be a number; "27x" must not be cut down to a supported 27.
    EXPECT_FALSE(Rules::isSupported(SystemInfo::read("27x")));
}

TEST(StoreRules, ArrivalsAreGrowthSinceTheRequest) {
    // Set 0 starts with no records and an unknown size, set 1 with 2 records and 100 bytes. The
    // cases change one thing at a time against this.
    const auto request = requestOf({setReading(0, 0, std::nullopt), setReading(1, 2, 100)});
    const struct {
        const char* name;
        std::vector<AppleIntelligenceSetReading> now;
        bool arrived;
    } cases[] = {
        {"unchanged", {setReading(0, 0, std::nullopt), setReading(1, 2, 100)}, false},
        {"a record more", {setReading(0, 1, std::nullopt), setReading(1, 2, 100)}, true},
        {"unknown size to 0", {setReading(0, 0, 0), setReading(1, 2, 100)}, false},
        {"unknown size to 5", {setReading(0, 0, 5), setReading(1, 2, 100)}, true},
        {"became present by its folder", {setReading(0, 0, std::nullopt, Folder::holdsFiles)}, true},
        {"fewer and smaller", {setReading(1, 1, 50)}, false},
        {"a set new to the request, present", {setReading(2, 1, 1)}, true},
        {"a set new to the request, absent", {setReading(2, 0, 0)}, false},
    };
    // An unknown size counts as 0, so unknown to 0 is no growth but unknown to 5 is. Shrinking
    // never counts, nor does a baseline set missing from the new readings. A set the request did
    // not know counts if it is present.
    for (const auto& c : cases) EXPECT_EQ(Rules::hasArrivals(request.sets, c.now), c.arrived) << c.name;
}

TEST(StoreRules, PendingRequestsAgeIntoOutcomes) {
    // The limits belong to the later state: 899 s is still requested, 900 s is not started, and
    // 604800 s (7 × 86400, seven days) is stale with no outcome. A request dated in the future, as
    // after a clock change, is tolerated at 299 s and stale at 301 s.
    const struct {
        double elapsed;
        bool stale;
        std::optional<Outcome> pending;
    } cases[] = {
        {0, false, Outcome::downloadRequested()},
        {899, false, Outcome::downloadRequested()},
        {900, false, Outcome::downloadNotStarted()},
        {604799, false, Outcome::downloadNotStarted()},
        {604800, true, std::nullopt},
        {-299, false, Outcome::downloadRequested()},
        {-301, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // The elapsed time is a double, so it needs an explicit cast to the date's own tick before
        // it can be added.
        const auto now =
            requestedAt + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(c.elapsed));
        EXPECT_EQ(Rules::isStale(requestedAt, now), c.stale) << c.elapsed;
        EXPECT_EQ(Rules::pendingOutcome(requestedAt, now), c.pending) << c.elapsed;
    }
}

TEST(StoreRules, TheArrivalOutcomeFollowsTheTable) {
    // One set that was absent at the request; the two readings below are the same set unchanged
    // and the set grown to 1 record and 10 bytes.
    const auto request = requestOf({setReading(0, 0, 0)});
    const std::vector<AppleIntelligenceSetReading> nothing{setReading(0, 0, 0)};
    const std::vector<AppleIntelligenceSetReading> arrived{setReading(0, 1, 10)};
    const auto requested = Outcome::downloadRequested();
    const auto notStarted = Outcome::downloadNotStarted();
    // The verdict pairs the outcome to show with a flag that ends the watch. Arrivals count as
    // settled once nothing has changed for 300 s: changed at 1000 and asked at 1200 goes on, asked
    // at 1300 ends. Growth also turns "not started" back into "requested", even 2000 s after the
    // request. Without a current outcome, the age of the request supplies it: 100 s gives
    // requested, 900 s gives not started.
    const struct {
        const char* name;
        std::optional<Outcome> current;
        std::vector<AppleIntelligenceSetReading> now;
        int changedSecondsAfterRequest;
        int atSecondsAfterRequest;
        Rules::ArrivalVerdict expected;
    } cases[] = {
        {"nothing yet, 600 s", requested, nothing, 0, 600, {requested, false}},
        {"nothing in 900 s", requested, nothing, 0, 900, {notStarted, false}},
        {"nothing in 7 days", requested, nothing, 0, 604800, {std::nullopt, true}},
        {"arriving", requested, arrived, 1000, 1200, {requested, false}},
        {"settled for 300 s", requested, arrived, 1000, 1300, {std::nullopt, true}},
        {"settled even when stale", requested, arrived, 0, 700000, {std::nullopt, true}},
        {"not started, then arrivals", notStarted, arrived, 2000, 2000, {requested, false}},
        {"still not started", notStarted, nothing, 0, 5000, {notStarted, false}},
        {"not started for 7 days", notStarted, nothing, 0, 604800, {std::nullopt, true}},
        {"another outcome ends the watch",
         Outcome::profileStillInstalled(),
         arrived,
         0,
         10,
         {Outcome::profileStillInstalled(), true}},
        {"after a relaunch, young", std::nullopt, nothing, 0, 100, {requested, false}},
        {"after a relaunch, 900 s old", std::nullopt, nothing, 0, 900, {notStarted, false}},
        {"after a relaunch, stale", std::nullopt, arrived, 0, 604800, {std::nullopt, true}},
        {"301 s in the future", requested, nothing, 0, -301, {std::nullopt, true}},
        {"299 s in the future", requested, nothing, 0, -299, {requested, false}},
    };
    for (const auto& c : cases) {
        const auto verdict =
            Rules::arrivalOutcome(c.current, request, c.now, requestedAt + seconds{c.changedSecondsAfterRequest},
                                  requestedAt + seconds{c.atSecondsAfterRequest});
        EXPECT_EQ(verdict, c.expected) << c.name;
    }
}

TEST(StoreRules, PollingFollowsTheDownloadState) {
    // A requested download is polled every 20 s unless the flag is set; one that has not started
    // is polled every 60 s even with the flag set. Other outcomes, and none at all, give no
    // interval, which means no polling.
    EXPECT_EQ(Rules::arrivalPollInterval(Outcome::downloadRequested(), false), 20.0);
    EXPECT_EQ(Rules::arrivalPollInterval(Outcome::downloadRequested(), true), std::nullopt);
    EXPECT_EQ(Rules::arrivalPollInterval(Outcome::downloadNotStarted(), true), 60.0);
    EXPECT_EQ(Rules::arrivalPollInterval(Outcome::profileStillInstalled(), false), std::nullopt);
    EXPECT_EQ(Rules::arrivalPollInterval(std::nullopt, false), std::nullopt);
}

TEST(StoreRules, SetsToActOn) {
    const auto& sets = AppleIntelligenceCatalog::sets();
    // Forgetting takes the first list out of the second and keeps the order of what is left.
    EXPECT_EQ(Rules::forgetting({sets[1].name}, {sets[3].name, sets[1].name, sets[0].name}),
              (std::vector<std::string>{sets[3].name, sets[0].name}));
    // Remembering merges both lists into catalogue order: set 0 is in both but appears once, and a
    // name the catalogue does not hold is dropped.
    EXPECT_EQ(Rules::remembering({sets[3].name, "not.a.set", sets[0].name}, {sets[1].name, sets[0].name}),
              (std::vector<std::string>{sets[0].name, sets[1].name, sets[3].name}));
    // Targets keep the order of the first list, here 2 before 0; set 4 falls out because the
    // second list lacks it.
    EXPECT_EQ(Rules::targets({sets[2], sets[0], sets[4]}, {sets[0], sets[1], sets[2]}),
              (std::vector<AppleIntelligenceModelSet>{sets[2], sets[0]}));

    const std::vector<AppleIntelligenceSetReading> readings{setReading(0, 0, 0), setReading(1, 3, 9),
                                                            setReading(2, 0, 0), setReading(3, 0, 0)};
    // With no names and no asset types, the absent sets are requested; set 1 has 3 records and is
    // left out.
    EXPECT_EQ(Rules::setsToRequest({}, {}, readings),
              (std::vector<AppleIntelligenceModelSet>{sets[0], sets[2], sets[3]}));
    // Names narrow the choice but do not override presence, so the named set 1 is still skipped.
    EXPECT_EQ(Rules::setsToRequest({sets[3].name, sets[1].name}, {}, readings),
              (std::vector<AppleIntelligenceModelSet>{sets[3]}));
    // An asset type adds its set to the named ones, and the result comes back in catalogue order,
    // not in the order of the arguments.
    EXPECT_EQ(Rules::setsToRequest({sets[3].name}, {sets[2].assetType}, readings),
              (std::vector<AppleIntelligenceModelSet>{sets[2], sets[3]}));
}

TEST(StoreRules, PersistedValuesRoundTripAndBadOnesAreIgnored) {
    InMemoryUserDefaults defaults;
    EXPECT_EQ(Rules::loadDownloadRequest(defaults), std::nullopt);
    // The 250 ms show that fractions of a second survive the round trip, and set 1 carries an
    // unknown size through it.
    const auto request = Rules::DownloadRequest::make(requestedAt + std::chrono::milliseconds{250},
                                                      {setReading(0, 2, 7), setReading(1, 0, std::nullopt)});
    Rules::saveDownloadRequest(request, defaults);
    EXPECT_EQ(Rules::loadDownloadRequest(defaults), request);
    const auto json = nlohmann::json::parse(*defaults.stringValue(Rules::downloadRequestKey));
    EXPECT_DOUBLE_EQ(json["requestedAt"].get<double>(), secondsSinceReferenceDate(request.requestedAt));
    // An unknown size is left out of the JSON instead of being written as null or 0, so it reads
    // back as unknown.
    EXPECT_FALSE(json["sets"][1].contains("latestBytes"));
    // Saving no request removes the key, so nothing is left to decode at the next load.
    Rules::saveDownloadRequest(std::nullopt, defaults);
    EXPECT_FALSE(defaults.object(Rules::downloadRequestKey));

    // Unknown keys are ignored and a missing size is allowed, but the rejected texts below show
    // that the date and a set's presence flag are required: one incomplete set discards the whole
    // request.
    const auto decoded = Rules::decodeDownloadRequest(
        R"({"requestedAt": 10.5, "extra": 1, "sets": [{"name": "a", "recordsOnDisk": 1, "isPresent": true}]})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sets[0].latestBytes, std::nullopt);
    EXPECT_FALSE(Rules::decodeDownloadRequest(R"({"requestedAt": 1, "sets": [{"name": "a", "recordsOnDisk": 1}]})"));
    EXPECT_FALSE(Rules::decodeDownloadRequest(R"({"sets": []})"));
    EXPECT_FALSE(Rules::decodeDownloadRequest("garbage"));

    EXPECT_TRUE(Rules::loadRemovedSetNames(defaults).empty());
    Rules::saveRemovedSetNames({"b", "a"}, defaults);
    // The stored order is kept; names are not sorted on the way in or out.
    EXPECT_EQ(Rules::loadRemovedSetNames(defaults), (std::vector<std::string>{"b", "a"}));
    Rules::saveRemovedSetNames({}, defaults);
    EXPECT_FALSE(defaults.object(Rules::removedSetsKey));
    // A single entry of the wrong type makes the whole list unusable: the valid "a" is not
    // rescued.
    defaults.set(Rules::removedSetsKey, nlohmann::json::array({"a", 3}));
    EXPECT_TRUE(Rules::loadRemovedSetNames(defaults).empty());
}

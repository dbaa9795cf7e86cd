// The gate in front of the agent's signals, on a clock the test moves.
#include <gtest/gtest.h>

#include <map>

#include "Services/RemovedApps/State/BusSenderGate.h"

using namespace vantorel;
using namespace std::chrono_literals;

namespace {

// The gate's callbacks capture this fixture and not its values, so a test can change `now` or
// `answers` after building the gate and the next admit sees the change. A gate must therefore not
// outlive the fixture.
class SenderGateTest : public ::testing::Test {
protected:
    BusSenderGate gate(BusSenderGate::Limits limits) {
        return BusSenderGate(
            [this](const std::string& name) -> std::optional<BusSenderIdentity> {
                // Counted before the answer is known, so a lookup that finds nothing shows up in
                // the count too.
                ++lookups[name];
                if (!answers.contains(name)) return std::nullopt;
                return answers.at(name);
            },
            [this] { return now; }, limits);
    }

    // How many of `count` signals from `name` the gate lets through.
    static int admitted(BusSenderGate& gate, const std::string& name, int count) {
        int passed = 0;
        for (int index = 0; index < count; ++index) passed += gate.admit(name).has_value();
        return passed;
    }

    BusSenderGate::Duration now = 1000s;
    std::map<std::string, BusSenderIdentity> answers{{":1.7", {1000, 77}}, {":1.8", {1000, 88}}, {":1.9", {0, 99}}};
    std::map<std::string, int> lookups;
};

TEST_F(SenderGateTest, AFloodFromOneSenderIsLookedUpOnceAndHeardAtItsRate) {
    auto senders = gate({.signalsPerSecond = 10, .signalBurst = 20});
    EXPECT_EQ(senders.admit(":1.7"), (BusSenderIdentity{1000, 77}));
    // The admit above already took one of the 20 burst signals, and the clock stands still, so
    // nothing refills: 19 remain.
    EXPECT_EQ(admitted(senders, ":1.7", 20'000), 19) << "the rest of the burst";
    EXPECT_EQ(lookups[":1.7"], 1);

    // Another sender has its own share.
    EXPECT_EQ(admitted(senders, ":1.8", 50), 20);
    // Half a second at 10 signals per second earns 5 more.
    now += 500ms;
    EXPECT_EQ(admitted(senders, ":1.7", 50), 5);
    // An hour would earn 36,000 signals at this rate; the allowance is capped at the burst of 20.
    now += 1h;
    EXPECT_EQ(admitted(senders, ":1.7", 50), 20) << "never more than a burst saved up";
    EXPECT_EQ(lookups, (std::map<std::string, int>{{":1.7", 1}, {":1.8", 1}}));
}

TEST_F(SenderGateTest, ANameTheBusReportsGoneIsLookedUpAgainAndAFailedLookupIsNotKept) {
    auto senders = gate({});
    ASSERT_TRUE(senders.admit(":1.7"));
    senders.forget(":1.7");
    EXPECT_EQ(senders.knownSenders(), 0u);
    // The same name now answers with another identity. A gate that had kept the old entry would
    // still return 77.
    answers[":1.7"] = {1000, 4242};
    EXPECT_EQ(senders.admit(":1.7"), (BusSenderIdentity{1000, 4242}));
    EXPECT_EQ(lookups[":1.7"], 2);

    EXPECT_FALSE(senders.admit(":1.404"));
    EXPECT_FALSE(senders.admit(":1.404"));
    EXPECT_EQ(lookups[":1.404"], 2);
    EXPECT_EQ(senders.knownSenders(), 1u);
}

TEST_F(SenderGateTest, NewSendersAreLookedUpAtABoundedRateAndTheLeastRecentlyHeardMakesRoom) {
    auto senders = gate({.lookupsPerSecond = 2, .lookupBurst = 3, .maximumSenders = 3});
    for (int index = 0; index < 100; ++index) {
        const auto name = ":2." + std::to_string(index);
        answers[name] = {1000, static_cast<std::uint32_t>(index)};
        senders.admit(name);
    }
    // The clock does not move in the loop, so `:2.0`, `:2.1` and `:2.2` use up the burst of three
    // and the other 97 names are refused without a lookup.
    EXPECT_EQ(lookups.size(), 3u) << "a crowd of new connections costs three lookups";
    EXPECT_EQ(senders.knownSenders(), 3u);

    // One second earns two lookups. Hearing `:2.0` first leaves `:2.1` and then `:2.2` as the
    // oldest, so `:2.50` and `:2.51` take their places.
    now += 1s;
    ASSERT_TRUE(senders.admit(":2.0"));  // known: no lookup, and now the most recent
    ASSERT_TRUE(senders.admit(":2.50"));
    ASSERT_TRUE(senders.admit(":2.51"));
    EXPECT_FALSE(senders.admit(":2.52")) << "the lookups of this second are spent";
    EXPECT_EQ(senders.knownSenders(), 3u);
    EXPECT_TRUE(senders.admit(":2.0"));
    EXPECT_EQ(lookups[":2.0"], 1) << "kept: it was heard most recently";
    EXPECT_TRUE(senders.admit(":2.51"));
    EXPECT_EQ(lookups[":2.51"], 1);
    EXPECT_FALSE(senders.admit(":2.1")) << "it made room, and no lookup is left to bring it back";
    EXPECT_EQ(lookups[":2.1"], 1);
}

}  // namespace

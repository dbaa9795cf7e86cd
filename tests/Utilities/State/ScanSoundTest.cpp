/*
 * Checks that starting a cue replaces the one before it, and that a cue which cannot be played
 * leaves the current one alone. A ScanSound is built from a silent flag, a function that makes
 * players and a function that finds sound data, so most tests pass in their own and read back what
 * was called. FakePlayer writes its starts and stops to a shared Events log, which fixes their
 * order across players.
 */
#include <gtest/gtest.h>

#include "Platform/Resources.h"
#include "Utilities/State/ScanSound.h"

using namespace vantorel;
using Cue = ScanSound::Cue;

namespace {

struct Events {
    std::vector<std::string> log;
};

struct FakePlayer : ScanSound::Player {
    // Keeps a reference to the log, so the Events must outlive the player; the tests declare it
    // before the ScanSound for that reason.
    FakePlayer(Events& events, std::string name) : events(events), name(std::move(name)) {}
    void start() override { events.log.push_back("start " + name); }
    void stop() override { events.log.push_back("stop " + name); }
    Events& events;
    std::string name;
};

constexpr Cue allCues[] = {Cue::scanDone, Cue::scanClear, Cue::virusCleared};

}  // namespace

TEST(ScanSound, EveryCueHasAnEmbeddedWaveFile) {
    for (Cue cue : allCues) {
        const auto data = Resources::find(ScanSound::resourcePath(cue));
        ASSERT_TRUE(data) << ScanSound::resourcePath(cue);
        // An assertion, so a short file ends the test before substr is asked for a position beyond
        // the end.
        ASSERT_GT(data->size(), 44u);
        EXPECT_EQ(data->substr(0, 4), "RIFF");
        EXPECT_EQ(data->substr(8, 4), "WAVE");
    }
    EXPECT_EQ(ScanSound::resourcePath(Cue::scanDone), "sounds/after scanning done.wav");
    EXPECT_EQ(ScanSound::resourceName(Cue::scanClear), "after scanning clear");
    EXPECT_EQ(ScanSound::resourceName(Cue::virusCleared), "after virus cleared");
}

TEST(ScanSound, SharedInstanceIsSilentUnderATestHost) {
    for (Cue cue : allCues) ScanSound::shared().play(cue);
    EXPECT_EQ(ScanSound::shared().currentCue(), std::nullopt);
}

TEST(ScanSound, ANewCueStopsThePreviousOne) {
    Events events;
    std::vector<std::string> madeFrom;
    ScanSound sound(
        false,
        [&](Cue cue, std::string_view data) {
            // Copies the data so the test can show that the player is made from exactly what the
            // lookup returned.
            madeFrom.emplace_back(data);
            return std::make_unique<FakePlayer>(events, std::string(ScanSound::resourceName(cue)));
        },
        [](std::string_view name) -> std::optional<std::string_view> {
            if (name == "sounds/after virus cleared.wav") return std::nullopt;
            return name;  // the path stands in for the sound data
        });

    sound.play(Cue::scanDone);
    sound.play(Cue::scanClear);
    EXPECT_EQ(sound.currentCue(), Cue::scanClear);
    // A cue without its resource changes nothing: the current one plays on.
    sound.play(Cue::virusCleared);
    EXPECT_EQ(sound.currentCue(), Cue::scanClear);
    // The old player stops before the new one starts, and the missing resource adds neither a stop
    // nor a start.
    EXPECT_EQ(events.log, (std::vector<std::string>{"start after scanning done", "stop after scanning done",
                                                    "start after scanning clear"}));
    EXPECT_EQ(madeFrom,
              (std::vector<std::string>{"sounds/after scanning done.wav", "sounds/after scanning clear.wav"}));
}

TEST(ScanSound, APlayerThatCannotBeMadeLeavesTheCurrentCue) {
    Events events;
    bool canMake = true;
    ScanSound sound(
        false,
        [&](Cue cue, std::string_view) -> std::unique_ptr<ScanSound::Player> {
            if (!canMake) return nullptr;
            return std::make_unique<FakePlayer>(events, std::string(ScanSound::resourceName(cue)));
        },
        Resources::find);
    sound.play(Cue::virusCleared);
    canMake = false;
    // The lookup succeeds here but the factory returns null, so a new player has to exist before
    // the old one is stopped.
    sound.play(Cue::scanDone);
    EXPECT_EQ(sound.currentCue(), Cue::virusCleared);
    EXPECT_EQ(events.log, std::vector<std::string>{"start after virus cleared"});
}

TEST(ScanSound, SilentSoundMakesNoPlayer) {
    int made = 0;
    ScanSound sound(
        true,
        [&](Cue, std::string_view) {
            ++made;
            return std::unique_ptr<ScanSound::Player>();
        },
        Resources::find);
    for (Cue cue : allCues) sound.play(cue);
    // The factory would return null anyway, so an unset cue alone proves little; the count shows
    // it was not called at all.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(sound.currentCue(), std::nullopt);
}

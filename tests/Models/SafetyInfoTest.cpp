/*
 * Pins down the fixed texts, the ordering and the JSON forms of the safety level, the reinstall
 * and worktree statuses, and the record that explains a safety rating. Raw values are matched
 * exactly, through a lookup that returns nullopt on a miss and through JSON decoding that throws
 * instead. The record's tests centre on its optional command, where no value and an empty string
 * must stay distinct in comparison, hashing and JSON.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "Models/GitWorktreeStatus.h"
#include "Models/ReinstallSafetyStatus.h"
#include "Models/SafetyInfo.h"

using namespace vantorel;

TEST(SafetyLevel, DecodesOnlyTheExactRawValues) {
    struct Case {
        const char* text;
        std::optional<SafetyLevel> level;
    };
    const Case cases[] = {
        {"safe", SafetyLevel::safe}, {"medium", SafetyLevel::medium}, {"unknown", SafetyLevel::unknown},
        {"Safe", std::nullopt},      {"danger", std::nullopt},        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safetyLevelFromRawValue(c.text), c.level) << c.text;
        if (c.level) {
            EXPECT_EQ(nlohmann::json(c.text).get<SafetyLevel>(), *c.level);
            EXPECT_EQ(nlohmann::json(*c.level), nlohmann::json(c.text));
        } else {
            // Text without a level must not fall back to unknown, which is a raw value in its own
            // right; decoding throws instead.
            EXPECT_THROW(nlohmann::json(c.text).get<SafetyLevel>(), nlohmann::json::type_error) << c.text;
        }
    }
    // A JSON value of the wrong type fails with the same exception as an unrecognised text, so
    // callers can catch both in one place.
    EXPECT_THROW(nlohmann::json(1).get<SafetyLevel>(), nlohmann::json::type_error);
}

TEST(SafetyLevel, MostCautiousLevelWinsAndOnlyKnownLevelsSurface) {
    // The most cautious level stands in the middle, so that neither taking the first nor taking
    // the last entry would pass.
    std::vector<SafetyLevel> competing{SafetyLevel::medium, SafetyLevel::unknown, SafetyLevel::safe};
    auto winner = *std::max_element(competing.begin(), competing.end(),
                                    [](auto a, auto b) { return sortOrder(a) < sortOrder(b); });
    EXPECT_EQ(winner, SafetyLevel::unknown);
    EXPECT_LT(sortOrder(SafetyLevel::safe), sortOrder(SafetyLevel::medium));
    EXPECT_LT(sortOrder(SafetyLevel::medium), sortOrder(SafetyLevel::unknown));

    EXPECT_TRUE(canSurfaceInScanResults(SafetyLevel::safe));
    EXPECT_TRUE(canSurfaceInScanResults(SafetyLevel::medium));
    EXPECT_FALSE(canSurfaceInScanResults(SafetyLevel::unknown));
}

TEST(SafetyLevel, NamesAndSymbols) {
    EXPECT_EQ(displayName(SafetyLevel::safe), "Safe to Clean");
    EXPECT_EQ(displayName(SafetyLevel::medium), "Check First");
    EXPECT_EQ(displayName(SafetyLevel::unknown), "Not Sure");
    EXPECT_EQ(symbolName(SafetyLevel::safe, false), "checkmark.circle");
    EXPECT_EQ(symbolName(SafetyLevel::safe, true), "checkmark.circle.fill");
    EXPECT_EQ(symbolName(SafetyLevel::medium, false), "questionmark.circle");
    EXPECT_EQ(symbolName(SafetyLevel::medium, true), "questionmark.circle.fill");
    // The list runs from least to most cautious, the same order that sortOrder gives.
    EXPECT_EQ(std::vector(allSafetyLevels.begin(), allSafetyLevels.end()),
              (std::vector{SafetyLevel::safe, SafetyLevel::medium, SafetyLevel::unknown}));
}

TEST(SafetyInfo, AbsentAndEmptyReinstallCommandsDiffer) {
    SafetyInfo absent{SafetyLevel::safe, "Xcode", "Build products.", "", std::nullopt};
    SafetyInfo empty = absent;
    empty.reinstallCommand = "";
    EXPECT_NE(absent, empty);
    // Three values go in and two remain: the repeated one is dropped, while nullopt and "" count
    // as different.
    EXPECT_EQ(std::unordered_set<SafetyInfo>({absent, empty, absent}).size(), 2u);
}

TEST(SafetyInfo, RoundTripsThroughJson) {
    const SafetyInfo infos[] = {
        {SafetyLevel::medium, "npm", "Package cache.", "Run npm install.", std::string("npm install")},
        {SafetyLevel::unknown, "Thing", "", "", std::nullopt},
        {SafetyLevel::safe, "Empty command", "x", "", std::string()},
    };
    // The last record carries an empty command, so a coder that left out empty strings would bring
    // it back as nullopt and fail here.
    for (const auto& info : infos) EXPECT_EQ(nlohmann::json(info).get<SafetyInfo>(), info) << info.headline;
}

TEST(StatusValues, RawValuesAreTheCaseNames) {
    EXPECT_EQ(rawValue(ReinstallSafetyStatus::missingLockfile), "missingLockfile");
    EXPECT_EQ(reinstallSafetyStatusFromRawValue("notApplicable"), ReinstallSafetyStatus::notApplicable);
    EXPECT_EQ(reinstallSafetyStatusFromRawValue("NotApplicable"), std::nullopt);
    EXPECT_EQ(nlohmann::json("reinstallable").get<ReinstallSafetyStatus>(), ReinstallSafetyStatus::reinstallable);

    EXPECT_EQ(rawValue(GitWorktreeStatus::dirty), "dirty");
    EXPECT_EQ(gitWorktreeStatusFromRawValue("clean"), GitWorktreeStatus::clean);
    EXPECT_EQ(gitWorktreeStatusFromRawValue("Clean"), std::nullopt);
    // The worktree status has an unknown case too, yet unrecognised text throws rather than
    // turning into it.
    EXPECT_THROW(nlohmann::json("modified").get<GitWorktreeStatus>(), nlohmann::json::type_error);
    EXPECT_EQ(nlohmann::json(GitWorktreeStatus::unknown), nlohmann::json("unknown"));
}

/*
 * Checks how a cache headline is sorted into a pattern by its wording, the name of the cache
 * folder and an optional app folder, and that the localized form reads the same in English. The
 * rules overlap, so the table fixes which of them wins.
 */
#include <gtest/gtest.h>

#include "Utilities/CacheHeadline.h"

using namespace vantorel;
using CacheHeadline::Pattern;

TEST(CacheHeadline, RecognisesShapesInRuleOrder) {
    struct Case {
        const char* headline;
        // Decides between two readings of one headline: "Chrome Code Cache" is a code cache of
        // "Chrome" when the folder is "Code Cache", but a plain cache of "Chrome Code" when it is
        // "Cache".
        const char* cacheFolder;
        // An empty app folder counts as none: "Chrome Cache" with "" still gives the plain cache
        // of "Chrome".
        std::optional<std::string> appFolder;
        // Empty when a needed part is blank, as in " Cache" or "Slack Old Version ", or when the
        // case of the letters differs. With several "Old Version" marks the last one splits the
        // text.
        std::optional<Pattern> pattern;
    };
    const Case cases[] = {
        {"com.example.app Cache", "x", "com.example.app", Pattern::cache("com.example.app")},
        // The app folder wins over the old-version rule.
        {"A Old Version 2 Cache", "x", "A Old Version 2", Pattern::cache("A Old Version 2")},
        {"Slack Old Version 4.3", "x", std::nullopt, Pattern::oldVersion("Slack", "4.3")},
        {"A Old Version B Old Version C", "x", std::nullopt, Pattern::oldVersion("A Old Version B", "C")},
        {"Old Version 3", "x", std::nullopt, std::nullopt},
        {" Old Version 3", "x", std::nullopt, std::nullopt},
        {"Slack Old Version ", "x", std::nullopt, std::nullopt},
        {"Old Version 3 Cache", "x", std::nullopt, Pattern::cache("Old Version 3")},
        {"Chrome Service Worker Script Cache", "x", std::nullopt, Pattern::serviceWorkerScriptCache("Chrome")},
        {"Chrome Service Worker Cache", "x", std::nullopt, Pattern::serviceWorkerCache("Chrome")},
        {"Chrome Code Cache", "Code Cache", std::nullopt, Pattern::codeCache("Chrome")},
        {"Chrome Code Cache", "Cache", std::nullopt, Pattern::cache("Chrome Code")},
        {"Chrome Cache", "Cache", "", Pattern::cache("Chrome")},
        {"Cache", "Cache", std::nullopt, std::nullopt},
        {" Cache", "Cache", std::nullopt, std::nullopt},
        {"Chrome cache", "Cache", std::nullopt, std::nullopt},
        {"Service Worker Cache", "x", std::nullopt, Pattern::cache("Service Worker")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CacheHeadline::pattern(c.headline, c.cacheFolder, c.appFolder), c.pattern) << c.headline;
}

TEST(CacheHeadline, LocalizedHeadlineEqualsTheHeadlineInEnglish) {
    // "Cache" fits no pattern in the table above, and such text must come back as it was.
    for (const char* headline : {"Chrome Cache", "Chrome Code Cache", "Chrome Service Worker Cache",
                                 "Chrome Service Worker Script Cache", "Slack Old Version 4.3", "Cache", "Plain words"})
        EXPECT_EQ(CacheHeadline::localized(headline, "Code Cache", std::nullopt), headline);
}

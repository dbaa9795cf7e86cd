#include <gtest/gtest.h>

#include "Services/LargeFiles/AIModelScanPolicy.h"

using namespace vantorel;

TEST(AIModelScanPolicy, SharedModelCacheIsRecognisedInAnyLetterCase) {
    struct Case {
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        {"/Users/a/Library/Caches/huggingface", true},      {"/Users/a/Library/Caches/huggingface/hub/models--x", true},
        {"/Users/a/Library/Caches/HuggingFace/hub", true},  {"/users/A/library/caches/HUGGINGFACE", true},
        {"/Users/a/Library/Caches/huggingface-old", false}, {"/Users/a/Library/Caches", false},
        {"/Users/a/.cache/huggingface/hub", false},         {"/Users/b/Library/Caches/huggingface", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIModelScanPolicy::isAppModelCachePath(c.path, "/Users/a"), c.expected) << c.path;
}

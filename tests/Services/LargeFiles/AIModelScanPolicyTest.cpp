/*
 * Checks the path rules that decide which AI model files and folders may be deleted, and where the
 * model stores lie. The pure name and path checks need no disk, while the eligibility checks build
 * real trees in a temporary home and ask about paths in it. Environment overrides are passed in as
 * a map, so no test depends on the variables of the machine it runs on. Items in a store are
 * judged by their place in it, loose weights in the caches also by size.
 */
#include <gtest/gtest.h>

#include "Services/LargeFiles/AIModelScanPolicy.h"

using namespace vantorel;

TEST(AIModelScanPolicy, SharedModelCacheIsRecognisedInAnyLetterCase) {
    struct Case {
        const char* path;
        bool expected;
    };
    // The match covers the folder itself and what lies below it, for whole path components only:
    // huggingface-old merely begins like the cache and is refused. The last row has the right
    // shape but belongs to another user's home.
    const Case cases[] = {
        {"/Users/a/Library/Caches/huggingface", true},      {"/Users/a/Library/Caches/huggingface/hub/models--x", true},
        {"/Users/a/Library/Caches/HuggingFace/hub", true},  {"/users/A/library/caches/HUGGINGFACE", true},
        {"/Users/a/Library/Caches/huggingface-old", false}, {"/Users/a/Library/Caches", false},
        {"/Users/a/.cache/huggingface/hub", false},         {"/Users/b/Library/Caches/huggingface", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIModelScanPolicy::isAppModelCachePath(c.path, "/Users/a"), c.expected) << c.path;
}

#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// 100 MiB, that is 100 × 1024 × 1024 bytes. It is handed to the eligibility check as the smallest
// size for loose weights.
constexpr int64_t floorBytes = 104'857'600;

class AIModelStoreTest : public ::testing::Test {
protected:
    AIModelStoreTest() { temp.makeMacStyleHome(); }
    // Fills in the home and the size floor so that a case names just the item and, where it
    // matters, the overrides. GoogleTest builds a new fixture for each test, so files planted by
    // one test are not seen by another.
    bool eligible(const fs::path& item, const AIModelScanPolicy::Environment& environment = {}) const {
        return AIModelScanPolicy::isEligibleForDeletion(item, temp.home(), environment, floorBytes);
    }
    fixtures::TempHome temp;
};

TEST_F(AIModelStoreTest, OverridesMoveRootsOnlyToFoldersOfTheirOwn) {
    using AIModelScanPolicy::huggingFaceHubRoot;
    using AIModelScanPolicy::ollamaRoot;
    const auto& home = temp.home();
    EXPECT_EQ(ollamaRoot(home, {}), home / ".ollama/models");
    // An empty value counts as no override and gives the default root, as does a value that is
    // refused below.
    EXPECT_EQ(ollamaRoot(home, {{"OLLAMA_MODELS", ""}}), home / ".ollama/models");
    EXPECT_EQ(ollamaRoot(home, {{"OLLAMA_MODELS", "~/models/ollama"}}), home / "models/ollama");
    // The slash at the end is dropped, so the root compares equal to the same folder written
    // without it.
    EXPECT_EQ(ollamaRoot(home, {{"OLLAMA_MODELS", "/srv/ollama/"}}), "/srv/ollama");
    // Folders that hold the user's own files are no model store.
    const std::string above = home.parent_path().string();
    for (const std::string unsafe : {"~", "/", "relative/models", "~/Library", "~/Documents", above.c_str()})
        EXPECT_EQ(ollamaRoot(home, {{"OLLAMA_MODELS", unsafe}}), home / ".ollama/models") << unsafe;
    // A folder of its own below Documents is accepted, although Documents itself was refused just
    // above.
    EXPECT_EQ(ollamaRoot(home, {{"OLLAMA_MODELS", "~/Documents/ollama"}}), home / "Documents/ollama");

    // HF_HUB_CACHE names the hub folder directly and wins over HF_HOME, which names its parent:
    // /hf becomes /hf/hub. An empty HF_HUB_CACHE falls through to HF_HOME.
    EXPECT_EQ(huggingFaceHubRoot(home, {{"HF_HUB_CACHE", "/hub"}, {"HF_HOME", "/hf"}}), "/hub");
    EXPECT_EQ(huggingFaceHubRoot(home, {{"HF_HUB_CACHE", ""}, {"HF_HOME", "/hf"}}), "/hf/hub");
    EXPECT_EQ(huggingFaceHubRoot(home, {}), home / ".cache/huggingface/hub");
    EXPECT_EQ(AIModelScanPolicy::allRoots(home, {}).size(), 13u);
}

TEST_F(AIModelStoreTest, AHomeOverrideLetsNoOtherFileThrough) {
    const auto letter = temp.writeFileOfSize("Documents/letter.txt", 10);
    // If "~" were taken as the store, the whole home would become deletable, this letter included.
    EXPECT_FALSE(eligible(letter, {{"OLLAMA_MODELS", "~"}}));
    // The blob name is sha256- followed by 64 hex digits. At 10 bytes it lies far below the floor
    // and is still eligible, so the floor does not apply inside this store.
    const auto blob = temp.writeFileOfSize(".ollama/models/blobs/sha256-" + std::string(64, 'a'), 10);
    const auto manifest = temp.writeFileOfSize(".ollama/models/manifests/registry.ollama.ai/library/llama/latest", 10);
    const auto stray = temp.writeFileOfSize(".ollama/models/notes.txt", 10);
    EXPECT_TRUE(eligible(blob));
    EXPECT_TRUE(eligible(manifest));
    EXPECT_FALSE(eligible(stray));
    // The folders that make up the store stay, even though single files in them may go.
    EXPECT_FALSE(eligible(temp.path(".ollama/models/blobs")));
    EXPECT_FALSE(eligible(temp.path(".ollama/models")));
}

TEST_F(AIModelStoreTest, NameTests) {
    using namespace AIModelScanPolicy;
    EXPECT_TRUE(isWeightFile("m.SafeTensors", false));
    // The flag decides for the common ending .bin: the same name counts as weights with true and
    // not with false. A name that begins with ggml, in any letter case, counts without the flag.
    EXPECT_TRUE(isWeightFile("model.bin", true));
    EXPECT_FALSE(isWeightFile("model.bin", false));
    EXPECT_TRUE(isWeightFile("GGML-base.bin", false));
    EXPECT_TRUE(isWeightCompanion("x.CKPT-tensordata"));
    // A .ckpt file has a second file beside it, named by adding -tensordata to the full name; a
    // .pt file has none.
    EXPECT_EQ(companion("/m/x.ckpt"), fs::path("/m/x.ckpt-tensordata"));
    EXPECT_EQ(companion("/m/x.pt"), std::nullopt);
    EXPECT_TRUE(sweepSkipsDirectory("com.apple.foo"));
    EXPECT_TRUE(sweepSkipsDirectory("Some.Framework"));
    EXPECT_FALSE(sweepSkipsDirectory("models"));
}

TEST_F(AIModelStoreTest, StoreModelsHubRepositoriesAndLooseWeights) {
    temp.writeFile(".cache/huggingface/hub/models--org--name/snapshots/a/config.json");
    temp.writeFile("jan/models/llama/config.json");
    temp.writeFile("jan/models/llama/inner/config.json");
    // The config.json lies five folders below the store root, too deep for its folder to count as
    // a model, while jan/models/llama at one folder down does count.
    temp.writeFile("jan/models/a/b/c/d/e/config.json");
    temp.writeFile("jan/models/root.ckpt-tensordata");
    temp.writeFile("jan/models/sub/loose.gguf");
    temp.writeFile("jan/models/.hidden/config.json");
    temp.tree().writeSparseFile("Library/Caches/app/model.gguf", floorBytes, floorBytes);
    // 4096 bytes under the floor, 104,853,504 in all; its neighbour at exactly the floor is
    // eligible, so the limit itself is included.
    temp.tree().writeSparseFile("Library/Caches/app/small.gguf", floorBytes - 4096, floorBytes - 4096);
    // Large enough, but six folders below Library/Caches. The three files after it are refused for
    // a folder on their way: node_modules, a com.apple name and an .app bundle.
    temp.tree().writeSparseFile("Library/Caches/a/b/c/d/e/f/deep.gguf", floorBytes, floorBytes);
    temp.tree().writeSparseFile("Library/Caches/app/node_modules/m.gguf", floorBytes, floorBytes);
    temp.tree().writeSparseFile("Library/Caches/com.apple.x/m.gguf", floorBytes, floorBytes);
    temp.tree().writeSparseFile("Library/Caches/Tool.app/m.gguf", floorBytes, floorBytes);
    // Reaches the floor too, but in the caches the ending .bin alone does not prove a weight file.
    temp.tree().writeSparseFile("Library/Caches/app/weights.bin", floorBytes, floorBytes);
    struct Case {
        const char* relative;
        bool eligible;
    };
    // A model goes as a whole or not at all: the repository folder and jan/models/llama are
    // eligible, the folders inside them are not, and neither are the roots that hold them.
    const Case cases[] = {
        {".cache/huggingface/hub/models--org--name", true},
        {".cache/huggingface/hub/models--org--name/snapshots", false},
        {".cache/huggingface/hub", false},
        {"jan/models/llama", true},
        {"jan/models/llama/inner", false},
        {"jan/models/a/b/c/d/e", false},
        {"jan/models/root.ckpt-tensordata", true},
        {"jan/models/sub/loose.gguf", false},
        {"jan/models/.hidden", false},
        {"jan/models", false},
        {"Library/Caches/app/model.gguf", true},
        {"Library/Caches/app/small.gguf", false},
        {"Library/Caches/a/b/c/d/e/f/deep.gguf", false},
        {"Library/Caches/app/node_modules/m.gguf", false},
        {"Library/Caches/com.apple.x/m.gguf", false},
        {"Library/Caches/Tool.app/m.gguf", false},
        {"Library/Caches/app/weights.bin", false},
    };
    for (const auto& c : cases) EXPECT_EQ(eligible(temp.path(c.relative)), c.eligible) << c.relative;

    // Through the link the path leads to the same model.gguf that was eligible above. It is
    // refused by this route, since a link could lead a deletion to another place than the path
    // shows.
    temp.makeSymlink("Library/Caches/linked", temp.path("Library/Caches/app"));
    EXPECT_FALSE(eligible(temp.path("Library/Caches/linked/model.gguf"))) << "a link on the way";
}

TEST_F(AIModelStoreTest, StoresInsideTheLargeFileWalk) {
    const auto inside = AIModelScanPolicy::rootsInsideLargeFileScan(temp.home(), {});
    // Of the 13 default roots this is the single one that the large file walk would also reach.
    EXPECT_EQ(inside, std::vector<fs::path>{temp.path("Documents/huggingface/models")});
}

}  // namespace

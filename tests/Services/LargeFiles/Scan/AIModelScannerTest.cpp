/*
 * Checks how models kept by several AI tools become rows of the large-file list. The tests lay out
 * stores under a temporary home, call the scanner for one kind of store and compare the names,
 * sizes and component paths it returns. For Ollama, blobs and manifests are written separately,
 * because a model's size comes from the blobs that no other manifest names. Further tests cover
 * the Hugging Face hub, the model folders of apps, loose weight files, and the stream that applies
 * a size threshold.
 */
#include <gtest/gtest.h>

#include "Services/LargeFiles/Scan/AIModelScanner.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::fixtures;
namespace fs = std::filesystem;

namespace {

// The digests have the proper form, a sha256: prefix and 64 lower-case hex digits; repeating one
// letter keeps them distinct and easy to tell apart.
const std::string digestA = "sha256:" + std::string(64, 'a');
const std::string digestB = "sha256:" + std::string(64, 'b');
const std::string digestC = "sha256:" + std::string(64, 'c');
const std::string digestD = "sha256:" + std::string(64, 'd');

// Writes the JSON by hand and inserts digests unescaped, so they must not hold quotes or
// backslashes. Each layer claims a size of 1, so a total taken from the manifest rather than from
// the blob files would miss the expected numbers. The config part is written only when a digest is
// passed.
std::string manifest(const std::vector<std::string>& layers, const std::string& config = "") {
    std::string text = "{\"schemaVersion\":2,\"layers\":[";
    // The comma goes in front of a layer and is left out at index 0, so even an empty list gives
    // valid JSON.
    for (std::size_t i = 0; i < layers.size(); ++i)
        text += (i ? "," : "") + std::string("{\"digest\":\"") + layers[i] + "\",\"size\":1}";
    text += "]";
    if (!config.empty()) text += ",\"config\":{\"digest\":\"" + config + "\"}";
    return text + "}";
}

class AIModels : public ::testing::Test {
protected:
    TempHome home;
    // Carries no settings, so the stores are looked for at their usual places below the temporary
    // home.
    const AIModelScanner::Environment environment{};

    std::string ollama(std::string_view relative) const { return ".ollama/models/" + std::string(relative); }
    // substr(7) cuts off the seven characters of "sha256:", since the file on disk is named
    // sha256- followed by the hex digits. A digest shorter than that would throw.
    void blob(const std::string& digest, std::size_t bytes) const {
        home.writeFileOfSize(ollama("blobs/sha256-" + digest.substr(7)), bytes);
    }
    // name is the model folder and the tag, so llama3/8b is shown as llama3:8b.
    void manifestAt(const std::string& name, const std::string& text) const {
        home.writeFile(ollama("manifests/registry.ollama.ai/library/" + name), text);
    }
    std::vector<LargeFile> ollamaRows() const {
        return AIModelScanner::ollamaModels(home.home(), environment, ScanAccess::full);
    }
    static std::vector<std::string> names(const std::vector<LargeFile>& rows) {
        std::vector<std::string> result;
        for (const auto& row : rows) result.push_back(row.displayName());
        return result;
    }
};

TEST_F(AIModels, OllamaModelsCountOnlyTheBlobsNoOtherManifestUses) {
    // Blob A is named by all three manifests and counts for none of them. That leaves 16384 bytes
    // for 70b and 4096 for 8b, while shared/only has nothing of its own and gives no row.
    blob(digestA, 8192), blob(digestB, 4096), blob(digestC, 16384);
    manifestAt("llama3/8b", manifest({digestA, digestB}, digestA));  // the config repeats a layer
    manifestAt("llama3/70b", manifest({digestA, digestC}));
    manifestAt("shared/only", manifest({digestA}));
    const auto rows = ollamaRows();
    ASSERT_EQ(names(rows), (std::vector<std::string>{"llama3:70b", "llama3:8b"}));
    EXPECT_EQ(rows[0].sizeBytes, 16384);
    EXPECT_EQ(rows[1].sizeBytes, 4096);
    // The components are the manifest followed by the blobs it alone uses. Blob A must stay out,
    // as the other two models still need it.
    EXPECT_EQ(rows[1].componentPaths,
              (std::vector<fs::path>{home.path(ollama("manifests/registry.ollama.ai/library/llama3/8b")),
                                     home.path(ollama("blobs/sha256-" + std::string(64, 'b')))}));
    EXPECT_EQ(rows[1].sourceLabel, "Ollama");
    EXPECT_EQ(rows[1].kind, LargeFileKind(LargeFileKinds::AIModel{AIModelScanPolicy::Store::ollama}));
}

TEST_F(AIModels, AManifestThatDoesNotDecodeStillKeepsItsBlobsShared) {
    blob(digestA, 8192), blob(digestB, 4096);
    manifestAt("good/latest", manifest({digestA, digestB}));
    // The second layer has no digest, so the manifest does not decode, yet digestB still counts as
    // used. The good model is therefore offered at 8192 bytes and not at 8192 + 4096 = 12288.
    manifestAt("broken/latest", "{\"layers\": [{\"digest\": \"" + digestB + "\"}, {\"size\": 1}]}");
    // A stray file among the manifests gives no row and does not spoil the rows of others.
    home.writeFile(ollama("manifests/.DS_Store"), "junk");
    const auto rows = ollamaRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sizeBytes, 8192) << "the blob the broken manifest names is not offered";
}

TEST_F(AIModels, ADigestOutsideTheStoreNamesNoBlob) {
    home.writeFileOfSize("Documents/x", 8192);
    home.makeFolder(ollama("blobs"));
    // This blob exists under the upper-case name, so its absence from the row shows that the
    // digest was turned down for its form and not for a missing file.
    home.writeFileOfSize(ollama("blobs/sha256-" + std::string(64, 'A')), 16384);
    blob(digestD, 4096);
    manifestAt("sneaky/latest",
               manifest({"sha256:../../../../Documents/x", "sha256:" + std::string(64, 'A'), digestD}));
    const auto rows = ollamaRows();
    ASSERT_EQ(rows.size(), 1u);
    // Two of the three digests are dropped, one holding a path and one in upper case. What remains
    // is the manifest and blob D, which makes two components and 4096 bytes.
    EXPECT_EQ(rows[0].componentPaths.size(), 2u);
    EXPECT_EQ(rows[0].sizeBytes, 4096);
}

TEST_F(AIModels, OllamaModelNamesFollowTheManifestFolders) {
    const fs::path root = "/m/manifests";
    struct Case {
        const char* path;
        const char* name;
    };
    // The name comes from the path alone, so none of these files exists. The registry folder and
    // library are dropped, while another owner such as someone is kept. With just two levels below
    // the root, the file's name stands on both sides of the colon.
    const Case cases[] = {
        {"/m/manifests/registry.ollama.ai/library/llama3/8b", "llama3:8b"},
        {"/m/manifests/registry.ollama.ai/someone/model/q4", "someone/model:q4"},
        {"/m/manifests/host/file", "file:file"},
        {"/m/manifests/alone", "alone"},
    };
    for (const auto& c : cases) EXPECT_EQ(AIModelScanner::ollamaModelName(c.path, root), c.name) << c.path;
}

TEST_F(AIModels, HubRepositoriesAndFolderStoresGiveOneRowPerModel) {
    home.writeFileOfSize(".cache/huggingface/hub/models--org--name/blobs/x", 4096);
    home.writeFileOfSize(".cache/huggingface/hub/datasets--org--data/blobs/x", 4096);
    home.makeFolder(".cache/huggingface/hub/models--empty--repo");
    const auto hub = AIModelScanner::huggingFaceHubModels(home.home(), environment, ScanAccess::full);
    // The folder models--org--name becomes org/name. The datasets folder is no model, and the
    // repository without content gives no row.
    EXPECT_EQ(names(hub), (std::vector<std::string>{"org/name"}));

    const std::string models = "Library/Containers/com.liuliu.draw-things/Data/Documents/Models/";
    home.writeFileOfSize(models + "sd.ckpt", 4096);
    home.writeFileOfSize(models + "sd.ckpt-tensordata", 8192);
    home.writeFileOfSize(models + "notes.txt", 4096);
    home.writeFileOfSize(models + "lora/deep/model.safetensors", 4096);
    const auto drawThings =
        AIModelScanner::folderModels(AIModelScanPolicy::Store::drawThings, home.home(), environment, ScanAccess::full);
    ASSERT_EQ(drawThings.size(), 2u);
    // The checkpoint and its -tensordata file form one model, so their sizes are added: 4096 +
    // 8192 = 12288. notes.txt is no weight file and joins no row.
    EXPECT_EQ(drawThings[0].componentPaths,
              (std::vector<fs::path>{home.path(models + "sd.ckpt-tensordata"), home.path(models + "sd.ckpt")}));
    EXPECT_EQ(drawThings[0].sizeBytes, 4096 + 8192);
    // A model in subfolders is named by its folder relative to Models, not by its file.
    EXPECT_EQ(drawThings[1].displayName(), "lora/deep");

    const std::string cache = "Library/Caches/huggingface/models/";
    home.writeFileOfSize(cache + "huggingface.co/org/whisper-small/model.safetensors", 4096);
    home.writeFileOfSize(cache + "id-1/config.json", 4096);
    // The index gives the folder id-1 its readable name. The entry x has neither a definition nor
    // a folder; it adds no row and does not stop the rest from being read.
    home.writeFile(cache + "index.json",
                   R"({"installedModels":[{"id":"id-1","definition":{"name":"Tiny Model"}},{"id":"x"}]})");
    const auto app = AIModelScanner::folderModels(AIModelScanPolicy::Store::huggingFaceAppCache, home.home(),
                                                  environment, ScanAccess::full);
    EXPECT_EQ(names(app), (std::vector<std::string>{"org/whisper-small", "Tiny Model"}));
}

TEST_F(AIModels, LooseWeightsAreFoundDownToTheirLimitsAndAtTheFloor) {
    // The floor is inclusive: a file of exactly 1 MiB is found, and one a single byte shorter is
    // not.
    constexpr int64_t floor = 1 << 20;
    home.tree().writeSparseFile(".cache/app/at-floor.gguf", floor);
    home.tree().writeSparseFile(".cache/app/under.gguf", floor - 1);
    // Counted below .cache, six.gguf is the sixth level and still found; seven.gguf on the next
    // line is the seventh and is passed by.
    home.tree().writeSparseFile(".cache/1/2/3/4/5/six.gguf", floor);
    home.tree().writeSparseFile(".cache/1/2/3/4/5/6/seven.gguf", floor);
    home.tree().writeSparseFile(".cache/app/.hidden/h.gguf", floor);
    home.tree().writeSparseFile(".cache/app/node_modules/n.gguf", floor);
    home.tree().writeSparseFile("Library/Caches/Tool.app/Contents/w.gguf", floor);
    home.tree().writeSparseFile(".cache/app/model.bin", floor);
    // A .bin file needs more than its extension to count as weights: GGML in the name is enough
    // here, while model.bin above is left out.
    home.tree().writeSparseFile(".cache/app/GGML-model.bin", floor);
    // The package folder is expected as a single row for the whole bundle, without a row for the
    // weights file inside it.
    home.writeFileOfSize("Library/Application Support/app/m.mlpackage/Data/weights", floor);
    // This file belongs to the hub store, which gives rows of its own; listing it as loose too
    // would show the same bytes twice.
    home.tree().writeSparseFile(".cache/huggingface/hub/models--a--b/x.safetensors", floor);
    // Following this link would offer at-floor.gguf a second time under another path.
    home.makeSymlink(".cache/app/link.gguf", home.path(".cache/app/at-floor.gguf"));

    auto rows = AIModelScanner::looseWeights(home.home(), environment, ScanAccess::full, floor);
    std::vector<std::string> found;
    for (const auto& row : rows) found.push_back(fs::path(row.id).lexically_relative(home.home()).string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::string>{".cache/1/2/3/4/5/six.gguf", ".cache/app/GGML-model.bin",
                                        ".cache/app/at-floor.gguf", "Library/Application Support/app/m.mlpackage"}));
    for (const auto& row : rows) {
        EXPECT_EQ(row.kind, LargeFileKind(LargeFileKinds::AIModel{AIModelScanPolicy::Store::looseWeights}));
        // The walk and the check of a single path must agree, or a row could be shown and then
        // turned down.
        EXPECT_TRUE(AIModelScanPolicy::isEligibleLooseWeight(row.path, home.home(), floor)) << row.id;
    }
    // With a cancel callback that says yes from the start, the call returns no rows although the
    // files are still there.
    EXPECT_TRUE(
        AIModelScanner::looseWeights(home.home(), environment, ScanAccess::full, floor, [] { return true; }).empty());
}

TEST_F(AIModels, TheStreamYieldsRowsOfTheThresholdsOnly) {
    blob(digestA, 8192), blob(digestB, 4096);
    manifestAt("big/latest", manifest({digestA}));
    manifestAt("small/latest", manifest({digestB}));
    // The threshold is inclusive: the 8192-byte model is yielded and the 4096-byte one is held
    // back.
    auto stream = AIModelScanner::scanStream(
        {.minBytes = 8192, .pass = AIModelScanPass::knownStores, .home = home.home(), .environment = environment});
    std::vector<std::string> yielded;
    while (auto row = stream.next()) yielded.push_back(row->displayName());
    EXPECT_EQ(yielded, (std::vector<std::string>{"big:latest"}));
}

}  // namespace

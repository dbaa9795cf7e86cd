/*
 * Runs the asset worker client against scripted tools, injected runners and the built worker
 * itself. A call passes an operation name and its JSON request as two arguments, and the JSON
 * object printed in reply decides the outcome. The exit status matters only when no such object
 * comes back, and then only as part of the error text. Tool paths are shared by the whole process,
 * so a test that changes one directly has to restore it.
 */
#include <gtest/gtest.h>

#include "Platform/ToolPaths.h"
#include "Services/SystemModels/AppleIntelligenceWorker.h"
#include "Services/AssetWorker/AssetWorkerProtocol.h"
#include "support/FakeTools.h"

using namespace vantorel;
namespace Worker = AppleIntelligenceWorker;
using nlohmann::json;

namespace {

// Both the tool paths and the fake tool look the worker up by this name.
const std::string workerName(AssetWorkerProtocol::executableName);

}  // namespace

TEST(WorkerClient, RepliesBecomeOutcomesWhateverTheExitStatus) {
    // Success needs a boolean true in "ok"; the text "true" fails but its result is still kept. A
    // missing result becomes an empty object. An array or a truncated reply counts as no answer,
    // even with status 0.
    const struct {
        const char* name;
        const char* body;
        Worker::Outcome expected;
    } cases[] = {
        {"success without a result", "printf '{\"ok\":true}'", {true, json::object(), std::nullopt}},
        {"success",
         "printf '{\"ok\":true,\"result\":{\"assetType\":null}}'",
         {true, json{{"assetType", nullptr}}, std::nullopt}},
        {"ok as a text is no success",
         "printf '{\"ok\":\"true\",\"result\":{\"a\":1}}'",
         {false, json{{"a", 1}}, std::nullopt}},
        {"failure with its reason", "printf '{\"ok\":false,\"error\":\"no op\"}'", {false, json::object(), "no op"}},
        {"a reply then status 1",
         "printf '{\"ok\":true,\"result\":{\"reset\":[\"a\"]}}'; exit 1",
         {true, json{{"reset", {"a"}}}, std::nullopt}},
        {"no output", "exit 3",
         Worker::Outcome::failure("The asset service call stopped without an answer (status 3)")},
        {"an array", "printf '[1]'",
         Worker::Outcome::failure("The asset service call stopped without an answer (status 0)")},
        {"half a reply", "printf '{\"ok\":tr'; exit 2",
         Worker::Outcome::failure("The asset service call stopped without an answer (status 2)")},
    };
    for (const auto& c : cases) {
        fixtures::FakeTool worker(workerName, c.body);
        EXPECT_EQ(Worker::run("reset", {{"assetSets", {"a"}}}, 5), c.expected) << c.name;
        // One call must start the tool exactly once, with the operation first and the request as
        // compact JSON second.
        const auto runs = worker.invocations();
        ASSERT_EQ(runs.size(), 1u) << c.name;
        EXPECT_EQ(runs[0], (std::vector<std::string>{"reset", R"({"assetSets":["a"]})"})) << c.name;
    }
    // A failure without an error text still gives the user something to read.
    EXPECT_EQ(Worker::Outcome{}.problem(), "no reason given");
}

TEST(WorkerClient, ClientFailuresHaveTheirOwnTexts) {
    // The missing path would otherwise stay in force for the later tests, so it is put back before
    // the fake tool below is set up.
    const auto saved = ToolPaths::snapshot();
    ToolPaths::set(workerName, "/nonexistent/worker");
    EXPECT_EQ(Worker::run("reset", json::object(), 5),
              Worker::Outcome::failure("Brisklet's asset worker is missing from the app"));
    ToolPaths::restore(saved);

    fixtures::FakeTool worker(workerName, "printf '{\"ok\":true}'");
    // An invalid UTF-8 text cannot be sent; nothing starts.
    EXPECT_EQ(Worker::run("asset-type", {{"assetSet", std::string("\xff\xfe")}}, 5),
              Worker::Outcome::failure("request could not be encoded"));
    EXPECT_TRUE(worker.invocations().empty());

    // The process gets ten seconds more than the call; a time-out names the
    // call's own limit.
    double processTimeout = 0;
    // The runner reports status 15 together with the time-out flag, and the flag has to win: the
    // text speaks of the time limit, not of a status. A limit of 30 s reaches the runner as 40.
    const Worker::Runner timingOut = [&](const std::string&, const std::vector<std::string>&, double timeout) {
        processTimeout = timeout;
        ProcessRunner::Output output;
        output.status = 15;
        output.timedOut = true;
        return std::optional(output);
    };
    EXPECT_EQ(Worker::run("asset-type", json::object(), 30, timingOut),
              Worker::Outcome::failure("No answer in 30 seconds"));
    EXPECT_EQ(processTimeout, 40);

    // An empty optional stands for a process that never started, which is kept apart from one that
    // ran and gave no answer.
    const Worker::Runner notStarting = [](const std::string&, const std::vector<std::string>&, double) {
        return std::optional<ProcessRunner::Output>();
    };
    EXPECT_EQ(Worker::run("asset-type", json::object(), 30, notStarting),
              Worker::Outcome::failure("Brisklet's asset worker could not be started"));
}

TEST(WorkerClient, TheRealWorkerAnswersOnTheSameWire) {
    const auto saved = ToolPaths::snapshot();
    ToolPaths::set(workerName, VANTOREL_ASSET_WORKER);
    // No model-asset framework here: every call fails with the worker's own
    // text, and request checks answer before the system is asked.
    EXPECT_EQ(Worker::run("asset-type", {{"assetSet", "com.apple.modelcatalog"}}, 30),
              Worker::Outcome::failure("UnifiedAssetFramework is missing on this macOS"));
    EXPECT_EQ(Worker::run("reset", {{"assetSets", json::array()}}, 120),
              Worker::Outcome::failure("refusing a reset with no asset sets"));
    // Operation names are case-sensitive: "Reset" is unknown although "reset" exists.
    EXPECT_EQ(Worker::run("Reset", json::object(), 120), Worker::Outcome::failure("unknown op Reset"));
    ToolPaths::restore(saved);
}

/*
 * Checks the asset worker from its argument list to its JSON reply, first in process over the fake
 * service and then as the built executable. runWorker joins the halves: it hands the fake to
 * UnifiedAssetCalls, records each wait asked for and collects the bytes written by the entry. The
 * table compares reply texts byte for byte, so key order and wording are fixed by it. The single
 * tests look at what was sent, the time limits and the invalidations, and the last two spawn the
 * binary and check its exit status as well.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "FakeModelAssetService.h"
#include "Services/AssetWorker/KestroAssetWorkerMain.h"

// POSIX leaves this declaration to the program. posix_spawn needs it below to hand the environment
// on to the child.
extern char** environ;

namespace vantorel {
namespace {

using nlohmann::json;
using test::FakeModelAssetService;

struct Run {
    std::string output;
    // The limits asked for, in order, not the time that really passed.
    std::vector<std::chrono::seconds> waits;
};

// Runs the worker's entry over the fake; a wait gives up at once (the
// service's answer, if any, has come before it).
Run runWorker(FakeModelAssetService& service, const std::vector<std::string>& arguments) {
    Run run;
    // The fake lives on the test's stack, so the deleter does nothing. The caller must keep the
    // service alive for the whole call.
    auto shared = std::shared_ptr<ModelAssetService>(&service, [](ModelAssetService*) {});
    // Recording the limit lets a test check for two minutes without spending them. A zero wait
    // still reports true when the reply has already arrived.
    UnifiedAssetCalls calls(shared, [&](UnifiedAssetCalls::Completion& completion, std::chrono::seconds limit) {
        run.waits.push_back(limit);
        return completion.waitFor(std::chrono::seconds(0));
    });
    // Appending keeps each write, so a second reply would spoil the exact comparison.
    KestroAssetWorkerMain::main(arguments, calls, [&](std::string_view bytes) { run.output += bytes; });
    return run;
}

struct ReplyCase {
    // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    json fixture;
    std::vector<std::string> arguments;
    std::string reply;
};

class WorkerReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(WorkerReplies, AnswerWithOneObject) {
    FakeModelAssetService service(GetParam().fixture);
    EXPECT_EQ(runWorker(service, GetParam().arguments).output, GetParam().reply);
}

const json noFramework{{"framework", false}};
// One set with a type, one whose type is not a text, and one with no autoAssetType. The name
// "other" used below is deliberately not among them.
const json sets{{"sets", {{"known", "com.apple.MobileAsset.UAF.FM"}, {"untyped", nullptr}, {"typeless", "-"}}}};

// The cases also fix the order of the checks: with the framework missing, an empty assetSet still
// reports the input error. Operation names are case-sensitive, so "Load" is unknown, while load
// itself ignores input that is not JSON. A list holding one non-text, such as ["a",1], is refused
// with the same message as an empty list. A set that is unknown and a type that is no text both
// answer null with ok true; only a set without autoAssetType is an error. The byte \xff is not
// valid UTF-8, so that reply cannot be encoded and the fixed text takes its place.
INSTANTIATE_TEST_SUITE_P(
    Operations, WorkerReplies,
    testing::Values(
        ReplyCase{"NoArguments", {}, {}, R"({"ok":false,"error":"no op"})"},
        ReplyCase{"LoadIgnoresMalformedInput", {}, {"load", "{not json"}, R"({"ok":true,"result":{"available":true}})"},
        ReplyCase{"LoadWithoutFramework",
                  noFramework,
                  {"load"},
                  R"({"ok":false,"error":"UnifiedAssetFramework is missing on this macOS"})"},
        ReplyCase{"UnknownOperation", {}, {"Load"}, R"({"ok":false,"error":"unknown op Load"})"},
        ReplyCase{"ArgumentErrorsComeBeforeTheFramework",
                  noFramework,
                  {"asset-type", R"({"assetSet":""})"},
                  R"({"ok":false,"error":"worker input has no assetSet"})"},
        ReplyCase{"AssetType",
                  sets,
                  {"asset-type", R"({"assetSet":"known"})"},
                  R"({"ok":true,"result":{"assetType":"com.apple.MobileAsset.UAF.FM"}})"},
        ReplyCase{"UnknownSetHasNoType",
                  sets,
                  {"asset-type", R"({"assetSet":"other"})"},
                  R"({"ok":true,"result":{"assetType":null}})"},
        ReplyCase{"TypeThatIsNoText",
                  sets,
                  {"asset-type", R"({"assetSet":"untyped"})"},
                  R"({"ok":true,"result":{"assetType":null}})"},
        ReplyCase{"SetWithoutType",
                  sets,
                  {"asset-type", R"({"assetSet":"typeless"})"},
                  R"({"ok":false,"error":"the asset set has no autoAssetType"})"},
        ReplyCase{"ManagerMissing",
                  {{"manager", false}},
                  {"asset-type", R"({"assetSet":"a"})"},
                  R"({"ok":false,"error":"UAFConfigurationManager +defaultManager is missing"})"},
        ReplyCase{"LookupMissing",
                  {{"getAssetSet", false}},
                  {"asset-type", R"({"assetSet":"a"})"},
                  R"({"ok":false,"error":"UAFConfigurationManager -getAssetSet: is missing"})"},
        ReplyCase{"ResetOfNothing",
                  {},
                  {"reset", R"({"assetSets":[]})"},
                  R"({"ok":false,"error":"refusing a reset with no asset sets"})"},
        ReplyCase{"ResetOfNonText",
                  {},
                  {"reset", R"({"assetSets":["a",1]})"},
                  R"({"ok":false,"error":"refusing a reset with no asset sets"})"},
        ReplyCase{"UnsubscribeWithoutNames",
                  {},
                  {"unsubscribe", R"({"subscriber":"s","names":[]})"},
                  R"({"ok":false,"error":"no subscription names"})"},
        ReplyCase{"UnsubscribeWithoutSubscriber",
                  {},
                  {"unsubscribe", R"({"names":["a"]})"},
                  R"({"ok":false,"error":"worker input has no subscriber"})"},
        ReplyCase{"SubscribeWithoutEntries",
                  {},
                  {"subscribe", R"({"subscriber":"s","subscriptions":[1]})"},
                  R"({"ok":false,"error":"no subscriptions"})"},
        ReplyCase{"InterfaceMissing",
                  {{"interface", "missing"}},
                  {"reset", R"({"assetSets":["a"]})"},
                  R"({"ok":false,"error":"UAFXPCProxyServiceInterface +defaultInterface is missing"})"},
        ReplyCase{"InterfaceLacksOperation",
                  {{"interface", "lacksOperation"}},
                  {"reset", R"({"assetSets":["a"]})"},
                  R"({"ok":false,"error":"the service interface no longer has operationWithConfig:completion:"})"},
        ReplyCase{"SubscriptionNotCodable",
                  {{"subscription", "notSecureCoding"}},
                  {"subscribe", R"({"subscriber":"s","subscriptions":[{"name":"a"}]})"},
                  R"({"ok":false,"error":"UAFAssetSetSubscription is not NSSecureCoding, so it cannot cross XPC"})"},
        ReplyCase{"SubscriptionRejected",
                  {{"rejected", {"a"}}},
                  {"subscribe", R"({"subscriber":"s","subscriptions":[{"name":"a"}]})"},
                  R"({"ok":false,"error":"macOS rejected the subscription a"})"},
        ReplyCase{"ValidatorErrorPassesThrough",
                  {{"invalid", {"a"}}},
                  {"subscribe", R"({"subscriber":"s","subscriptions":[{"name":"a"}]})"},
                  R"({"ok":false,"error":"UAFErrorDomain 7: Unknown asset set; The set is not known; Set: a"})"},
        ReplyCase{"FirstOfErrorAndCompletionWins",
                  {{"reply", "both"}},
                  {"reset", R"({"assetSets":["a"]})"},
                  R"({"ok":false,"error":"NSCocoaErrorDomain 4097: connection interrupted"})"},
        ReplyCase{"UnencodableReply",
                  {{"sets", {{"a", "\xff"}}}},
                  {"asset-type", R"({"assetSet":"a"})"},
                  std::string(KestroAssetWorkerMain::unencodableReply)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KestroAssetWorker, UnencodableReplyIsTheFixedText) {
    // The table compares the reply with the constant itself, so it would not notice an edit to the
    // text. The length pins it from outside.
    EXPECT_EQ(KestroAssetWorkerMain::unencodableReply.size(), 49u);
}

TEST(KestroAssetWorker, ResetSendsItsSetsWithTwoMinutes) {
    FakeModelAssetService service;
    const auto run = runWorker(service, {"reset", R"({"assetSets":["x","y"]})"});
    EXPECT_EQ(run.output, R"({"ok":true,"result":{"reset":["x","y"]}})");
    ASSERT_EQ(service.sent.size(), 1u);
    // Compared as parsed JSON, so key order does not matter here, but the order of the sets does.
    EXPECT_EQ(service.sent[0], json::parse(R"({"Operation":"ResetAssetSets","AssetSets":["x","y"]})"));
    EXPECT_EQ(run.waits, std::vector{std::chrono::seconds(120)});
    // The connection is given up once after a success too, not only after a failure.
    EXPECT_EQ(service.invalidations, 1);
}

TEST(KestroAssetWorker, ResetHoldingAnEmptyNameSendsNothing) {
    FakeModelAssetService service;
    // One empty name refuses the whole list; "x" is not sent on its own.
    EXPECT_EQ(runWorker(service, {"reset", R"({"assetSets":["x",""]})"}).output,
              R"({"ok":false,"error":"refusing a reset with no asset sets"})");
    EXPECT_TRUE(service.sent.empty());
}

TEST(KestroAssetWorker, UnsubscribeSendsNamesUnchanged) {
    FakeModelAssetService service;
    // Unlike reset, unsubscribe accepts an empty name and passes it on as given.
    const auto run = runWorker(service, {"unsubscribe", R"({"subscriber":"brisklet","names":["a",""]})"});
    EXPECT_EQ(run.output, R"({"ok":true,"result":{"unsubscribed":["a",""]}})");
    ASSERT_EQ(service.sent.size(), 1u);
    EXPECT_EQ(service.sent[0], json::parse(R"({"Operation":"Unsubscribe","Subscriber":"brisklet",
                                                "Subscriptions":["a",""],"UserInitiated":true})"));
    // One wait of a minute, half of what reset is granted.
    EXPECT_EQ(run.waits, std::vector{std::chrono::seconds(60)});
}

TEST(KestroAssetWorker, SubscribeBuildsEveryEntryBeforeSending) {
    FakeModelAssetService service;
    const auto run = runWorker(service, {"subscribe", R"({"subscriber":"s","subscriptions":[
            {"name":"a","assetSetUsages":{"set":{"usage":"x"}},"usageAliases":{"alias":"language_en"}},
            {"name":"b","assetSetUsages":{"set":"not an object"},"usageAliases":[1]}]})"});
    // The second entry has unusable usages and aliases but a valid name, and the name is enough
    // for it to be subscribed.
    EXPECT_EQ(run.output, R"({"ok":true,"result":{"subscribed":["a","b"]}})");
    ASSERT_EQ(service.sent.size(), 1u);
    const auto& subscriptions = service.sent[0].at("Subscriptions");
    ASSERT_EQ(subscriptions.size(), 2u);
    // The input key assetSetUsages goes out as assetSets, while usageAliases keeps its name.
    EXPECT_EQ(subscriptions[0].at("assetSets"), json::parse(R"({"set":{"usage":"x"}})"));
    EXPECT_EQ(subscriptions[0].at("usageAliases"), json::parse(R"({"alias":"language_en"})"));
    // Values of any other shape count as empty.
    EXPECT_EQ(subscriptions[1].at("assetSets"), json::object());
    EXPECT_EQ(subscriptions[1].at("usageAliases"), json::object());
    EXPECT_EQ(service.sent[0].at("UserInitiated"), true);
}

TEST(KestroAssetWorker, SubscribeStopsAtTheFirstEntryWithoutName) {
    FakeModelAssetService service;
    // The entries are built in order and sent together at the end, so the faulty second entry also
    // keeps the good first one from being sent.
    EXPECT_EQ(runWorker(service, {"subscribe", R"({"subscriber":"s","subscriptions":[{"name":"a"},{"x":1}]})"}).output,
              R"({"ok":false,"error":"worker input has no name"})");
    EXPECT_EQ(service.validations, 1);  // the first was built
    EXPECT_TRUE(service.sent.empty());
}

TEST(KestroAssetWorker, SilentServiceTimesOutAtItsLimit) {
    FakeModelAssetService service(json{{"reply", "never"}});
    const auto run = runWorker(service, {"unsubscribe", R"({"subscriber":"s","names":["a"]})"});
    // No report arrives, so the zero wait fails at once. The text names the limit asked for, 60
    // seconds, and not the time elapsed. A time-out does not cancel the request, hence the last
    // clause.
    EXPECT_EQ(run.output,
              R"({"ok":false,"error":"no reply from com.apple.siri.uaf.subscription.service in 60 seconds; )"
              R"(the request may still have run"})");
    EXPECT_EQ(service.invalidations, 1);
    // A late answer after the time-out reaches nothing that is gone.
    ASSERT_TRUE(service.pending);
    // runWorker has returned by now, so its locals are gone. The callback must own or share
    // whatever it touches, as a plain reference to them would dangle here.
    service.pending(std::nullopt);
}

TEST(KestroAssetWorker, CompletionTakesOnlyTheFirstReport) {
    UnifiedAssetCalls::Completion completion;
    // Nothing has been reported yet, so a poll must answer false and leave the completion usable
    // for the longer wait below.
    EXPECT_FALSE(completion.waitFor(std::chrono::seconds(0)));
    // Reporting from a second thread checks that the waiter is woken across threads. Both reports
    // come from the same thread so that their order is certain.
    std::thread reporter([&] {
        completion.finish(AssetServiceError{"D", 1, "first", std::nullopt, {}});
        completion.finish(std::nullopt);
    });
    EXPECT_TRUE(completion.waitFor(std::chrono::seconds(60)));
    // Joining before error() is read makes sure the second report has had its chance to overwrite
    // the first.
    reporter.join();
    ASSERT_TRUE(completion.error());
    EXPECT_EQ(completion.error()->description, "first");
}

TEST(KestroAssetWorker, JsonSafeKeepsJsonAndTextsBytes) {
    using Reply = KestroAssetWorkerMain::Reply;
    // nlohmann::json would dump a binary value as an object with a list of byte numbers. jsonSafe
    // turns it into text first, here the bytes a and b into "ab".
    Reply value{{"list", {1, true, nullptr, "x"}}, {"bytes", Reply::binary({'a', 'b'})}};
    // "list" stands before "bytes" in the expected text, so Reply must keep insertion order and
    // not sort its keys.
    EXPECT_EQ(KestroAssetWorkerMain::jsonSafe(value).dump(), R"({"list":[1,true,null,"x"],"bytes":"ab"})");
}

// ---- The built executable -------------------------------------------------------

struct Exit {
    std::string output;
    // The raw status from waitpid, to be read with WIFEXITED. It stays -1 when the pipe, the spawn
    // or the wait fails, and on Linux and macOS that does not read as a normal exit.
    int status = -1;
};

// Runs the built worker with its standard output on a pipe, reads to the end and then reaps the
// child. Standard input and error are inherited from the test. A failed start yields empty output
// and status -1, so the callers' exit checks catch it.
Exit runExecutable(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // posix_spawn does not search PATH, so the macro has to give a path that works from the test's
    // working directory.
    std::vector<std::string> texts{VANTOREL_ASSET_WORKER};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // These pointers lead into texts, which must not change before the spawn. The list has to end
    // in a null pointer.
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's write end must be closed before the reading starts; while it is open, read
    // would not see the end of the stream after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    Exit exit;
    char buffer[4096];
    ssize_t count = 0;
    // Reading comes before waitpid because a child that fills the pipe blocks until someone reads,
    // and waiting for it first could then hang both sides.
    while (spawned == 0 && (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        exit.output.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeEnds[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid) exit.status = status;
    return exit;
}

TEST(KestroAssetWorkerExecutable, AnswersEveryCallWithStatusZero) {
    const auto none = runExecutable({});
    EXPECT_EQ(none.output, R"({"ok":false,"error":"no op"})");
    EXPECT_TRUE(WIFEXITED(none.status) && WEXITSTATUS(none.status) == 0);

    const auto load = runExecutable({"load", "[not json"});
    // Expects a host without the framework. The malformed input is ignored by load, so the missing
    // framework is what gets reported.
    EXPECT_EQ(load.output, R"({"ok":false,"error":"UnifiedAssetFramework is missing on this macOS"})");
    EXPECT_TRUE(WIFEXITED(load.status) && WEXITSTATUS(load.status) == 0);
}

TEST(KestroAssetWorkerExecutable, FuzzedArgumentsAlwaysGetOneObject) {
    // The fixed seed gives the same arguments on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random(20261214);
    const std::vector<std::string> operations{"load", "asset-type", "reset", "unsubscribe", "subscribe", "x", ""};
    // Mixes JSON punctuation and real key names with values that are hard to handle: a number too
    // large for a double, an escaped NUL and a byte that is not UTF-8.
    const std::vector<std::string> pieces{"{",        "}",
                                          "[",        "]",
                                          "\"",       ":",
                                          ",",        "\"assetSets\"",
                                          "\"name\"", "null",
                                          "1e999",    "\\u0000",
                                          "\xff",     "\"subscriptions\"",
                                          "{\"a\":",  "true"};
    for (int round = 0; round < 24; ++round) {
        std::vector<std::string> arguments{operations[random() % operations.size()]};
        // The bound is 1 or 2, drawn again on each check. The first pass therefore takes place in
        // any case, and a round gets one or two texts after the operation.
        for (int argument = 0; argument < 1 + static_cast<int>(random() % 2); ++argument) {
            std::string text;
            // This bound is also redrawn for each piece, which favours short texts. An empty text
            // is possible and eleven pieces are the most.
            for (int piece = 0; piece < static_cast<int>(random() % 12); ++piece)
                text += pieces[random() % pieces.size()];
            arguments.push_back(text);
        }
        const auto exit = runExecutable(arguments);
        ASSERT_TRUE(WIFEXITED(exit.status) && WEXITSTATUS(exit.status) == 0) << "round " << round;
        // With exceptions turned off, bad JSON yields a discarded value, which is no object, so
        // the assertion below fails and prints the output.
        const auto reply = json::parse(exit.output, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << exit.output;
        // No round is expected to succeed, since without the framework even a plain load fails.
        EXPECT_EQ(reply.at("ok"), false) << exit.output;
    }
}

}  // namespace
}  // namespace vantorel

/*
 * Runs one named operation through `UnifiedAssetCalls` and answers with one JSON object. `main`
 * reads the arguments and hands them to `perform`, which checks the request's fields before it
 * sends a change and reports failures by throwing. `main` catches what `perform` throws, and
 * `describe` words it. Success and failure both leave through `reply`, which calls the output
 * once.
 */
#include "Services/AssetWorker/KestroAssetWorkerMain.h"

#include <algorithm>
#include <chrono>

#include "Services/AssetWorker/AssetWorkerProtocol.h"

namespace vantorel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The strings of an array of strings; none when the value is anything else.
std::optional<std::vector<std::string>> strings(const json& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& element : *found) {
        // One wrong element voids the whole list: ["a", 1] gives none, not ["a"]. An empty array
        // gives an empty list instead, so callers check for both.
        if (!element.is_string()) return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// Whether every value of the object is a text.
bool holdsOnlyTexts(const json& object) {
    return std::all_of(object.begin(), object.end(), [](const json& value) { return value.is_string(); });
}

// An object of texts, or (`nested`) of objects of texts; anything else is
// empty.
json objectOf(const json& entry, const std::string& key, bool nested) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_object()) return json::object();
    // Judged as a whole: with `nested`, {"a": {"b": "c"}} is kept, but adding "d": 1 beside "a"
    // turns the result into an empty object. Looping over a JSON object visits its values, not its
    // keys.
    const bool wellFormed =
        nested ? std::all_of(found->begin(), found->end(),
                             [](const json& value) { return value.is_object() && holdsOnlyTexts(value); })
               : holdsOnlyTexts(*found);
    return wellFormed ? *found : json::object();
}

// Joins the parts into one line: domain "D", code 5, description "bad", reason "r" and a detail k
// = v give "D 5: bad; r; k: v".
std::string serviceErrorText(const AssetServiceError& error) {
    std::string text = error.domain + " " + std::to_string(error.code) + ": " + error.description;
    if (error.failureReason) text += "; " + *error.failureReason;
    for (const auto& [key, value] : error.userInfo) text += "; " + key + ": " + value;
    return text;
}

}  // namespace

std::string KestroAssetWorkerMain::string(const json& object, const std::string& key) {
    const auto found = object.find(key);
    // Missing, not a text and empty all give the same error, such as "worker input has no
    // subscriber". The type test must stay ahead of `get_ref`, which throws on any other type.
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        throw AssetCallError(std::string(AssetWorkerProtocol::missingInputError) + key);
    return found->get<std::string>();
}

KestroAssetWorkerMain::Reply KestroAssetWorkerMain::perform(const std::string& operation, const json& input,
                                                            UnifiedAssetCalls& calls) {
    if (operation == AssetWorkerProtocol::load) {
        calls.load();
        return {{"available", true}};
    }
    if (operation == AssetWorkerProtocol::assetType) {
        const auto type = calls.assetType(string(input, "assetSet"));
        // An unknown set is still a success: the key is present with null, so the reader can tell
        // it from a failed call.
        return {{"assetType", type ? Reply(*type) : Reply(nullptr)}};
    }
    if (operation == AssetWorkerProtocol::reset) {
        const auto sets = strings(input, "assetSets");
        // One empty name refuses the whole reset, before anything reaches the service.
        if (!sets || sets->empty() ||
            std::any_of(sets->begin(), sets->end(), [](const std::string& set) { return set.empty(); }))
            throw AssetCallError(std::string(AssetWorkerProtocol::emptyResetError));
        // The literal equals the protocol's `resetDeadline`, and the 60 seconds below equal
        // `subscriptionDeadline`. Change them together, or the application's margin no longer fits
        // the worker's wait.
        calls.send({{"Operation", "ResetAssetSets"}, {"AssetSets", *sets}}, 120s);
        // Echoes the names that were asked for, and is reached only when `send` has not thrown.
        return {{"reset", *sets}};
    }
    if (operation == AssetWorkerProtocol::unsubscribe) {
        const auto subscriber = string(input, "subscriber");
        const auto names = strings(input, "names");
        if (!names || names->empty()) throw AssetCallError(std::string(AssetWorkerProtocol::noNamesError));
        calls.send({{"Operation", "Unsubscribe"},
                    {"Subscriber", subscriber},
                    {"Subscriptions", *names},
                    {"UserInitiated", true}},
                   60s);
        return {{"unsubscribed", *names}};
    }
    if (operation == AssetWorkerProtocol::subscribe) {
        const auto subscriber = string(input, "subscriber");
        const auto entries = input.find("subscriptions");
        if (entries == input.end() || !entries->is_array() || entries->empty() ||
            std::any_of(entries->begin(), entries->end(), [](const json& entry) { return !entry.is_object(); }))
            throw AssetCallError(std::string(AssetWorkerProtocol::noSubscriptionsError));
        // Every entry becomes a subscription before anything is sent.
        json subscriptions = json::array();
        Reply names = Reply::array();
        for (const auto& entry : *entries) {
            // Throws on the first entry without a name, so one bad entry means that none of the
            // list is sent.
            const auto name = string(entry, "name");
            // Malformed usages or aliases don't fail here: `objectOf` makes them empty objects,
            // and validation judges the subscription with those.
            subscriptions.push_back(calls.makeSubscription(name, objectOf(entry, "assetSetUsages", true),
                                                           objectOf(entry, "usageAliases", false)));
            names.push_back(name);
        }
        calls.send({{"Operation", "Subscribe"},
                    {"Subscriber", subscriber},
                    {"Subscriptions", subscriptions},
                    {"UserInitiated", true}},
                   60s);
        return {{"subscribed", names}};
    }
    throw AssetCallError(std::string(AssetWorkerProtocol::unknownOperationError) + operation);
}

// Rethrows the stored exception to sort it by type. `AssetServiceError` is not a `std::exception`,
// so without its own handler it would end as "unknown error" and lose its details.
std::string KestroAssetWorkerMain::describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AssetCallError& call) {
        return call.what();
    } catch (const AssetServiceError& service) {
        return serviceErrorText(service);
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "unknown error";
    }
}

KestroAssetWorkerMain::Reply KestroAssetWorkerMain::jsonSafe(const Reply& value) {
    if (value.is_object()) {
        Reply safe = Reply::object();
        // `Reply` is an ordered object, so the rebuilt copy keeps the keys in their original
        // order.
        for (const auto& [key, member] : value.items()) safe[key] = jsonSafe(member);
        return safe;
    }
    if (value.is_array()) {
        Reply safe = Reply::array();
        for (const auto& element : value) safe.push_back(jsonSafe(element));
        return safe;
    }
    if (value.is_binary()) {
        // Bytes have no JSON form: their text form instead.
        const auto& bytes = value.get_binary();
        return std::string(bytes.begin(), bytes.end());
    }
    return value;
}

void KestroAssetWorkerMain::reply(const Reply& object, const Output& output) {
    std::string encoded;
    try {
        // Encoding finishes before anything is written, so a failure can't leave half an object on
        // the output. `dump` throws on text that is not valid UTF-8, which includes bytes that
        // `jsonSafe` turned into text.
        encoded = jsonSafe(object).dump();
    } catch (const Reply::exception&) {
        // Text that is not UTF-8 cannot be encoded.
        output(unencodableReply);
        return;
    }
    // Outside the `try`, so an exception from the output itself doesn't trigger a second write.
    output(encoded);
}

void KestroAssetWorkerMain::main(const std::vector<std::string>& arguments, UnifiedAssetCalls& calls,
                                 const Output& output) {
    if (arguments.empty()) {
        reply({{"ok", false}, {"error", AssetWorkerProtocol::noOperationError}}, output);
        return;
    }
    json input = json::object();
    if (arguments.size() > 1) {
        // With exceptions off, bad JSON gives a discarded value, which is not an object, so
        // `input` stays empty. `load` then still works, while the other operations fail with their
        // own missing-input texts.
        auto parsed = json::parse(arguments[1], nullptr, false);
        if (parsed.is_object()) input = std::move(parsed);
    }
    Reply result;
    try {
        result = perform(arguments[0], input, calls);
    } catch (...) {
        // Built inside the handler, because `current_exception` holds the failure only while it is
        // being handled.
        reply({{"ok", false}, {"error", describe(std::current_exception())}}, output);
        return;
    }
    reply({{"ok", true}, {"result", std::move(result)}}, output);
}

}  // namespace vantorel

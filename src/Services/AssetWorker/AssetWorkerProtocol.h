#pragma once

#include <string_view>

// The wire between the application and its asset worker, shared by both
// ends. The application starts the worker once per operation with two
// arguments, the operation's name and one compact JSON object; the worker
// writes exactly one JSON object to its standard output, with "ok" always,
// "result" (an object) on success and "error" (a text) on failure, and
// always exits with status 0.
namespace vantorel::AssetWorkerProtocol {

// The worker's executable, beside the application's own.
inline constexpr std::string_view executableName = "local.vantorel.assetworker";

// Operations.
inline constexpr std::string_view load = "load";
inline constexpr std::string_view assetType = "asset-type";
inline constexpr std::string_view reset = "reset";
inline constexpr std::string_view unsubscribe = "unsubscribe";
inline constexpr std::string_view subscribe = "subscribe";

// Request keys.
inline constexpr std::string_view assetSetKey = "assetSet";            // asset-type: text, required
inline constexpr std::string_view assetSetsKey = "assetSets";          // reset: non-empty texts
inline constexpr std::string_view subscriberKey = "subscriber";        // (un)subscribe: text, required
inline constexpr std::string_view namesKey = "names";                  // unsubscribe: texts
inline constexpr std::string_view subscriptionsKey = "subscriptions";  // subscribe: objects
inline constexpr std::string_view nameKey = "name";                    // one subscription: text, required
inline constexpr std::string_view assetSetUsagesKey = "assetSetUsages";
inline constexpr std::string_view usageAliasesKey = "usageAliases";

// Reply keys, and the result key of each operation.
inline constexpr std::string_view okKey = "ok";
inline constexpr std::string_view resultKey = "result";
inline constexpr std::string_view errorKey = "error";
inline constexpr std::string_view availableResult = "available";
inline constexpr std::string_view assetTypeResult = "assetType";
inline constexpr std::string_view resetResult = "reset";
inline constexpr std::string_view unsubscribedResult = "unsubscribed";
inline constexpr std::string_view subscribedResult = "subscribed";

// The subscriber every subscription change names: the application.
inline constexpr std::string_view subscriber = "local.vantorel.app";

// The worker's own failures.
inline constexpr std::string_view noOperationError = "no op";
inline constexpr std::string_view unknownOperationError = "unknown op ";       // + the name
inline constexpr std::string_view missingInputError = "worker input has no ";  // + the key
inline constexpr std::string_view emptyResetError = "refusing a reset with no asset sets";
inline constexpr std::string_view noNamesError = "no subscription names";
inline constexpr std::string_view noSubscriptionsError = "no subscriptions";
inline constexpr std::string_view unencodableReplyError = "reply could not be encoded";

// The worker's own deadlines for the system's answer, and the margin the
// application adds to a call's time-out so that the worker's deadline ends
// a call with a reply of its own before the process is stopped.
inline constexpr double resetDeadline = 120;
inline constexpr double subscriptionDeadline = 60;
inline constexpr double processMargin = 10;

}  // namespace vantorel::AssetWorkerProtocol

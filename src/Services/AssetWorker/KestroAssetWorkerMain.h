#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Services/AssetWorker/UnifiedAssetCalls.h"

namespace vantorel {

// The asset worker: one operation from its command line, one JSON object
// on its standard output, always exit status 0. The application reads the
// object and decides; the status never carries an outcome.
class KestroAssetWorkerMain {
public:
    using Output = std::function<void(std::string_view)>;
    // Replies keep their keys in the order written: "ok" first.
    using Reply = nlohmann::ordered_json;

    // The entry: `arguments` are those after the program's own path.
    static void main(const std::vector<std::string>& arguments, UnifiedAssetCalls& calls, const Output& output);

    // The operation's result object; throws on failure.
    static Reply perform(const std::string& operation, const nlohmann::json& input, UnifiedAssetCalls& calls);
    // The non-empty text under `key`, or an error naming the key.
    static std::string string(const nlohmann::json& object, const std::string& key);
    // The text of a failure for the reply.
    static std::string describe(std::exception_ptr error);
    // The value with everything JSON cannot carry turned into text.
    static Reply jsonSafe(const Reply& value);
    // Encodes and writes the reply, or a fixed text when it cannot be encoded.
    static void reply(const Reply& object, const Output& output);

    // The reply when the real one cannot be encoded: "ok" false and the
    // protocol's unencodable-reply error.
    static constexpr std::string_view unencodableReply = R"({"ok":false,"error":"reply could not be encoded"})";
};

}  // namespace vantorel

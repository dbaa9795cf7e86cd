/*
 * Starts the asset worker as a separate process for one operation and turns whatever happens into
 * an Outcome. A call checks the executable, encodes the request as JSON, passes operation and text
 * as arguments and parses standard output. Each step that fails returns its own message.
 */
#include "Services/SystemModels/AppleIntelligenceWorker.h"

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/ToolPaths.h"
#include "Services/AssetWorker/AssetWorkerProtocol.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::AppleIntelligenceWorker {
namespace {

// The regular-file test is needed because access with X_OK also succeeds for a directory that may
// be searched.
bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string Outcome::problem() const {
    return error ? *error : localized("no reason given");
}

std::string executablePath() {
    return ToolPaths::path(std::string(AssetWorkerProtocol::executableName));
}

Runner liveRunner() {
    return [](const std::string& path, const std::vector<std::string>& arguments, double timeout) {
        return ProcessRunner::run(path, arguments, timeout);
    };
}

std::optional<Outcome> parseReply(const std::string& output) {
    // With exceptions off, malformed JSON or text after the object gives a discarded value.
    const auto reply = nlohmann::json::parse(output, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
    Outcome outcome;
    // A field that is absent or of the wrong type keeps its default, so an ok value of 1 instead
    // of true leaves ok false.
    if (const auto ok = reply.find(AssetWorkerProtocol::okKey); ok != reply.end() && ok->is_boolean())
        outcome.ok = ok->get<bool>();
    if (const auto result = reply.find(AssetWorkerProtocol::resultKey); result != reply.end() && result->is_object())
        outcome.result = *result;
    if (const auto error = reply.find(AssetWorkerProtocol::errorKey); error != reply.end() && error->is_string())
        outcome.error = error->get<std::string>();
    return outcome;
}

Outcome run(const std::string& operation, const nlohmann::json& request, double timeout, const Runner& runner) {
    const auto path = executablePath();
    if (!isExecutableFile(path)) return Outcome::failure(localized("Brisklet's asset worker is missing from the app"));

    std::string requestText;
    try {
        // dump throws when a string in the request is not valid UTF-8.
        requestText = request.dump();
    } catch (const nlohmann::json::exception&) {
        return Outcome::failure(localized("request could not be encoded"));
    }

    const auto output = runner(path, {operation, requestText}, timeout + AssetWorkerProtocol::processMargin);
    if (!output) return Outcome::failure(localized("Brisklet's asset worker could not be started"));
    // Tested before parsing, so a time-out wins over output already written; the message gives the
    // limit without the margin.
    if (output->timedOut)
        return Outcome::failure(formatLocalized("No answer in %lld seconds", {static_cast<long long>(timeout)}));
    // A readable reply counts whatever the exit status; the status is reported only without one.
    if (auto outcome = parseReply(output->stdout)) return std::move(*outcome);
    return Outcome::failure(formatLocalized("The asset service call stopped without an answer (status %lld)",
                                            {static_cast<long long>(output->status)}));
}

}  // namespace vantorel::AppleIntelligenceWorker

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Utilities/ProcessRunner.h"

// The application's side of the asset worker: starts the worker for one
// operation and turns its reply, a time-out or any failure into an outcome.
// Never throws; blocks while the worker runs, so appstate calls it from a
// pool thread.
namespace vantorel::AppleIntelligenceWorker {

struct Outcome {
    bool ok = false;
    nlohmann::json result = nlohmann::json::object();  // the operation's result; empty when absent
    std::optional<std::string> error;

    // The error, or "no reason given".
    std::string problem() const;

    static Outcome failure(std::string error) { return {false, nlohmann::json::object(), std::move(error)}; }
    bool operator==(const Outcome&) const = default;
};

// The worker's executable, from the tool-path table.
std::string executablePath();

// Runs one process: path, arguments, process time-out in seconds.
using Runner =
    std::function<std::optional<ProcessRunner::Output>(const std::string&, const std::vector<std::string>&, double)>;
Runner liveRunner();

// One call: the operation, its request object and the call's time-out in
// seconds (the process gets ten more).
Outcome run(const std::string& operation, const nlohmann::json& request, double timeout,
            const Runner& runner = liveRunner());

// The worker's reply as an outcome; none when the output is not one JSON
// object.
std::optional<Outcome> parseReply(const std::string& output);

}  // namespace vantorel::AppleIntelligenceWorker

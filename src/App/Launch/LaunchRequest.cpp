/*
 * Reads the command line into one request, or into none for an ordinary launch. The search passes
 * over launch arguments up to the first flag it knows, and the parser for that flag takes
 * everything from there on. Errors come back as Malformed values, whose text usage can print.
 */
#include "App/Launch/LaunchRequest.h"

#include <algorithm>

namespace vantorel::LaunchRequest {

namespace {

constexpr std::string_view intentFlag = "--intent";
constexpr std::string_view appFlag = "--app";
constexpr std::string_view uninstallFlag = "--uninstall";
constexpr std::string_view needsApp = "uninstall-app";

bool isKnown(const std::string& name, const std::vector<std::string>& known) {
    return std::find(known.begin(), known.end(), name) != known.end();
}

// Starts at the first flag itself, and the two flags may come in either order. A repeated flag, a
// flag without a value or any other argument makes the whole request malformed.
Request parseIntent(const std::vector<std::string>& arguments, std::size_t at, const std::vector<std::string>& known) {
    Intent intent;
    for (std::size_t index = at; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        if (argument == intentFlag && intent.name.empty() && hasValue) {
            intent.name = arguments[++index];
        } else if (argument == appFlag && !intent.app && hasValue && !arguments[index + 1].empty()) {
            intent.app = arguments[++index];
        } else {
            return Malformed{"unexpected argument \"" + argument + "\""};
        }
    }
    if (!isKnown(intent.name, known)) return Malformed{"unknown intent \"" + intent.name + "\""};
    // Both sides must agree: an app is given exactly when the action is uninstall-app. Another
    // known action with --app compares false with true and is refused.
    if ((intent.name == needsApp) != intent.app.has_value())
        return Malformed{intent.app ? "--app goes only with " + std::string(needsApp)
                                    : std::string(needsApp) + " needs --app"};
    return intent;
}

Request parseUninstall(const std::vector<std::string>& arguments, std::size_t at) {
    Uninstall uninstall;
    std::size_t index = at + 1;
    // After "--" every argument is a path, even one that starts with "-".
    if (index < arguments.size() && arguments[index] == "--") ++index;
    // With nothing after the flag the list stays empty; that is still an Uninstall, not a
    // Malformed.
    for (; index < arguments.size(); ++index) uninstall.paths.push_back(arguments[index]);
    return uninstall;
}

}  // namespace

Parsed parse(const std::vector<std::string>& arguments, const std::vector<std::string>& knownIntents) {
    // Index 0 is the program's name, which the returned count includes: for "Vantorel -x 1
    // --intent NAME" the count is 3.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // A "--" before any known flag ends the search, so a later --intent is not read as a
        // request and all arguments count as launch arguments.
        if (argument == "--") break;
        if (argument == intentFlag || argument == appFlag) return {parseIntent(arguments, index, knownIntents), index};
        if (argument == uninstallFlag) return {parseUninstall(arguments, index), index};
    }
    return {std::monostate{}, arguments.size()};
}

std::string usage(const std::string& problem, const std::vector<std::string>& knownIntents) {
    std::string text = "Vantorel: " + problem +
                       "\nUsage: Vantorel --intent NAME [--app APP]\n"
                       "       Vantorel --uninstall -- APP...\nIntents:";
    for (const auto& name : knownIntents) text += " " + name;
    text += "\n--app names an app by its path, its name or its bundle identifier.\n";
    return text;
}

}  // namespace vantorel::LaunchRequest

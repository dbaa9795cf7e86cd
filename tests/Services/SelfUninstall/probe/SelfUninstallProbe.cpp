// Stands in for the running application in the self-uninstall tests: copied
// into a fixture bundle and started from there, it judges a bundle as the
// application would, or ends the way a self-uninstalled application ends.
//
//   self_uninstall_probe judge [bundle]   prints the refusal, or "movable"
//   self_uninstall_probe quit <defaults>  removes the defaults at quit, then
//                                         writes one more default on the way out

#include <cstdio>
#include <string>

#include "Platform/UserDefaults.h"
#include "Services/SelfUninstall/SelfUninstallFiles.h"

using namespace vantorel;

namespace {

const char* name(std::optional<SelfUninstallPolicy::Refusal> refusal) {
    using R = SelfUninstallPolicy::Refusal;
    if (!refusal) return "movable";
    switch (*refusal) {
    case R::missing:
        return "missing";
    case R::notAnApp:
        return "notAnApp";
    case R::notThisApp:
        return "notThisApp";
    case R::translocated:
        return "translocated";
    case R::readOnlyVolume:
        return "readOnlyVolume";
    case R::alreadyInTrash:
        return "alreadyInTrash";
    case R::notMovable:
        return "notMovable";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "judge") {
        const SelfUninstallFiles files(SelfUninstallPlaces::live());
        if (argc > 2) {
            const auto facts = SelfUninstallPolicy::readFacts(argv[2]);
            std::puts(name(SelfUninstallPolicy::evaluateApp(facts, files.places().bundleIdentifier)));
        } else {
            std::puts(name(files.appRefusal()));
        }
        return 0;
    }
    if (mode == "quit" && argc > 2) {
        FileUserDefaults defaults(argv[2]);
        defaults.set("scheduledClean.frequency", std::string("weekly"));
        SelfUninstallQuit::markDefaultsForRemoval(argv[2]);
        SelfUninstallQuit::finishQuit();
        defaults.set("filter.appCaches", std::string("all"));
        return 0;
    }
    return 2;
}

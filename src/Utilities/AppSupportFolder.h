#pragma once

#include <filesystem>
#include <memory>

namespace vantorel {

class UserDefaults;

namespace AppSupportFolder {

// Where the application keeps its own files: "local.vantorel.app" in the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share), or the per-run
// test folder under a test host. Never created here; each store creates it
// before it writes.
std::filesystem::path url();

// The folder shared with the watch agent: "Vantorel" in the user's data folder
// (a folder of the per-run test folder under a test host).
std::filesystem::path handoffRoot();

}  // namespace AppSupportFolder

// The application's user defaults: a JSON file under
// $XDG_CONFIG_HOME/local.vantorel.app, kept in memory under a test host.
std::shared_ptr<UserDefaults> standardUserDefaults();

}  // namespace vantorel

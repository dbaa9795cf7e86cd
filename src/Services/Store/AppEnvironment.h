#pragma once

namespace vantorel {

class KestroStore;

// The long-lived objects the whole application shares, each created on its
// first use, once, and never released.
namespace AppEnvironment {

// The central store: the standard user defaults, the sources of this
// machine, the file deleter for the user's home folder. Last-scan
// persistence stays off under a test host. First used on the main thread.
KestroStore& store();

}  // namespace AppEnvironment

}  // namespace vantorel

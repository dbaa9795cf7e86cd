#pragma once

namespace vantorel {

class DiskSummaryStore;
class KestroStore;
class MenuViewModel;
class TrashStore;
struct ShellServices;

// The long-lived objects the whole application shares, each created on its
// first use, once, and never released. First used on the main thread.
namespace AppEnvironment {

// The central store: the standard user defaults, the sources of this
// machine, the file deleter for the user's home folder, the privileged
// helper's switch. Last-scan persistence stays off under a test host.
KestroStore& store();
// The start-up volume's figures, read once on creation so the first
// figures exist before any view appears.
DiskSummaryStore& diskStore();
// The size of the user's Trash, polled while the application is active.
TrashStore& trashStore();
// The model of the menu-bar panel.
MenuViewModel& menuModel();
// The services the shell wires at start-up, with the store's own last-scan
// load and termination flush.
ShellServices& shellServices();

}  // namespace AppEnvironment

}  // namespace vantorel

#pragma once

#include <cstdint>

#include <QDBusConnection>

// Asking a running application to quit as if the user chose Quit in it: the
// freedesktop application interface's "quit" action, sent to the session
// bus name that the process owns. An application that exports no such
// interface is asked nothing and stays open; no signal is ever sent, since
// a signal can lose unsaved work. Blocks on the bus: call it off the main
// thread.
namespace vantorel::ApplicationQuitRequest {

// True when the request was delivered to a name the process owns.
bool request(std::int32_t pid, const QDBusConnection& bus = QDBusConnection::sessionBus(), int timeoutMs = 2000);

// The object path a freedesktop application exports for its bus name
// ("org.example.App" → "/org/example/App"; "-" becomes "_").
QString objectPath(const QString& busName);

}  // namespace vantorel::ApplicationQuitRequest

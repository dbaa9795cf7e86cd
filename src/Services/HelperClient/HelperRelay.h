#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

#include "Platform/Descriptor.h"

// The application never speaks to the root helper itself: its window runs
// compiled QML, and a graphics driver may write code into memory, which the
// helper rightly refuses. Each connection goes through a relay instead: the
// application's own executable started afresh for the request, with an
// environment built here, that leaves `main` before anything of the window
// loads. It connects to the helper as the helper's client, and carries the
// protocol's frames unchanged between the helper and the application, which
// reaches it over a socket pair it inherits. A relay serves only the
// process that started it, and only when that process runs the relay's own
// executable with no library loaded into it from its environment.
namespace vantorel::HelperRelay {

// The first argument that makes the executable a relay:
//   <executable> --helper-relay <helper socket> <parent process ID>
// with the application's end of the pair on descriptor 3.
inline constexpr std::string_view modeArgument = "--helper-relay";
inline constexpr int inheritedDescriptor = 3;

// Runs the relay when the arguments ask for one and answers its exit
// status; none for any other start. Called first thing in `main`.
std::optional<int> runIfAsked(int argc, char** argv);

// The application's end of one relayed connection. The relay ends with it:
// closing the pair ends it, and it is reaped here. It belongs to the thread
// that opened it: the kernel ends the relay when that thread ends.
class Connection {
public:
    Connection(Descriptor socket, pid_t relay) : socket_(std::move(socket)), relay_(relay) {}
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    int get() const { return socket_.get(); }
    pid_t relay() const { return relay_; }

private:
    Descriptor socket_;
    pid_t relay_ = -1;
};

// Starts `executable` as a relay to the helper at `socket` and waits until
// it has connected to it. Why not, when it could not start, the helper's
// socket cannot be trusted or nothing answers there: the same reasons a
// direct connection gives.
std::variant<Connection, std::string> open(const std::filesystem::path& executable,
                                           const std::filesystem::path& socket);

}  // namespace vantorel::HelperRelay

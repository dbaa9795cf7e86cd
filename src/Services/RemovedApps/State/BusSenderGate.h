#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace vantorel {

// The process behind a connection to the bus.
struct BusSenderIdentity {
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;

    bool operator==(const BusSenderIdentity&) const = default;
};

// Decides which of the signals arriving on the bus a watch peer (the agent,
// or the application hearing its answers) reads, and who sent them, without
// asking the bus at every signal: asking blocks the one thread that also
// answers pings or draws the window, and anyone on the bus can send
// thousands of signals a second.
//
// A connection keeps its unique name, its user and its process for as long
// as it lives, and the bus never gives the name to another; so who sent a
// signal is asked once per unique name and kept until the bus says the name
// is gone (`forget`). Each sender may send a steady few signals a second
// with a short burst; the rest are dropped before they cost anything. New
// senders are looked up at a bounded rate too, so a crowd of connections
// cannot take the thread either; a sender dropped that way is asked about
// again at its next signal. The least recently heard sender makes room when
// too many are known.
//
// Main thread only.
class BusSenderGate {
public:
    using Duration = std::chrono::nanoseconds;
    using LookUp = std::function<std::optional<BusSenderIdentity>(const std::string& uniqueName)>;

    struct Limits {
        double signalsPerSecond = 10;  // per sender
        double signalBurst = 20;
        double lookupsPerSecond = 50;  // over all new senders
        double lookupBurst = 50;
        std::size_t maximumSenders = 1024;
    };

    BusSenderGate(LookUp lookUp, std::function<Duration()> now, Limits limits);
    explicit BusSenderGate(LookUp lookUp, std::function<Duration()> now) : BusSenderGate(lookUp, now, Limits{}) {}

    // Who sent this signal, when it is to be read; none when it is dropped
    // (over its sender's rate, over the lookup rate, or the bus could not
    // say who sent it).
    std::optional<BusSenderIdentity> admit(const std::string& uniqueName);
    // The bus reports the name gone: nothing kept of it is used again.
    void forget(const std::string& uniqueName);

    std::size_t knownSenders() const { return senders_.size(); }

private:
    struct Bucket {
        double tokens = 0;
        Duration refilledAt{};

        bool take(Duration now, double perSecond, double burst);
    };
    struct Sender {
        BusSenderIdentity identity;
        Bucket sent;
        Duration lastHeard{};
    };

    void makeRoom();

    LookUp lookUp_;
    std::function<Duration()> now_;
    Limits limits_;
    Bucket lookups_;
    std::unordered_map<std::string, Sender> senders_;
};

}  // namespace vantorel

/*
 * Limits how many bus signals are read, using token buckets: one shared by all lookups of new
 * senders and one for each known sender. `admit` finds or looks up the sender, then charges its
 * bucket. An entry stays until `forget` or `makeRoom` removes it.
 */
#include "Services/RemovedApps/State/BusSenderGate.h"

#include <algorithm>

namespace vantorel {

bool BusSenderGate::Bucket::take(Duration now, double perSecond, double burst) {
    const double elapsed = std::chrono::duration<double>(now - refilledAt).count();
    // At 10 a second, an empty bucket holds 2.5 after 0.25 s: two signals pass and 0.5 is left
    // over.
    if (elapsed > 0) tokens = std::min(burst, tokens + elapsed * perSecond);
    refilledAt = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
}

BusSenderGate::BusSenderGate(LookUp lookUp, std::function<Duration()> now, Limits limits)
    : lookUp_(std::move(lookUp)), now_(std::move(now)), limits_(limits) {
    lookups_ = {limits_.lookupBurst, now_()};
}

std::optional<BusSenderIdentity> BusSenderGate::admit(const std::string& uniqueName) {
    const auto now = now_();
    auto known = senders_.find(uniqueName);
    if (known == senders_.end()) {
        // Charged before asking, so failed lookups use up the rate too.
        if (!lookups_.take(now, limits_.lookupsPerSecond, limits_.lookupBurst)) return std::nullopt;
        // A failed lookup is not kept: the name may already be gone, and
        // then no notice of it would ever remove the entry.
        const auto identity = lookUp_ ? lookUp_(uniqueName) : std::nullopt;
        if (!identity) return std::nullopt;
        if (senders_.size() >= limits_.maximumSenders) makeRoom();
        // A new sender starts with a full bucket, and this signal takes its first token.
        known = senders_.emplace(uniqueName, Sender{*identity, {limits_.signalBurst, now}, now}).first;
    }
    auto& sender = known->second;
    // Dropped signals count as heard too.
    sender.lastHeard = now;
    if (!sender.sent.take(now, limits_.signalsPerSecond, limits_.signalBurst)) return std::nullopt;
    return sender.identity;
}

void BusSenderGate::forget(const std::string& uniqueName) {
    senders_.erase(uniqueName);
}

void BusSenderGate::makeRoom() {
    const auto oldest = std::min_element(senders_.begin(), senders_.end(), [](const auto& left, const auto& right) {
        return left.second.lastHeard < right.second.lastHeard;
    });
    if (oldest != senders_.end()) senders_.erase(oldest);
}

}  // namespace vantorel

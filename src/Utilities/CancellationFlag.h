#pragma once

#include <atomic>

namespace vantorel {

// A flag that one side raises and synchronous code polls, for example a
// folder walk's cancellation check. It goes from lowered to raised once and
// never back. Share it by reference (std::shared_ptr) between the raiser and
// the readers; any thread may use it.
class CancellationFlag {
public:
    CancellationFlag() = default;
    CancellationFlag(const CancellationFlag&) = delete;
    CancellationFlag& operator=(const CancellationFlag&) = delete;

    // Idempotent.
    void raise();
    bool isRaised() const;

private:
    std::atomic<bool> raised_{false};
};

}  // namespace vantorel

#include "Utilities/CancellationFlag.h"

namespace vantorel {

// Release and acquire, so what the raiser wrote before raising is visible to
// a reader that sees the flag raised.
void CancellationFlag::raise() {
    raised_.store(true, std::memory_order_release);
}

bool CancellationFlag::isRaised() const {
    return raised_.load(std::memory_order_acquire);
}

}  // namespace vantorel

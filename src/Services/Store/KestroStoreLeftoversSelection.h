#pragma once

#include <string>
#include <unordered_map>

#include "Services/Store/KestroStore.h"

// The store's kept figures of the selected leftovers, shared by the files
// that make the store and keep the selection.
namespace vantorel {

// The sizes of the listed leftovers by identity; a path listed twice counts
// twice, as the list shows it twice.
struct LeftoverSizeOfID {
    int count = 0;
    __int128 bytes = 0;
};

struct KestroStore::OrphanSelectionTotals {
    std::unordered_map<std::string, LeftoverSizeOfID> byID;
    // The count and size of the selection; worked out again on the next read
    // when the selection was replaced as a whole.
    bool counted = false;
    int count = 0;
    // Wider than a size, so unticking after a sum past the largest figure
    // gives back the exact figure; clamped when read.
    __int128 bytes = 0;
    // A change that keeps the totals itself: its assignment does not drop them.
    bool keepsTotals = false;
};

}  // namespace vantorel

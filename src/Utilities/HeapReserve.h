#pragma once

#include <cstddef>

namespace vantorel {

// The heap kept ready for the large blocks a window takes when it grows: its
// drawing surface is a new block of the new size, and the first touch of
// each page of fresh memory is a fault, which on a virtual machine costs as
// much as drawing a screenful of tiles.
namespace HeapReserve {

// Blocks up to 32 MB (a surface the size of the screen) come from the heap
// rather than from a mapping of their own, and up to 64 MB freed at the
// heap's top stays mapped: glibc's own ceilings for the thresholds it raises
// by itself, set at once rather than after the first large block is freed.
// Called once, first thing in a process that draws.
void configureProcess();

// Maps and writes each page of the block once, in one request to the kernel
// where it takes one. Safe on any thread while nothing else uses the block.
void prefault(void* block, std::size_t bytes);

}  // namespace HeapReserve
}  // namespace vantorel

// tools/phototag/blockpool.h -- small memory blocks for phototag's
// operator new.
//
// libexiv2 builds every tag of a photo as a handful of small C++ objects
// (keys, values, list nodes, strings) and frees them all again: some two
// thousand allocations per photo, on which the general-purpose allocator
// spent about 40% of the program's instructions. The pool keeps a free list
// per size class instead, so that a block freed by one photo is taken again
// by the next at the cost of a few instructions.
//
// Blocks of up to blockPoolLargest bytes come from one reserved address
// range (classes of 16, 32, ... bytes, one class per 64 KiB chunk, carved
// as needed); they are 16-byte aligned, like malloc's. Freed blocks go back
// to their class's list and are never handed back to the system: the pool
// holds the most blocks the program ever had live at once. Larger blocks,
// and every block when the range cannot be reserved or is used up, come
// from malloc and go back to free. Free lists are per thread; a block may
// be freed by any thread.
#pragma once

#include <cstddef>

constexpr std::size_t blockPoolLargest = 1024;

// A block of at least `size` bytes (size 0 gives a distinct block), or
// null when no memory is left.
void* blockPoolGet(std::size_t size);

// Gives back a block of blockPoolGet (null is ignored).
void blockPoolPut(void* block);

// Whether `block` lies in the pool's range (not from malloc).
bool blockPoolOwns(const void* block);

// tools/phototag/blockpool.cpp -- size classes carved from one reserved
// address range, a free list per class and thread.
#include "blockpool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t granule = 16;  // the alignment of malloc and new, the step between classes
constexpr std::size_t classCount = blockPoolLargest / granule;
constexpr unsigned chunkShift = 16;  // a chunk of 64 KiB holds blocks of one class
constexpr std::size_t chunkBytes = std::size_t(1) << chunkShift;
// Address space only: pages are backed as blocks are first carved from
// them. 1 GiB is a thousand times what a photo's tags ever hold live.
constexpr std::size_t rangeBytes = std::size_t(1) << 30;
static_assert(blockPoolLargest % granule == 0 && classCount <= 256, "a class number fits a byte");

struct freeBlock {
  freeBlock* next;
};

// The range: [rangeBase, rangeBase + rangeLimit); rangeLimit stays 0 when
// it could not be reserved, so that no address lies inside it.
std::uintptr_t rangeBase;
std::size_t rangeLimit;
std::atomic<std::size_t> rangeUsed{0};
// The class of each chunk, written before the chunk's first block is
// handed out.
unsigned char chunkClass[rangeBytes >> chunkShift];

thread_local freeBlock* freeLists[classCount];
thread_local char* carveAt[classCount];
thread_local char* carveEnd[classCount];

bool reserveRange() {
  void* p = ::mmap(nullptr, rangeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  rangeBase = reinterpret_cast<std::uintptr_t>(p);
  rangeLimit = rangeBytes;
  return true;
}

// A new chunk of class c for this thread; false when the range is used up.
bool newChunk(std::size_t c) {
  const std::size_t at = rangeUsed.fetch_add(chunkBytes, std::memory_order_relaxed);
  if (at >= rangeLimit || rangeLimit - at < chunkBytes) return false;
  chunkClass[at >> chunkShift] = static_cast<unsigned char>(c);
  const std::size_t blockBytes = (c + 1) * granule;
  carveAt[c] = reinterpret_cast<char*>(rangeBase + at);
  carveEnd[c] = carveAt[c] + chunkBytes / blockBytes * blockBytes;
  return true;
}

}  // namespace

bool blockPoolOwns(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) - rangeBase < rangeLimit;
}

void* blockPoolGet(std::size_t size) {
  // Thread-safe once-only reservation on first use (operator new is called
  // before main).
  static const bool reserved = reserveRange();
  if (reserved && size <= blockPoolLargest) {
    const std::size_t c = size ? (size - 1) / granule : 0;
    if (freeBlock* b = freeLists[c]) {
      freeLists[c] = b->next;
      return b;
    }
    if (carveAt[c] != carveEnd[c] || newChunk(c)) {
      char* p = carveAt[c];
      carveAt[c] += (c + 1) * granule;
      return p;
    }
  }
  return std::malloc(size ? size : 1);
}

void blockPoolPut(void* block) {
  if (!blockPoolOwns(block)) {
    std::free(block);
    return;
  }
  const std::size_t c = chunkClass[(reinterpret_cast<std::uintptr_t>(block) - rangeBase) >> chunkShift];
  freeBlock* b = static_cast<freeBlock*>(block);
  b->next = freeLists[c];
  freeLists[c] = b;
}

// tools/phototag/poolnew.cpp -- phototag's operator new and delete: small
// blocks from the block pool (see blockpool.h), the rest from malloc.
// Built into the program only without the sanitizers, which must see every
// allocation themselves; the over-aligned forms stay the library's. Never
// inlined, so that a checker that replaces new and delete (valgrind)
// replaces all of them, not new alone.
#include <new>

#include "blockpool.h"

[[gnu::noinline]] void* operator new(std::size_t size) {
  if (void* p = blockPoolGet(size)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size) {
  if (void* p = blockPoolGet(size)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return blockPoolGet(size);
}

[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return blockPoolGet(size);
}

[[gnu::noinline]] void operator delete(void* p) noexcept { blockPoolPut(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { blockPoolPut(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { blockPoolPut(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { blockPoolPut(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { blockPoolPut(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { blockPoolPut(p); }

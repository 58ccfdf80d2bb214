// The block pool against plain heap copies: random sizes across the class
// boundaries and beyond the largest class, freed in random order, each
// block's bytes checked against its copy, so that a block handed out twice,
// too small for its size or put back on the wrong class shows as changed
// bytes.
#include "blockpool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct liveBlock {
  char* p;
  std::string copy;  // what the block must hold
};

std::size_t pickSize(std::mt19937& rng) {
  static const std::size_t edges[] = {0, 1, 15, 16, 17, 31, 32, 33, 511, 512, 513, 1008, 1009,
                                      blockPoolLargest - 1, blockPoolLargest, blockPoolLargest + 1};
  switch (rng() % 8) {
    case 0: return edges[rng() % (sizeof edges / sizeof edges[0])];
    case 1: return blockPoolLargest + rng() % 20000;  // malloc's
    default: return rng() % (blockPoolLargest + 1);
  }
}

// Bytes of a seeded linear congruential sequence (cheaper than a draw of
// the generator per byte, and as good at telling blocks apart).
void fill(liveBlock* b, std::size_t size, std::mt19937& rng) {
  b->copy.resize(size);
  std::uint32_t x = rng();
  for (char& c : b->copy) c = char((x = x * 1103515245u + 12345u) >> 24);
  std::memcpy(b->p, b->copy.data(), size);
}

bool intact(const liveBlock& b) { return std::memcmp(b.p, b.copy.data(), b.copy.size()) == 0; }

// Runs `steps` random gets and puts on a live set of up to `most` blocks;
// returns the number of blocks found changed (0 expected).
int churn(unsigned seed, int steps, std::size_t most) {
  std::mt19937 rng(seed);
  std::vector<liveBlock> live;
  int changed = 0;
  for (int step = 0; step < steps; ++step) {
    if (live.size() < most && (live.empty() || rng() % 5 < 3)) {
      const std::size_t size = pickSize(rng);
      liveBlock b{static_cast<char*>(blockPoolGet(size)), {}};
      EXPECT_NE(b.p, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.p) % 16, 0u) << size;
      EXPECT_EQ(blockPoolOwns(b.p), size <= blockPoolLargest) << size;
      fill(&b, size, rng);
      live.push_back(std::move(b));
    } else {
      const std::size_t k = rng() % live.size();
      if (!intact(live[k])) ++changed;
      blockPoolPut(live[k].p);
      live[k] = std::move(live.back());
      live.pop_back();
    }
    // Now and then every live block is checked, and one is rewritten.
    if (step % 4096 == 0 && !live.empty()) {
      for (const liveBlock& b : live) changed += !intact(b);
      liveBlock& b = live[rng() % live.size()];
      fill(&b, b.copy.size(), rng);
    }
  }
  for (liveBlock& b : live) {
    changed += !intact(b);
    blockPoolPut(b.p);
  }
  return changed;
}

}  // namespace

TEST(BlockPool, BlocksKeepTheirBytes) {
  EXPECT_EQ(churn(20140219, 200000, 3000), 0);
  // A second round takes its blocks from the free lists the first filled.
  EXPECT_EQ(churn(7, 100000, 300), 0);
}

TEST(BlockPool, FreedBlockIsTakenAgainBySameClass) {
  void* a = blockPoolGet(40);
  blockPoolPut(a);
  EXPECT_EQ(blockPoolGet(33), a) << "33 and 40 bytes share the 48-byte class";
  void* b = blockPoolGet(48);
  EXPECT_NE(b, a);
  blockPoolPut(b);
  blockPoolPut(a);
  void* small = blockPoolGet(32);
  EXPECT_NE(small, a);
  EXPECT_NE(small, b);
  blockPoolPut(small);
  blockPoolPut(nullptr);
}

TEST(BlockPool, ThreadsAndBlocksFreedByAnother) {
  std::vector<void*> handed(2000);
  std::thread maker([&] {
    for (std::size_t i = 0; i < handed.size(); ++i) {
      handed[i] = blockPoolGet(i % 300);
      std::memset(handed[i], int(i & 0xFF), i % 300);
    }
  });
  maker.join();
  int changed = 0;
  for (std::size_t i = 0; i < handed.size(); ++i) {
    const unsigned char* p = static_cast<const unsigned char*>(handed[i]);
    for (std::size_t k = 0; k < i % 300; ++k) changed += p[k] != (i & 0xFF);
    blockPoolPut(handed[i]);
  }
  EXPECT_EQ(changed, 0);
  int results[2] = {-1, -1};
  std::thread a([&] { results[0] = churn(1, 50000, 500); });
  std::thread b([&] { results[1] = churn(2, 50000, 500); });
  a.join();
  b.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
}

// Drawing text allocates nothing: every glyph is built in the fixed work buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "wormpit/hangul/hangul.h"
#include "wormpit/hangul/johab.h"
#include "tests/hangul/hangul_fixture.h"

using namespace wormpit;

namespace {
std::atomic<long> allocations{0};
}

// Replacing the global operator new makes each plain new in the test program count here. A size of
// 0 asks malloc for 1 byte, because malloc(0) may return null and that would be thrown as
// bad_alloc.
void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

using AllocationTest = HangulTest;

TEST_F(AllocationTest, DrawingTextAllocatesNothing) {
  std::string johab, error;
  ASSERT_TRUE(Utf8ToJohab("빨강 지렁이 점수는 Score 0120 Life 5", johab, error));
  // Read after the conversion, since filling the strings may itself allocate.
  const long before = allocations.load();
  for (int16_t effect = 0; effect <= 3; ++effect) han_->Out(johab.c_str(), 10, 10, 14, effect);
  han_->Out('A', 0, 0, 14, 0);
  EXPECT_EQ(allocations.load() - before, 0);
}

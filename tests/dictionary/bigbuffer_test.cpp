#include "dictionary/bigbuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace tovanel::dictionary {
namespace {

// A large buffer is a mapping of its own, aligned to a huge page, given back whole when it
// grows or goes; a small one stays on the heap.
TEST(LargeAllocator, LargeBuffersAreAlignedMappingsGivenBackWhole) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t before = LargeBytesInUse();
  {
    LargeVector<std::uint32_t> small(1000);
    EXPECT_EQ(LargeBytesInUse(), before);

    LargeVector<std::uint32_t> values(kHugePage / 4 + 1);  // one element past a huge page
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % kHugePage, 0u);
    EXPECT_EQ(LargeBytesInUse(), before + 2 * kHugePage);
    std::iota(values.begin(), values.end(), 0u);
    values.resize(3 * kHugePage / 4);  // grows into a new mapping, the old one goes
    EXPECT_EQ(LargeBytesInUse(), before + 3 * kHugePage);
    EXPECT_EQ(values[kHugePage / 4], kHugePage / 4);  // the contents moved along

    LargeU16String text(kHugePage / 2, u'ア');  // and its terminating null: two huge pages
    EXPECT_EQ(LargeBytesInUse(), before + 5 * kHugePage);
    EXPECT_EQ(text.back(), u'ア');
  }
  EXPECT_EQ(LargeBytesInUse(), before);
}

}  // namespace
}  // namespace tovanel::dictionary

// The byte layer's range check, at the edges where a sum would wrap around.
#include <gtest/gtest.h>

#include <cstdint>

#include "reader/smbios_format.h"

namespace {

TEST(RangeInsideTest, HoldsUpToTheEndAndNeverWrapsAround) {
    constexpr uint64_t kMax = UINT64_MAX;
    struct Case {
        uint64_t offset, length, size;
        bool inside;
    };
    const Case cases[] = {
        {0, 0, 0, true},
        {0, 16, 16, true},
        {15, 1, 16, true},
        {16, 0, 16, true}, // an empty range at the very end
        {15, 2, 16, false},
        {17, 0, 16, false},
        // offset + length wraps to a small number
        {kMax, 2, 16, false},
        {2, kMax, 16, false},
        {kMax - 1, 2, kMax, false},
        {1, kMax, kMax, false},
        {kMax, 0, kMax, true},
        {kMax - 1, 1, kMax, true},
        {0, kMax, kMax, true},
        // 32-bit values whose sum wraps in 32 bits
        {0xFFFFFFF0u, 0x20, 0x10000, false},
        {0x10, 0xFFFFFFF8u, 0x10000, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RangeInside(c.offset, c.length, c.size), c.inside)
            << c.offset << " + " << c.length << " in " << c.size;
    }
}

} // namespace

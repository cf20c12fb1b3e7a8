// brivane replaces the process allocator with mimalloc; this program is linked the same way.
#include <mimalloc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

TEST(ProcessAllocator, MallocAndNewComeFromMimalloc)
{
    void *block = std::malloc(100);
    auto object = std::make_unique<int[]>(1000);
    EXPECT_TRUE(mi_is_in_heap_region(block));
    EXPECT_TRUE(mi_is_in_heap_region(object.get()));
    std::free(block);
}

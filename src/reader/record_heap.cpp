#include "record_heap.h"

#include <cstdint>
#include <cstdlib>

// Under AddressSanitizer the unused part of every block is poisoned, and so
// is a gap after every record and array: an access past the end of one is
// then reported, as it would be for a block of its own.
#if defined(__SANITIZE_ADDRESS__)
#define TOLVDMI_POISON_RECORDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVDMI_POISON_RECORDS 1
#endif
#endif

#ifdef TOLVDMI_POISON_RECORDS
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

constexpr std::size_t kAlignment = 8;
constexpr std::size_t kBlockSize = 64 * 1024;

struct BlockHeader {
    BlockHeader *next;
    std::size_t capacity; // bytes usable after the header
    std::size_t used;
};
constexpr std::size_t kHeaderSize = (sizeof(BlockHeader) + kAlignment - 1) & ~(kAlignment - 1);
#ifdef TOLVDMI_POISON_RECORDS
constexpr std::size_t kGap = kAlignment;
#else
constexpr std::size_t kGap = 0;
#endif

AcquireBlockFn acquireBlock = std::malloc;
ReleaseBlockFn releaseBlock = std::free;
BlockHeader *newestBlock = nullptr;
std::size_t bytesInUse = 0;

uint8_t *BlockData(BlockHeader *block) {
    return reinterpret_cast<uint8_t *>(block) + kHeaderSize;
}

BlockHeader *AddBlock(std::size_t minimum) {
    std::size_t capacity = minimum > kBlockSize - kHeaderSize ? minimum : kBlockSize - kHeaderSize;
    auto *block = static_cast<BlockHeader *>(acquireBlock(kHeaderSize + capacity));
    if (block == nullptr) {
        return nullptr;
    }
    block->next = newestBlock;
    block->capacity = capacity;
    block->used = 0;
    newestBlock = block;
    ASAN_POISON_MEMORY_REGION(BlockData(block), capacity);
    return block;
}

// The slow path of AllocateRecordMemory, kept out of line so that the common
// case, carving from the newest block, stays a few instructions.
__attribute__((noinline)) void *AllocateFromNewBlock(std::size_t size, std::size_t rounded) {
    BlockHeader *block = AddBlock(rounded + kGap);
    if (block == nullptr) {
        return nullptr;
    }
    block->used = rounded + kGap;
    bytesInUse += rounded;
    ASAN_UNPOISON_MEMORY_REGION(BlockData(block), size);
    return BlockData(block);
}

} // namespace

void SetRecordHeapProvider(AcquireBlockFn acquire, ReleaseBlockFn release) {
    acquireBlock = acquire != nullptr ? acquire : std::malloc;
    releaseBlock = release != nullptr ? release : std::free;
}

void *AllocateRecordMemory(std::size_t size) {
    // Every record and array is far below this; the cap keeps the rounding
    // below from wrapping.
    if (size > SIZE_MAX / 2) {
        return nullptr;
    }
    std::size_t rounded = (size + kAlignment - 1) & ~(kAlignment - 1);
    BlockHeader *block = newestBlock;
    if (block == nullptr || block->capacity - block->used < rounded + kGap) {
        return AllocateFromNewBlock(size, rounded);
    }
    void *result = BlockData(block) + block->used;
    ASAN_UNPOISON_MEMORY_REGION(result, size);
    block->used += rounded + kGap;
    bytesInUse += rounded;
    return result;
}

void ReleaseRecordMemory() {
    while (newestBlock != nullptr) {
        BlockHeader *next = newestBlock->next;
        ASAN_UNPOISON_MEMORY_REGION(BlockData(newestBlock), newestBlock->capacity);
        releaseBlock(newestBlock);
        newestBlock = next;
    }
    bytesInUse = 0;
}

std::size_t RecordMemoryInUse() {
    return bytesInUse;
}

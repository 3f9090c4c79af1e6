#include "record_heap.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kAlignment = 8;
constexpr std::size_t kBlockSize = 64 * 1024;

struct BlockHeader {
    BlockHeader *next;
    std::size_t capacity; // bytes usable after the header
    std::size_t used;
};
constexpr std::size_t kHeaderSize = (sizeof(BlockHeader) + kAlignment - 1) & ~(kAlignment - 1);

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
    return block;
}

// The slow path of AllocateRecordMemory, kept out of line so that the common
// case, carving from the newest block, stays a few instructions.
__attribute__((noinline)) void *AllocateFromNewBlock(std::size_t rounded) {
    BlockHeader *block = AddBlock(rounded);
    if (block == nullptr) {
        return nullptr;
    }
    block->used = rounded;
    bytesInUse += rounded;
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
    if (block == nullptr || block->capacity - block->used < rounded) {
        return AllocateFromNewBlock(rounded);
    }
    void *result = BlockData(block) + block->used;
    block->used += rounded;
    bytesInUse += rounded;
    return result;
}

void ReleaseRecordMemory() {
    while (newestBlock != nullptr) {
        BlockHeader *next = newestBlock->next;
        releaseBlock(newestBlock);
        newestBlock = next;
    }
    bytesInUse = 0;
}

std::size_t RecordMemoryInUse() {
    return bytesInUse;
}

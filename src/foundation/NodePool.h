#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Blocks for the small objects that trees are made of, by the hundred thousand: element
// tree members and lists. Freed blocks are kept per size and per thread and used again,
// so that making and freeing a large tree costs a few instructions per node and leaves
// the general allocator nothing to tidy up. Blocks move between threads in batches; a
// thread that ends hands its blocks on, and the rest of the chunk it was cutting. The
// memory stays with the pool for reuse.
// Blocks over kMaxPooledSize bytes come from the general allocator.
namespace nodepool {

constexpr size_t kMaxPooledSize = 256;

void* Allocate(size_t size);
void Free(void* block, size_t size);
// Bytes the pool has taken from the general allocator for blocks so far.
size_t ReservedBytes();

// Blocks cut one after another from large chunks of their own, for a reader that builds a
// tree in one go. A block costs a few instructions and no bookkeeping beyond a count per
// chunk; a chunk goes back to the system as soon as the last block cut from it is freed,
// from whatever thread, so a tree read, used and freed leaves nothing behind. An arena is
// used by one thread at a time; blocks outlive it.
class Arena {
public:
    Arena() = default;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // A block of `size` bytes (at most kMaxArenaBlock), aligned for any pooled class.
    void* Allocate(size_t size);
    // Frees a block that an arena cut.
    static void Free(void* block);

    static constexpr size_t kMaxArenaBlock = 16 * 1024;

private:
    struct Chunk;
    // Hands the current chunk's count over to its blocks.
    void Close();

    Chunk* chunk_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    int64_t cut_ = 0;
};

// Bytes held in arena chunks at present (cut blocks not yet freed keep theirs).
size_t ArenaBytes();

}  // namespace nodepool

// Gives a class (and the classes derived from it) its blocks from the pool. Under the
// address and thread sanitizers such classes keep the general allocator, so that the
// sanitizers see each node made and freed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIVORA_NODE_POOL_IN_USE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIVORA_NODE_POOL_IN_USE 0
#endif
#endif
#ifndef KIVORA_NODE_POOL_IN_USE
#define KIVORA_NODE_POOL_IN_USE 1
#endif

namespace nodepool {
// A block for a tree node of a size known only when it is made: from the pool, or from
// the general allocator where the pool is not in use.
inline void* AllocateNode(size_t size) {
#if KIVORA_NODE_POOL_IN_USE
    return Allocate(size);
#else
    return ::operator new(size);
#endif
}
inline void FreeNode(void* block, size_t size) {
#if KIVORA_NODE_POOL_IN_USE
    Free(block, size);
#else
    (void)size;
    ::operator delete(block);
#endif
}
}  // namespace nodepool

#if KIVORA_NODE_POOL_IN_USE
#define KIVORA_POOLED_NODE                                                      \
    static void* operator new(size_t size) { return nodepool::Allocate(size); } \
    static void operator delete(void* block, size_t size) { nodepool::Free(block, size); }
#else
#define KIVORA_POOLED_NODE
#endif

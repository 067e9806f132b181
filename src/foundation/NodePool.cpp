#include "foundation/NodePool.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace nodepool {

namespace {

// Pooled classes need no more than pointer alignment.
constexpr size_t kGranule = 8;
constexpr size_t kClasses = kMaxPooledSize / kGranule;
// Free blocks are held in magazines: arrays of this many block addresses.
constexpr uint32_t kMagazineSize = 256;
// How many blocks ahead of the one taken the pool fetches into the cache.
constexpr uint32_t kPrefetchAhead = 4;
// Fresh blocks are cut from chunks of this size.
constexpr size_t kChunkSize = 256 * 1024;

// Free blocks are kept by address in arrays, not linked through the blocks: a freed block
// is seldom in the cache, and taking one must not wait for its memory.
struct Magazine {
    uint32_t count = 0;
    void* blocks[kMagazineSize];

    bool Empty() const { return count == 0; }
    bool Full() const { return count == kMagazineSize; }
};

// Magazines that threads handed on, shared by all threads; the last one in goes out
// first, as its blocks are the likeliest to be in a cache. Never destroyed: blocks may be
// freed during the process's exit.
struct Depot {
    std::mutex mutex;
    std::vector<Magazine*> loaded[kClasses];
    std::vector<Magazine*> empty;
    // What ended threads left uncut of their last chunks, for the next thread that cuts:
    // a worker started for each plan load (or download) would otherwise take a chunk of its
    // own and leave most of it unused for good.
    std::vector<std::pair<char*, char*>> uncut;

    void PutUncut(char* begin, char* end) {
        if (end - begin < static_cast<std::ptrdiff_t>(kMaxPooledSize)) return;
        std::lock_guard<std::mutex> hold(mutex);
        uncut.emplace_back(begin, end);
    }
    std::pair<char*, char*> TakeUncut() {
        std::lock_guard<std::mutex> hold(mutex);
        if (uncut.empty()) return {nullptr, nullptr};
        const std::pair<char*, char*> span = uncut.back();
        uncut.pop_back();
        return span;
    }

    void PutLoaded(size_t c, Magazine* m) {
        std::lock_guard<std::mutex> hold(mutex);
        loaded[c].push_back(m);
    }
    Magazine* TakeLoaded(size_t c) {
        std::lock_guard<std::mutex> hold(mutex);
        if (loaded[c].empty()) return nullptr;
        Magazine* m = loaded[c].back();
        loaded[c].pop_back();
        return m;
    }
    void PutEmpty(Magazine* m) {
        std::lock_guard<std::mutex> hold(mutex);
        empty.push_back(m);
    }
    Magazine* TakeEmpty() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (!empty.empty()) {
                Magazine* m = empty.back();
                empty.pop_back();
                return m;
            }
        }
        return new Magazine;
    }
    void Put(size_t c, Magazine* m) {
        if (!m) return;
        if (m->Empty())
            PutEmpty(m);
        else
            PutLoaded(c, m);
    }
};

std::atomic<size_t> g_reserved{0};

Depot& TheDepot() {
    static Depot* depot = new Depot;
    return *depot;
}

// Per thread and size: the magazine in use and a spare, so that a thread that frees and
// makes blocks around a magazine's edge does not go to the depot each time.
// Trivially destructible, so that it stays usable while the thread's other objects are
// destroyed; CacheHandOver gives its magazines to the depot when the thread ends.
struct ThreadCache {
    Magazine* current[kClasses] = {};
    Magazine* spare[kClasses] = {};
    char* fresh = nullptr;
    char* freshEnd = nullptr;
    bool handOverArmed = false;
    bool ended = false;

    void HandOver() {
        Depot& depot = TheDepot();
        for (size_t c = 0; c < kClasses; ++c) {
            depot.Put(c, current[c]);
            depot.Put(c, spare[c]);
            current[c] = spare[c] = nullptr;
        }
        depot.PutUncut(fresh, freshEnd);
        fresh = freshEnd = nullptr;
        ended = true;
    }

    void Arm(size_t c) {
        if (!current[c]) current[c] = TheDepot().TakeEmpty();
        if (!spare[c]) spare[c] = TheDepot().TakeEmpty();
    }

    void* Allocate(size_t c) {
        Arm(c);
        Magazine*& m = current[c];
        if (m->Empty()) {
            if (!spare[c]->Empty()) {
                std::swap(m, spare[c]);
            } else if (Magazine* loaded = TheDepot().TakeLoaded(c)) {
                TheDepot().PutEmpty(m);
                m = loaded;
            } else {
                return Cut((c + 1) * kGranule);
            }
        }
        void* block = m->blocks[--m->count];
        // A freed block is seldom in the cache; the ones taken next are fetched meanwhile.
        if (m->count >= kPrefetchAhead) {
            char* later = static_cast<char*>(m->blocks[m->count - kPrefetchAhead]);
            __builtin_prefetch(later, 1);
            __builtin_prefetch(later + 64, 1);
        }
        return block;
    }

    void Free(void* block, size_t c) {
        Arm(c);
        Magazine*& m = current[c];
        if (m->Full()) {
            if (spare[c]->Empty()) {
                std::swap(m, spare[c]);
            } else {
                TheDepot().PutLoaded(c, spare[c]);
                spare[c] = m;
                m = TheDepot().TakeEmpty();
            }
        }
        m->blocks[m->count++] = block;
    }

    void* Cut(size_t size) {
        if (static_cast<size_t>(freshEnd - fresh) < size) {
            // What is left of the old chunk is too small for this size; it stays unused.
            // Cutting goes on where an ended thread stopped, if one left enough.
            const std::pair<char*, char*> left = TheDepot().TakeUncut();
            fresh = left.first;
            freshEnd = left.second;
        }
        if (static_cast<size_t>(freshEnd - fresh) < size) {
            fresh = static_cast<char*>(std::malloc(kChunkSize));
            if (!fresh) throw std::bad_alloc();
            g_reserved.fetch_add(kChunkSize, std::memory_order_relaxed);
            freshEnd = fresh + kChunkSize;
        }
        void* block = fresh;
        fresh += size;
        return block;
    }
};

thread_local ThreadCache t_cache;

struct CacheHandOver {
    ~CacheHandOver() { t_cache.HandOver(); }
    bool armed = false;
};
thread_local CacheHandOver t_handOver;

// The thread's cache, with its hand-over at the thread's end arranged on first use.
ThreadCache& Cache() {
    ThreadCache& cache = t_cache;
    if (!cache.handOverArmed) {
        cache.handOverArmed = true;
        // The first use of the object registers its destructor for this thread.
        t_handOver.armed = true;
    }
    return cache;
}

size_t ClassOf(size_t size) {
    return (size + kGranule - 1) / kGranule - 1;
}

}  // namespace

void* Allocate(size_t size) {
    if (size == 0 || size > kMaxPooledSize) return ::operator new(size);
    ThreadCache& cache = Cache();
    if (cache.ended) {
        // The thread is ending: its blocks were handed on already.
        void* block = std::malloc(kGranule * (ClassOf(size) + 1));
        if (!block) throw std::bad_alloc();
        g_reserved.fetch_add(kGranule * (ClassOf(size) + 1), std::memory_order_relaxed);
        return block;
    }
    return cache.Allocate(ClassOf(size));
}

void Free(void* block, size_t size) {
    if (!block) return;
    if (size == 0 || size > kMaxPooledSize) {
        ::operator delete(block);
        return;
    }
    ThreadCache& cache = Cache();
    if (cache.ended) {
        // The thread is ending: the block goes to the depot in a magazine of its own.
        Magazine* m = TheDepot().TakeEmpty();
        m->blocks[m->count++] = block;
        TheDepot().PutLoaded(ClassOf(size), m);
        return;
    }
    cache.Free(block, ClassOf(size));
}


size_t ReservedBytes() {
    return g_reserved.load(std::memory_order_relaxed);
}

// ---- Arena ---------------------------------------------------------------------------

namespace {

// Chunks are this large and aligned to their size, so that a block finds its chunk's
// header by its address.
constexpr size_t kArenaChunkSize = 256 * 1024;
// A chunk's count starts this high while blocks are still cut from it, so that blocks
// freed meanwhile never bring it to zero.
constexpr int64_t kOpenBias = int64_t(1) << 40;
// Free chunks kept for the next reader instead of going back to the system at once: up to
// 32 MiB, the trees of a usual plan, so that reading one again neither maps its chunks
// anew nor faults in and clears their pages (that cost ten times the reading itself).
// A larger tree gives the rest back when it goes.
constexpr size_t kKeptChunks = 32 * 1024 * 1024 / kArenaChunkSize;

std::atomic<size_t> g_arenaBytes{0};
std::mutex g_keptMutex;
std::vector<void*>* g_kept = nullptr;

void* MapChunk() {
    {
        std::lock_guard<std::mutex> hold(g_keptMutex);
        if (g_kept && !g_kept->empty()) {
            void* chunk = g_kept->back();
            g_kept->pop_back();
            return chunk;
        }
    }
    // Twice the size, then the parts outside one aligned chunk are given back.
    const size_t span = 2 * kArenaChunkSize;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kArenaChunkSize - 1) & ~uintptr_t(kArenaChunkSize - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t tail = aligned + kArenaChunkSize;
    if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
#ifdef MADV_POPULATE_WRITE
    // The whole chunk is about to be written: its pages are made in one call instead of
    // a fault each (a kernel without the advice makes them as they are touched).
    madvise(reinterpret_cast<void*>(aligned), kArenaChunkSize, MADV_POPULATE_WRITE);
#endif
    g_arenaBytes.fetch_add(kArenaChunkSize, std::memory_order_relaxed);
    return reinterpret_cast<void*>(aligned);
}

void UnmapChunk(void* chunk) {
    {
        std::lock_guard<std::mutex> hold(g_keptMutex);
        if (!g_kept) g_kept = new std::vector<void*>;
        if (g_kept->size() < kKeptChunks) {
            g_kept->push_back(chunk);
            return;
        }
    }
    munmap(chunk, kArenaChunkSize);
    g_arenaBytes.fetch_sub(kArenaChunkSize, std::memory_order_relaxed);
}

}  // namespace

struct Arena::Chunk {
    std::atomic<int64_t> live;
};

namespace {
// Blocks are cut after the chunk's count, which takes one granule.
constexpr size_t kChunkHeader = kGranule;
static_assert(sizeof(std::atomic<int64_t>) <= kChunkHeader);
}  // namespace

Arena::~Arena() {
    Close();
}

void Arena::Close() {
    if (!chunk_) return;
    Chunk* chunk = chunk_;
    chunk_ = nullptr;
    next_ = end_ = nullptr;
    if (chunk->live.fetch_add(cut_ - kOpenBias, std::memory_order_acq_rel) + (cut_ - kOpenBias) == 0)
        UnmapChunk(chunk);
    cut_ = 0;
}

void* Arena::Allocate(size_t size) {
#if !KIVORA_NODE_POOL_IN_USE
    // The sanitizers see every block made and freed.
    return ::operator new(size);
#endif
    size = (size + kGranule - 1) & ~(kGranule - 1);
    if (size > kMaxArenaBlock) throw std::bad_alloc();
    if (static_cast<size_t>(end_ - next_) < size) {
        Close();
        void* raw = MapChunk();
        chunk_ = new (raw) Chunk{{kOpenBias}};
        next_ = static_cast<char*>(raw) + kChunkHeader;
        end_ = static_cast<char*>(raw) + kArenaChunkSize;
    }
    void* block = next_;
    next_ += size;
    ++cut_;
    // Blocks are written as soon as they are cut, in address order: the lines a few
    // blocks on are fetched meanwhile (a fresh chunk's lines are in no cache).
    __builtin_prefetch(next_ + 1024, 1);
    return block;
}

void Arena::Free(void* block) {
#if !KIVORA_NODE_POOL_IN_USE
    ::operator delete(block);
    return;
#endif
    if (!block) return;
    auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) &
                                           ~uintptr_t(kArenaChunkSize - 1));
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1) UnmapChunk(chunk);
}

size_t ArenaBytes() {
    return g_arenaBytes.load(std::memory_order_relaxed);
}

}  // namespace nodepool

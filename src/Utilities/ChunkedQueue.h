#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace vantorel {

// A first-in, first-out queue kept in chunks of a fixed number of values,
// for a stream whose producer adds on one thread while its consumer takes
// on another (the caller holds their common lock). A used-up chunk is kept
// for the producer to fill again, and taking never frees one: freeing on the
// consumer's thread what the producer's thread allocated waits on that
// thread's allocator, and when the freed chunk was the last in use of that
// allocator's region, the consumer handed the whole region back to the
// system, with every page the producer had touched in it (over 10 ms of the
// main thread at the end of a long walk). The producer takes the chunks
// kept beyond a handful with `takeSurplus` and frees them on its own thread.
template <typename T, std::size_t ChunkCount = 64, typename Allocator = std::allocator<std::byte>>
class ChunkedQueue {
    static_assert(ChunkCount > 0);
    // Spare chunks kept beyond this go to the producer to free: a burst
    // leaves no more memory held than a handful of chunks.
    static constexpr std::size_t sparesKept = 8;

    struct Chunk {
        Chunk* next = nullptr;
        alignas(T) std::byte storage[sizeof(T) * ChunkCount];
        T* slot(std::size_t index) { return reinterpret_cast<T*>(storage) + index; }
    };
    using ChunkAllocator = typename std::allocator_traits<Allocator>::template rebind_alloc<Chunk>;
    using ChunkTraits = std::allocator_traits<ChunkAllocator>;

    static void freeChain(ChunkAllocator& allocator, Chunk* chunk) {
        while (chunk) {
            Chunk* next = chunk->next;
            std::destroy_at(chunk);
            ChunkTraits::deallocate(allocator, chunk, 1);
            chunk = next;
        }
    }

public:
    // Chunks handed over by `takeSurplus`, freed when this lets go of them,
    // on the thread that does.
    class Surplus {
    public:
        Surplus() = default;
        Surplus(Surplus&& other) noexcept
            : allocator_(other.allocator_), chunks_(std::exchange(other.chunks_, nullptr)) {}
        Surplus& operator=(Surplus&& other) noexcept {
            std::swap(allocator_, other.allocator_);
            std::swap(chunks_, other.chunks_);
            return *this;
        }
        ~Surplus() { freeChain(allocator_, chunks_); }
        bool empty() const { return chunks_ == nullptr; }

    private:
        friend class ChunkedQueue;
        Surplus(const ChunkAllocator& allocator, Chunk* chunks) : allocator_(allocator), chunks_(chunks) {}
        ChunkAllocator allocator_{};
        Chunk* chunks_ = nullptr;
    };

    explicit ChunkedQueue(const Allocator& allocator = Allocator()) : allocator_(allocator) {}
    ChunkedQueue(const ChunkedQueue&) = delete;
    ChunkedQueue& operator=(const ChunkedQueue&) = delete;
    ~ChunkedQueue() {
        clear();
        freeChain(allocator_, head_);
        freeChain(allocator_, spares_);
    }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    void push_back(T value) {
        if (!tail_ || tailIndex_ == ChunkCount) appendChunk();
        std::construct_at(tail_->slot(tailIndex_), std::move(value));
        ++tailIndex_;
        ++size_;
    }

    T& front() { return *std::launder(head_->slot(headIndex_)); }

    void pop_front() {
        std::destroy_at(std::launder(head_->slot(headIndex_)));
        ++headIndex_;
        --size_;
        if (headIndex_ == ChunkCount) {
            Chunk* used = std::exchange(head_, head_->next);
            headIndex_ = 0;
            if (!head_) {
                tail_ = nullptr;
                tailIndex_ = 0;
            }
            keepSpare(used);
        } else if (size_ == 0) {
            // The one chunk left is empty: it is filled again from its start.
            headIndex_ = 0;
            tailIndex_ = 0;
        }
    }

    void clear() {
        while (!empty()) pop_front();
    }

    // The spare chunks beyond the few kept, for the producer to free where
    // it stands (outside the common lock).
    Surplus takeSurplus() {
        if (spareCount_ <= sparesKept) return {};
        Chunk* last = spares_;
        for (std::size_t kept = 1; kept < sparesKept; ++kept) last = last->next;
        Chunk* surplus = std::exchange(last->next, nullptr);
        spareCount_ = sparesKept;
        return Surplus(allocator_, surplus);
    }

private:
    void appendChunk() {
        Chunk* chunk = spares_;
        if (chunk) {
            spares_ = chunk->next;
            --spareCount_;
            chunk->next = nullptr;
        } else {
            chunk = ChunkTraits::allocate(allocator_, 1);
            std::construct_at(chunk);
        }
        if (tail_)
            tail_->next = chunk;
        else
            head_ = chunk;
        tail_ = chunk;
        tailIndex_ = 0;
    }

    // The chunk goes in front, so the spares taken back first are the ones
    // used last, still in the cache; those left behind are the surplus.
    void keepSpare(Chunk* chunk) {
        chunk->next = spares_;
        spares_ = chunk;
        ++spareCount_;
    }

    Chunk* head_ = nullptr;  // values from `headIndex_` on
    Chunk* tail_ = nullptr;  // values before `tailIndex_`
    std::size_t headIndex_ = 0;
    std::size_t tailIndex_ = 0;
    std::size_t size_ = 0;
    Chunk* spares_ = nullptr;
    std::size_t spareCount_ = 0;
    [[no_unique_address]] ChunkAllocator allocator_;
};

}  // namespace vantorel

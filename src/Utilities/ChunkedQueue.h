#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace vantorel {

// A first-in, first-out queue kept in chunks of a fixed number of values,
// for a stream whose producer adds on one thread while its consumer takes
// on another (the caller holds their common lock). A used-up chunk is kept
// for the producer to fill again instead of being freed, up to a few of
// them: freeing on the consumer's thread what the producer's thread
// allocated waits on that thread's allocator, and a queue of one allocation
// a value (as `std::deque` makes for values of more than a few hundred
// bytes) made the consumer wait once for every value.
template <typename T, std::size_t ChunkCount = 64>
class ChunkedQueue {
    static_assert(ChunkCount > 0);
    // Spare chunks kept beyond this are freed: a burst leaves no more
    // memory held than a handful of chunks.
    static constexpr std::size_t sparesKept = 8;

    struct Chunk {
        Chunk* next = nullptr;
        alignas(T) std::byte storage[sizeof(T) * ChunkCount];
        T* slot(std::size_t index) { return reinterpret_cast<T*>(storage) + index; }
    };

public:
    ChunkedQueue() = default;
    ChunkedQueue(const ChunkedQueue&) = delete;
    ChunkedQueue& operator=(const ChunkedQueue&) = delete;
    ~ChunkedQueue() {
        clear();
        freeChain(head_);
        freeChain(spares_);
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

private:
    void appendChunk() {
        Chunk* chunk = spares_;
        if (chunk) {
            spares_ = chunk->next;
            --spareCount_;
            chunk->next = nullptr;
        } else {
            chunk = new Chunk;
        }
        if (tail_)
            tail_->next = chunk;
        else
            head_ = chunk;
        tail_ = chunk;
        tailIndex_ = 0;
    }

    void keepSpare(Chunk* chunk) {
        if (spareCount_ == sparesKept) {
            delete chunk;
            return;
        }
        chunk->next = spares_;
        spares_ = chunk;
        ++spareCount_;
    }

    static void freeChain(Chunk* chunk) {
        while (chunk) delete std::exchange(chunk, chunk->next);
    }

    Chunk* head_ = nullptr;  // values from `headIndex_` on
    Chunk* tail_ = nullptr;  // values before `tailIndex_`
    std::size_t headIndex_ = 0;
    std::size_t tailIndex_ = 0;
    std::size_t size_ = 0;
    Chunk* spares_ = nullptr;
    std::size_t spareCount_ = 0;
};

}  // namespace vantorel

/*
 * Runs a producer thread and a reader over one fixed set of chunks, which circulate from Free to
 * the producer, on to Filled and back to Free once read out. That set bounds the memory, and an
 * empty Free list makes the producer wait. Mutex guards both lists, Ended and Failure, and Changed
 * wakes whichever side is waiting. The end or an error is seen only after the filled chunks are
 * used up.
 */
#include "updates/base/ReadAheadStream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "updates/base/Bytes.h"

namespace aw {

namespace {

struct Chunk {
    Bytes Data;
    std::size_t Length = 0;  // bytes of Data that hold content
    std::size_t Taken = 0;   // of those, bytes the reader has had
};

}  // namespace

struct ReadAheadStream::State {
    State(std::unique_ptr<ReadableStream> stream, std::size_t chunk_size, std::size_t chunks)
        : Inner(std::move(stream)) {
        // At least one chunk of one byte: with none the producer would wait forever, and an empty
        // buffer can only yield 0 bytes, which counts as the end.
        for (std::size_t i = 0; i < std::max<std::size_t>(chunks, 1); ++i) {
            Free.push_back(Chunk{Bytes(std::max<std::size_t>(chunk_size, 1))});
        }
    }

    // The thread's whole life: fill free chunks until the inner stream ends
    // or fails, or the stream is destroyed.
    void Produce(const std::stop_token& stop) noexcept {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(Mutex);
                // False means a stop was requested while no chunk was free.
                if (!Changed.wait(lock, stop, [this] { return !Free.empty(); })) {
                    return;
                }
                chunk = std::move(Free.back());
                Free.pop_back();
            }
            bool ended = false;
            std::exception_ptr failure;
            try {
                // Reads without the lock, so the reader can drain filled chunks meanwhile; the
                // chunk belongs to this thread alone.
                chunk.Length = Inner->Read(chunk.Data);
                ended = chunk.Length == 0;
            } catch (...) {
                failure = std::current_exception();
                ended = true;
            }
            const std::lock_guard lock(Mutex);
            if (ended) {
                Ended = true;
                Failure = std::move(failure);
            } else {
                chunk.Taken = 0;
                Filled.push_back(std::move(chunk));
            }
            Changed.notify_all();
            if (ended) {
                return;
            }
        }
    }

    std::size_t Consume(std::span<std::byte> buffer) {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [this] { return !Filled.empty() || Ended; });
        // Ended and Failure stay set, so later reads give the same end or error again.
        if (Filled.empty()) {
            if (Failure) {
                std::rethrow_exception(Failure);
            }
            return 0;
        }
        Chunk& front = Filled.front();
        // A read never spans chunks: with 60 of 100 bytes taken, a buffer of 64 gets 40.
        const std::size_t count = std::min(buffer.size(), front.Length - front.Taken);
        std::memcpy(buffer.data(), front.Data.data() + front.Taken, count);
        front.Taken += count;
        if (front.Taken == front.Length) {
            Free.push_back(std::move(front));
            Filled.pop_front();
            Changed.notify_all();
        }
        return count;
    }

    std::unique_ptr<ReadableStream> Inner;
    std::mutex Mutex;
    std::condition_variable_any Changed;
    std::vector<Chunk> Free;
    std::deque<Chunk> Filled;
    bool Ended = false;
    std::exception_ptr Failure;
    // Last: started once everything above exists, stopped and joined first.
    std::jthread Thread;
};

ReadAheadStream::ReadAheadStream(std::unique_ptr<ReadableStream> inner, std::size_t chunk_size,
                                 std::size_t chunks)
    : state_(std::make_unique<State>(std::move(inner), chunk_size, chunks)) {
    state_->Thread =
        std::jthread([state = state_.get()](const std::stop_token& stop) { state->Produce(stop); });
}

ReadAheadStream::~ReadAheadStream() = default;

std::size_t ReadAheadStream::Read(std::span<std::byte> buffer) {
    // An empty buffer returns at once, without waiting or reporting an error.
    if (buffer.empty()) {
        return 0;
    }
    return state_->Consume(buffer);
}

}  // namespace aw

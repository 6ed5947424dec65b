// The one parallel loop of the thickness methods over the node face entries: threads, chunks
// and progress in one place, so that a method is only its own idea.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace vorn_analysis {

/// The number of threads `threads` asks for (0: the machine's cores).
int ThreadCount(int threads);

/// Calls `run(w)` once for every `w` in [0, `workers`) and returns when all have returned: `w` 0
/// on the calling thread, the others on threads kept from one call to the next (starting a dozen
/// threads took 0.75 ms, as long as a small part's whole pass), or on threads of their own while
/// another call holds the kept ones (a loop inside a loop's work, or two loops at once). A thread
/// the system cannot start leaves its `w` out. `run` must not throw.
void RunOnWorkers(int workers, std::function<void(int)> const& run);

/// Calls `work(e, scratch)` once for every `e` in [0, `total`), on up to `threads` threads (0: all
/// cores), each with its own `Scratch` (default-made; its scratch space and its counts, kept on
/// the worker's own stack so that workers share no cache line). Entries are taken in chunks in
/// any order, so `work` must write only what belongs to `e` for the results to be the same bit
/// for bit on any number of threads. `progress` (may be empty) is told the share done now and
/// then, from the calling thread. Returns every worker's scratch, for its counts to be added up.
/// Throws the first exception `work` threw on any thread, once every worker has stopped; a thread
/// the system cannot start leaves its share to the others (entries are claimed chunk by chunk, so
/// the results stay the same). `chunk` entries are taken at a time
/// (a few large pieces of work take 1).
template <class Scratch, class Work>
std::vector<Scratch> ForEachEntry(std::size_t total, int threads,
                                  std::function<void(double)> const& progress, Work const& work,
                                  std::size_t chunk = 256) {
    std::size_t const kChunk = std::max<std::size_t>(1, chunk);
    std::atomic<std::size_t> next{0};
    int const workers = std::max(
        1, std::min(ThreadCount(threads), static_cast<int>((total + kChunk - 1) / kChunk)));
    std::vector<Scratch> scratches(workers);
    // A worker that throws (memory running out) stops every worker at its next chunk; the first
    // exception reaches the caller once all have been joined, never std::terminate.
    std::atomic<bool> failed{false};
    std::exception_ptr first_failure;
    std::mutex failure_lock;
    auto run = [&](int w) {
        try {
            Scratch own;
            while (!failed.load(std::memory_order_relaxed)) {
                std::size_t const first = next.fetch_add(kChunk);
                if (first >= total) break;
                std::size_t const last = std::min(total, first + kChunk);
                for (std::size_t e = first; e < last; ++e)
                    work(e, own);
                if (w == 0 && progress) progress(static_cast<double>(last) / total);
            }
            scratches[w] = std::move(own);
        } catch (...) {
            std::lock_guard<std::mutex> hold(failure_lock);
            if (!first_failure) first_failure = std::current_exception();
            failed = true;
        }
    };
    RunOnWorkers(workers, run);
    if (first_failure) std::rethrow_exception(first_failure);
    return scratches;
}

}  // namespace vorn_analysis

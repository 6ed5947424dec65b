// The threads of the thickness methods' parallel loops, kept from one loop to the next.
#include "entry_loop.h"

#include <condition_variable>
#include <cstdint>
#include <system_error>
#include <thread>

namespace vorn_analysis {
namespace {

// Whether this thread is working in a loop on the kept threads: a loop inside that loop's work
// starts threads of its own.
thread_local bool in_kept_loop = false;

// Threads that wait between loops: a loop wakes as many as it needs and waits for them.
class KeptWorkers {
public:
    static KeptWorkers& Shared() {
        static KeptWorkers workers;
        return workers;
    }
    ~KeptWorkers();

    // Runs `run` on `workers` workers with the kept threads; false, having run nothing, while
    // another loop holds them.
    bool TryRun(int workers, std::function<void(int)> const& run);

private:
    void StartUpTo(int helpers);
    void Serve(int w, std::uint64_t seen);

    std::mutex held_;  // by the loop that uses the threads
    std::mutex lock_;  // guards what follows
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;  // thread i serves worker i + 1
    std::function<void(int)> const* run_ = nullptr;
    int workers_ = 0;  // of the loop under way
    int running_ = 0;  // kept threads still in it
    std::uint64_t round_ = 0;
    bool stopping_ = false;
};

KeptWorkers::~KeptWorkers() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

bool KeptWorkers::TryRun(int workers, std::function<void(int)> const& run) {
    if (in_kept_loop) return false;
    std::unique_lock<std::mutex> held(held_, std::try_to_lock);
    if (!held.owns_lock()) return false;
    StartUpTo(workers - 1);
    int const helpers = std::min(workers - 1, static_cast<int>(threads_.size()));
    {
        std::lock_guard<std::mutex> hold(lock_);
        run_ = &run;
        workers_ = helpers + 1;
        running_ = helpers;
        ++round_;
    }
    wake_.notify_all();
    in_kept_loop = true;
    run(0);
    in_kept_loop = false;
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return running_ == 0; });
    run_ = nullptr;
    return true;
}

void KeptWorkers::StartUpTo(int helpers) {
    // Only the holder changes the round, so a new thread starts at the last one, already done.
    while (static_cast<int>(threads_.size()) < helpers) {
        try {
            threads_.emplace_back(&KeptWorkers::Serve, this, static_cast<int>(threads_.size()) + 1,
                                  round_);
        } catch (std::system_error const&) {
            return;
        }
    }
}

void KeptWorkers::Serve(int w, std::uint64_t seen) {
    in_kept_loop = true;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
        if (w >= workers_) continue;
        std::function<void(int)> const& run = *run_;
        hold.unlock();
        run(w);
        hold.lock();
        if (--running_ == 0) done_.notify_one();
    }
}

// `run` on threads of its own, for a loop that finds the kept threads held.
void RunOnOwnThreads(int workers, std::function<void(int)> const& run) {
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(workers));
    for (int w = 1; w < workers; ++w) {
        try {
            pool.emplace_back(run, w);
        } catch (std::system_error const&) {
            break;
        }
    }
    run(0);
    for (std::thread& t : pool)
        t.join();
}

}  // namespace

void RunOnWorkers(int workers, std::function<void(int)> const& run) {
    if (workers <= 1) {
        run(0);
        return;
    }
    if (!KeptWorkers::Shared().TryRun(workers, run)) RunOnOwnThreads(workers, run);
}

}  // namespace vorn_analysis

// A small pool of threads over a counter of tasks, started and joined for each use.
#include "plot/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vorn_plot {
namespace {

// Hands the indices below a count to the calling thread and its helpers through one shared atomic
// counter, so a slow task never holds back indices already dealt to its thread. A stored thread
// count of 0 stands for one per core and is read when a caller gives no count of its own.
// Exceptions wait in a slot per index until the helpers are joined.
std::atomic<int> g_threads{0};

}  // namespace

int PlotThreads() {
    int const set = g_threads.load();
    if (set > 0) return set;
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of one.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void SetPlotThreads(int threads) {
    g_threads.store(std::max(0, threads));
}

void RunSideBySide(std::size_t count, int threads, std::function<void(std::size_t)> const& task) {
    if (count == 0) return;
    std::size_t const wanted =
        std::min(count, static_cast<std::size_t>(threads > 0 ? threads : PlotThreads()));
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                // Each index has its own slot, so no lock is needed.
                failures[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(wanted - 1);
    for (std::size_t t = 1; t < wanted; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (std::system_error const&) {
            break;  // the threads started already and this one share the tasks
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    for (std::exception_ptr const& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace vorn_plot

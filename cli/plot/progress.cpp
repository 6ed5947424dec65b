// The progress line: a watcher thread that wakes every second while an operation runs. It only
// writes to the progress stream; the operation itself runs on the calling thread.
#include "plot/progress.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vorn_plot {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ProgressText(std::string const& name, double seconds, double fraction) {
    char text[96];
    if (fraction >= 0.0) {
        std::snprintf(text, sizeof text, ": %.0f s, %.0f%%", seconds, 100.0 * fraction);
    } else {
        std::snprintf(text, sizeof text, ": %.0f s", seconds);
    }
    return "  " + name + text;
}

// A terminal gets one line rewritten in place; a pipe or file gets a line per report.
bool IsTerminal(std::ostream const& stream) {
    if (&stream != &std::cerr && &stream != &std::clog) return false;
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void Report(std::ostream& progress, bool in_place, std::string const& text, std::size_t& shown) {
    if (!in_place) {
        progress << text << '\n';
        return;
    }
    // Blanks over the rest of a longer earlier text.
    progress << '\r' << text;
    if (shown > text.size()) progress << std::string(shown - text.size(), ' ');
    shown = text.size();
}

}  // namespace

void TimeOperation(std::string const& name, std::ostream& progress,
                   std::vector<OperationTime>& times,
                   std::function<void(ProgressState&)> const& operation) {
    ProgressState state;
    Clock::time_point const start = Clock::now();
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool printed = false;
    bool const in_place = IsTerminal(progress);
    std::size_t shown = 0;

    std::thread watcher([&] {
        std::unique_lock<std::mutex> lock(mutex);
        auto next = start + std::chrono::seconds(1);
        while (!wake.wait_until(lock, next, [&] { return done; })) {
            Report(progress, in_place,
                   ProgressText(name, SecondsSince(start), state.fraction.load()), shown);
            progress.flush();
            printed = true;
            next += std::chrono::seconds(1);
        }
    });
    auto stop_watcher = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        watcher.join();
    };
    try {
        operation(state);
    } catch (...) {
        stop_watcher();
        throw;
    }
    stop_watcher();
    double const seconds = SecondsSince(start);
    if (printed) {
        char text[64];
        std::snprintf(text, sizeof text, ": done in %.1f s", seconds);
        Report(progress, in_place, "  " + name + text, shown);
        if (in_place) progress << '\n';
    }
    times.push_back({name, seconds});
}

}  // namespace vorn_plot

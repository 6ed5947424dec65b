// Timing the plot's operations, with a progress line for those that take longer than a second.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vorn_plot {

/// Told the fraction done (0 to 1) now and then by a long step.
using ProgressFn = std::function<void(double fraction)>;

/// Tells `progress` the share of `total` steps done as a long step counts them.
struct ProgressSteps {
    ProgressFn const& progress;
    std::size_t total;
    std::size_t done = 0;
    void Step(std::size_t count) {
        done += count;
        if (progress && total > 0) progress(std::min(1.0, double(done) / double(total)));
    }
};

/// How far an operation has come, for those that can tell (0 to 1); negative when it cannot.
struct ProgressState {
    std::atomic<double> fraction{-1.0};
};

struct OperationTime {
    std::string name;
    double seconds = 0.0;
};

/// Runs `operation` and appends its duration to `times`. While it runs longer than a second, a
/// line on `progress` tells every second how long it has run (and how far, once the operation
/// has set `ProgressState::fraction`); the line is finished when the operation ends. Exceptions
/// from `operation` pass through once the progress line has stopped.
void TimeOperation(std::string const& name, std::ostream& progress,
                   std::vector<OperationTime>& times,
                   std::function<void(ProgressState&)> const& operation);

}  // namespace vorn_plot

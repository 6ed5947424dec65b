// Running independent pieces of the plot's work on the cores: the writers, the grid's compressed
// blocks, the pictures' bands, the node merge's slices.
#pragma once

#include <cstddef>
#include <functional>

namespace vorn_plot {

/// The threads the plot layer works with: the one SetPlotThreads gave, else one per core.
int PlotThreads();

/// Sets the threads of PlotThreads; 0 or less goes back to one per core. For the tests, which
/// prove that every thread count writes the same bytes, and for a command's --threads.
void SetPlotThreads(int threads);

/// Runs `task(i)` once for each i below `count` on up to `threads` threads (the calling thread
/// among them; PlotThreads() when `threads` is 0 or less), each thread taking the next index
/// not yet taken. Returns once every task has ended. When tasks throw, the exception of the
/// lowest index is rethrown after every thread is joined (the other tasks still run); a thread
/// that cannot be started leaves its share to the others.
void RunSideBySide(std::size_t count, int threads, std::function<void(std::size_t)> const& task);

}  // namespace vorn_plot

// The inscribed balls filed by where they touch and how large they are, so that each node finds
// the balls that reach it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "parts/part_mesh.h"

namespace vorn_analysis {

/// A ball touching a face, as the `sphere` method's passes keep it: left uninitialised when made,
/// so that the workers, not one thread, first touch its memory; every entry writes all its slots.
struct StoredBall {
    Vec3 touch;
    double radius;  ///< negative: no ball
    int face;
};

/// The balls in grids of cells, one grid per size of ball (each cell twice as wide as the last
/// grid's), each ball in the one cell of its touch point in the grid whose cells are at least twice
/// its reach (its diameter) wide: a node then finds every ball that reaches it in the cells that
/// its own cell's neighbourhood shares with the reach of the grid's widest ball, at most two along
/// each axis. Which balls reach a node does not depend on the cells' size, only the time does.
class BallGrids {
public:
    /// Files the balls of `balls[0, count)` with a positive radius, on up to `threads` threads
    /// (0: all cores); the same grids for any number of threads.
    BallGrids(StoredBall const* balls, std::size_t count, int threads);

    /// The largest diameter of the balls on `face` whose touch point lies within their own
    /// diameter of `node` (in the balls' coordinates), and in `reached` how many do; -1 for none.
    double Widest(Vec3 const& node, int face, int& reached) const;

private:
    // A ball as the grids keep it, beside the others of its cell.
    struct GridBall {
        Vec3 touch;
        double diameter;
        int face;
    };
    // The balls of one cell: `count` from `first` in `balls_`.
    struct CellSpan {
        std::uint64_t key;
        int first;
        int count;
    };
    using Keyed = std::vector<std::pair<std::uint64_t, int>>;

    Keyed KeyedBalls(StoredBall const* balls, std::size_t count, int threads);
    void KeepInCellOrder(StoredBall const* balls, Keyed const& keyed, int threads);
    void FileCells(Keyed const& keyed);
    std::size_t Slot(std::uint64_t key) const;
    CellSpan const* Find(std::uint64_t key) const;
    // Per axis the cells next to `at` (-1 to 1) that a ball of `level` reaching `node` may lie in.
    std::array<std::array<int, 2>, 3> CellsInReach(Vec3 const& node, int level,
                                                   std::array<long long, 3> const& at) const;
    // Adds the balls of `span` on `face` that reach `node` to the widest and the count.
    void CountReaching(CellSpan const& span, Vec3 const& node, int face, double& best,
                       int& reached) const;
    int LevelOf(double radius) const;
    std::array<long long, 3> Cell(Vec3 const& p, int level) const;
    static std::uint64_t Key(int level, std::array<long long, 3> const& c);

    static constexpr int kMostLevels = 64;
    double finest_ = 1.0;
    int levels_ = 0;
    std::array<char, kMostLevels> occupied_{};
    std::array<double, kMostLevels> reach_{};  // per level its widest ball's diameter
    std::unique_ptr<GridBall[]> balls_;
    std::vector<CellSpan> table_;
    std::size_t mask_ = 0;
    int shift_ = 60;  // 64 less the table's size in bits
};

}  // namespace vorn_analysis

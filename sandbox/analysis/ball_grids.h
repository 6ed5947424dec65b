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
/// its reach (its diameter) wide, filed there under its face: a node then finds every ball that
/// reaches it in the cells that its own cell's neighbourhood shares with the reach of the grid's
/// widest ball, at most two along each axis, and reads only the balls of its own face in the
/// eighths of those cells that the reach meets. Which balls reach a node does not depend on the
/// cells' size, only the time does.
class BallGrids {
public:
    /// Files the balls of `balls[0, count)` (`count` under 2^32) with a positive radius and a face
    /// from 0 to 2^29 - 1 (more faces than any mesh in memory has; a ball on another is left
    /// out), on up to `threads` threads (0: all cores); the same grids for any number of threads.
    BallGrids(StoredBall const* balls, std::size_t count, int threads);

    /// The largest diameter of the balls on `face` whose touch point lies within their own
    /// diameter of `node` (in the balls' coordinates), and in `reached` how many do; -1 for none.
    double Widest(Vec3 const& node, int face, int& reached) const;

private:
    // A ball as the grids keep it, beside the others of its cell and face.
    struct GridBall {
        Vec3 touch;
        double diameter;
    };
    // The balls of one face in one cell, by the eighth of the cell they lie in: eighth `s` (x, y
    // and z halves as the bits 4, 2 and 1) from `start[s]` to `start[s + 1]` in `balls_`.
    struct CellBalls {
        std::array<int, 9> start;
    };
    // A slot of the open-addressed table of cells: the cell's key, the face and its balls.
    struct CellSlot {
        std::uint64_t key;
        int face;
        int balls;  ///< index in `cells_`
    };
    // A ball's cell, face and eighth of the cell, and the ball, in the order the grids keep the
    // balls: `rest` holds the face, the eighth and the ball's index.
    struct KeyedBall {
        std::uint64_t key;
        std::uint64_t rest;
        int face() const { return static_cast<int>(rest >> 35); }
        int eighth() const { return static_cast<int>(rest >> 32 & 7u); }
        std::size_t ball() const { return static_cast<std::size_t>(rest & 0xFFFFFFFFu); }
        bool operator<(KeyedBall const& o) const {
            return key < o.key || (key == o.key && rest < o.rest);
        }
        bool SameCell(KeyedBall const& o) const { return key == o.key && face() == o.face(); }
    };
    using Keyed = std::vector<KeyedBall>;
    // Per axis a lowest and a highest half cell, in half cells of a grid.
    using HalfCells = std::array<std::array<long long, 2>, 3>;
    // The balls of one face in one grid: the grid, the box of their touch points (low and high
    // corner), the half cells it spans and their widest diameter.
    struct FaceGrid {
        int face;
        int level;
        std::array<Vec3, 2> box;
        double reach;
        HalfCells halves;
    };

    static bool Filed(StoredBall const& ball);
    // Keys of a spread of the balls, bounds between the sort's buckets; none for one bucket.
    Keyed Splitters(StoredBall const* balls, std::size_t count, int threads) const;
    // Per block of kKeyBlock balls the keys of its filed balls grouped by the bucket between
    // `splitters` they fall in: block k's bucket q from `starts[(buckets + 1) k + q]` on.
    struct BlockKeys {
        std::vector<Keyed> of_block;
        std::vector<std::size_t> starts;
        std::size_t buckets = 1;
    };
    BlockKeys KeysByBlock(StoredBall const* balls, std::size_t count, Keyed const& splitters,
                          int threads) const;
    // The keys of the balls with a positive radius and a face, in order, and those balls copied
    // in that order.
    Keyed KeepInCellOrder(StoredBall const* balls, std::size_t count, int threads);
    KeyedBall KeyOf(StoredBall const& ball, std::size_t index) const;
    void FileCells(Keyed const& keyed);
    FaceGrid FileCell(Keyed const& keyed, std::size_t first, std::size_t end);
    std::size_t Slot(std::uint64_t key, int face) const;
    CellBalls const* Find(std::uint64_t key, int face) const;
    void FileFaceGrids(std::vector<FaceGrid> grids);
    static bool OutOfReach(Vec3 const& node, FaceGrid const& grid);
    // The half cells that the reach of the face's widest ball in the grid from `node` meets,
    // within the box of the face's balls there.
    HalfCells HalvesInReach(Vec3 const& node, FaceGrid const& grid) const;
    // Adds the balls of `cell` in the half cells `halves` to the widest and the count; `at` is
    // the cell's own first half cell along each axis.
    void CountInCell(CellBalls const& cell, HalfCells const& halves,
                     std::array<long long, 3> const& at, Vec3 const& node, double& best,
                     int& reached) const;
    // Adds the balls of `balls_[first, end)` that reach `node` to the widest and the count.
    void CountReaching(int first, int end, Vec3 const& node, double& best, int& reached) const;
    int LevelOf(double radius) const;
    std::array<long long, 3> Cell(Vec3 const& p, int level) const;
    static std::uint64_t Key(int level, std::array<long long, 3> const& c);

    static constexpr int kMostLevels = 64;
    double finest_ = 1.0;
    // The grids of face `f` from `face_start_[f]` to `face_start_[f + 1]` in `face_grids_`.
    std::vector<int> face_start_;
    std::vector<FaceGrid> face_grids_;
    std::unique_ptr<GridBall[]> balls_;
    std::vector<CellBalls> cells_;
    std::vector<CellSlot> table_;
    std::size_t mask_ = 0;
    int shift_ = 60;  // 64 less the table's size in bits
};

}  // namespace vorn_analysis

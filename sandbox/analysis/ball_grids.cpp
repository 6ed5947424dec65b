// The ball grids: cells keyed by size, place and face, their balls side by side in cell order by
// the eighth of the cell they lie in, and the cells in an open-addressed table.
#include "ball_grids.h"

#include <algorithm>
#include <cmath>

#include "entry_loop.h"

namespace vorn_analysis {
namespace {

// No key has its top bit set: the level takes the 7 bits below it and is under 64.
constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
// Widened beyond the rounding of the coordinates, so that no reaching ball is left out.
double WidenedReach(double reach, double coordinate) {
    return reach + 1e-9 * (std::abs(coordinate) + reach);
}

// The cell of a half cell: half cells 2 c and 2 c + 1 lie in cell c.
long long CellOfHalf(long long half) {
    return half >= 0 ? half / 2 : -((1 - half) / 2);
}

// The loop's scratch where the work keeps no counts.
struct NoCounts {};

// Balls keyed at a time by one thread, and blocks of them a thread takes: a thread is started
// only for work that outweighs starting it.
constexpr std::size_t kKeyBlock = 4096;
constexpr std::size_t kKeyBlocksTaken = 8;
// Balls copied into cell order at a time by one thread.
constexpr std::size_t kCopiesTaken = std::size_t{1} << 15;
// A part sorted on its own holds at least this many balls.
constexpr std::size_t kLeastSortPart = std::size_t{1} << 14;

// The median radius of a spread of the balls (a prime number of them, so that every slot of an
// entry's balls is asked), or of all of them when none of those is a ball; 0 for no ball.
double SampledMedianRadius(StoredBall const* balls, std::size_t count) {
    constexpr std::size_t kSamples = 4099;
    std::vector<double> radii;
    for (std::size_t i = 0; i < kSamples && count > 0; ++i) {
        StoredBall const& ball = balls[i * count / kSamples];
        if (ball.radius > 0.0) radii.push_back(ball.radius);
    }
    for (std::size_t b = 0; radii.empty() && b < count; ++b) {
        if (balls[b].radius > 0.0) radii.push_back(balls[b].radius);
    }
    if (radii.empty()) return 0.0;
    std::nth_element(radii.begin(), radii.begin() + radii.size() / 2, radii.end());
    return radii[radii.size() / 2];
}

// `keyed` sorted on up to `threads` threads: parts sorted side by side, then merged in pairs. The
// keys are distinct, so the order is the one a single sort gives.
template <class Keyed>
void SortInParts(Keyed& keyed, int threads) {
    std::size_t parts = 1;
    while (parts < static_cast<std::size_t>(ThreadCount(threads)) &&
           keyed.size() / (2 * parts) >= kLeastSortPart)
        parts *= 2;
    auto bound = [&](std::size_t p) { return keyed.size() * p / parts; };
    auto at = [](Keyed& v, std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
    ForEachEntry<NoCounts>(
        parts, threads, {},
        [&](std::size_t p, NoCounts&) { std::sort(at(keyed, bound(p)), at(keyed, bound(p + 1))); },
        1);
    Keyed merged(parts > 1 ? keyed.size() : 0);
    for (std::size_t width = 1; width < parts; width *= 2) {
        ForEachEntry<NoCounts>(
            parts / (2 * width), threads, {},
            [&](std::size_t m, NoCounts&) {
                std::size_t const first = 2 * width * m;
                std::merge(at(keyed, bound(first)), at(keyed, bound(first + width)),
                           at(keyed, bound(first + width)), at(keyed, bound(first + 2 * width)),
                           at(merged, bound(first)));
            },
            1);
        keyed.swap(merged);
    }
}

}  // namespace

BallGrids::BallGrids(StoredBall const* balls, std::size_t count, int threads) {
    double const median = SampledMedianRadius(balls, count);
    if (!(median > 0.0)) return;
    finest_ = 2.0 * median / 8.0;
    Keyed keyed = KeyedBalls(balls, count, threads);
    SortInParts(keyed, threads);
    KeepInCellOrder(balls, keyed, threads);
    FileCells(keyed);
}

bool BallGrids::Filed(StoredBall const& ball) {
    return ball.radius > 0.0 && ball.face >= 0 && ball.face < (1 << 29);
}

BallGrids::Keyed BallGrids::KeyedBalls(StoredBall const* balls, std::size_t count, int threads) {
    // In blocks: each block's balls counted, then written after those of the blocks before it,
    // so that the balls keep their order on any number of threads.
    std::size_t const blocks = (count + kKeyBlock - 1) / kKeyBlock;
    std::vector<std::size_t> start(blocks + 1, 0);
    ForEachEntry<NoCounts>(
        blocks, threads, {},
        [&](std::size_t k, NoCounts&) {
            for (std::size_t b = k * kKeyBlock; b < std::min(count, (k + 1) * kKeyBlock); ++b)
                start[k + 1] += Filed(balls[b]) ? 1 : 0;
        },
        kKeyBlocksTaken);
    for (std::size_t k = 0; k < blocks; ++k)
        start[k + 1] += start[k];
    Keyed keyed(start[blocks]);
    ForEachEntry<NoCounts>(
        blocks, threads, {},
        [&](std::size_t k, NoCounts&) {
            std::size_t out = start[k];
            for (std::size_t b = k * kKeyBlock; b < std::min(count, (k + 1) * kKeyBlock); ++b) {
                if (Filed(balls[b])) keyed[out++] = KeyOf(balls[b], b);
            }
        },
        kKeyBlocksTaken);
    return keyed;
}

BallGrids::KeyedBall BallGrids::KeyOf(StoredBall const& ball, std::size_t index) const {
    int const level = LevelOf(ball.radius);
    // Halving the width is exact, so a point's half cell lies in its own cell.
    std::array<long long, 3> const half = Cell(ball.touch, level - 1);
    std::array<long long, 3> cell{};
    std::uint64_t eighth = 0;
    for (int k = 0; k < 3; ++k) {
        cell[k] = CellOfHalf(half[k]);
        eighth = 2 * eighth + static_cast<std::uint64_t>(half[k] - 2 * cell[k]);
    }
    return {Key(level, cell), static_cast<std::uint64_t>(ball.face) << 35 | eighth << 32 |
                                  static_cast<std::uint64_t>(index)};
}

void BallGrids::KeepInCellOrder(StoredBall const* balls, Keyed const& keyed, int threads) {
    balls_.reset(new GridBall[keyed.size()]);
    ForEachEntry<NoCounts>(
        keyed.size(), threads, {},
        [&](std::size_t i, NoCounts&) {
            StoredBall const& ball = balls[keyed[i].ball()];
            balls_[i] = {ball.touch, 2.0 * ball.radius};
        },
        kCopiesTaken);
}

void BallGrids::FileCells(Keyed const& keyed) {
    std::size_t cells = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i)
        cells += i == 0 || !keyed[i].SameCell(keyed[i - 1]) ? 1 : 0;
    std::size_t size = 16;
    shift_ = 60;
    while (size < 2 * cells) {
        size *= 2;
        --shift_;
    }
    table_.assign(size, CellSlot{kNoKey, 0, 0});
    mask_ = size - 1;
    cells_.reserve(cells);
    std::vector<FaceGrid> grids;
    grids.reserve(cells);
    for (std::size_t i = 0; i < keyed.size();) {
        std::size_t end = i + 1;
        while (end < keyed.size() && keyed[end].SameCell(keyed[i]))
            ++end;
        grids.push_back(FileCell(keyed, i, end));
        i = end;
    }
    FileFaceGrids(std::move(grids));
}

BallGrids::FaceGrid BallGrids::FileCell(Keyed const& keyed, std::size_t first, std::size_t end) {
    CellBalls cell{};
    std::size_t b = first;
    for (int eighth = 0; eighth < 8; ++eighth) {
        cell.start[eighth] = static_cast<int>(b);
        while (b < end && keyed[b].eighth() == eighth)
            ++b;
    }
    cell.start[8] = static_cast<int>(end);
    int const face = keyed[first].face();
    std::size_t slot = Slot(keyed[first].key, face);
    while (table_[slot].key != kNoKey)
        slot = (slot + 1) & mask_;
    table_[slot] = {keyed[first].key, face, static_cast<int>(cells_.size())};
    cells_.push_back(cell);
    FaceGrid grid{face,
                  static_cast<int>(keyed[first].key >> 57),
                  {balls_[first].touch, balls_[first].touch},
                  0.0,
                  {}};
    for (std::size_t i = first; i < end; ++i) {
        grid.reach = std::max(grid.reach, balls_[i].diameter);
        for (int k = 0; k < 3; ++k) {
            grid.box[0][k] = std::min(grid.box[0][k], balls_[i].touch[k]);
            grid.box[1][k] = std::max(grid.box[1][k], balls_[i].touch[k]);
        }
    }
    return grid;
}

void BallGrids::FileFaceGrids(std::vector<FaceGrid> cells) {
    // The cells' boxes and reaches joined per face and grid.
    std::sort(cells.begin(), cells.end(), [](FaceGrid const& a, FaceGrid const& b) {
        return a.face != b.face ? a.face < b.face : a.level < b.level;
    });
    for (FaceGrid const& cell : cells) {
        if (face_grids_.empty() || face_grids_.back().face != cell.face ||
            face_grids_.back().level != cell.level) {
            face_grids_.push_back(cell);
            continue;
        }
        FaceGrid& grid = face_grids_.back();
        grid.reach = std::max(grid.reach, cell.reach);
        for (int k = 0; k < 3; ++k) {
            grid.box[0][k] = std::min(grid.box[0][k], cell.box[0][k]);
            grid.box[1][k] = std::max(grid.box[1][k], cell.box[1][k]);
        }
    }
    for (FaceGrid& grid : face_grids_) {
        // Every ball of the grid lies in the box, so its half cell lies between the box's.
        double const half = std::ldexp(finest_, grid.level - 1);
        for (int k = 0; k < 3; ++k)
            grid.halves[k] = {static_cast<long long>(std::floor(grid.box[0][k] / half)),
                              static_cast<long long>(std::floor(grid.box[1][k] / half))};
    }
    int const faces = face_grids_.empty() ? 0 : face_grids_.back().face + 1;
    face_start_.assign(static_cast<std::size_t>(faces) + 1, 0);
    for (FaceGrid const& grid : face_grids_)
        ++face_start_[grid.face + 1];
    for (int f = 0; f < faces; ++f)
        face_start_[f + 1] += face_start_[f];
}

double BallGrids::Widest(Vec3 const& node, int face, int& reached) const {
    double best = -1.0;
    reached = 0;
    if (face < 0 || static_cast<std::size_t>(face) + 1 >= face_start_.size()) return best;
    for (int g = face_start_[face]; g < face_start_[face + 1]; ++g) {
        FaceGrid const& grid = face_grids_[g];
        if (OutOfReach(node, grid)) continue;
        HalfCells const halves = HalvesInReach(node, grid);
        // The cells of the lowest and the highest half cell along each axis (the same cell or
        // two neighbours: the reach is at most half a cell).
        std::array<long long, 3> low{}, high{};
        for (int k = 0; k < 3; ++k) {
            low[k] = CellOfHalf(halves[k][0]);
            high[k] = CellOfHalf(halves[k][1]);
        }
        for (long long x = low[0]; x <= high[0]; ++x)
            for (long long y = low[1]; y <= high[1]; ++y)
                for (long long z = low[2]; z <= high[2]; ++z) {
                    CellBalls const* cell = Find(Key(grid.level, {x, y, z}), face);
                    if (cell != nullptr)
                        CountInCell(*cell, halves, {2 * x, 2 * y, 2 * z}, node, best, reached);
                }
    }
    return best;
}

bool BallGrids::OutOfReach(Vec3 const& node, FaceGrid const& grid) {
    for (int k = 0; k < 3; ++k) {
        double const reach = WidenedReach(grid.reach, node[k]);
        if (node[k] + reach < grid.box[0][k] || node[k] - reach > grid.box[1][k]) return true;
    }
    return false;
}

BallGrids::HalfCells BallGrids::HalvesInReach(Vec3 const& node, FaceGrid const& grid) const {
    double const half = std::ldexp(finest_, grid.level - 1);
    auto half_of = [&](double x) { return static_cast<long long>(std::floor(x / half)); };
    HalfCells halves{};
    for (int k = 0; k < 3; ++k) {
        double const reach = WidenedReach(grid.reach, node[k]);
        halves[k] = {std::max(half_of(node[k] - reach), grid.halves[k][0]),
                     std::min(half_of(node[k] + reach), grid.halves[k][1])};
    }
    return halves;
}

void BallGrids::CountInCell(CellBalls const& cell, HalfCells const& halves,
                            std::array<long long, 3> const& at, Vec3 const& node, double& best,
                            int& reached) const {
    // Per axis the cell's halves (0, 1) that the reach meets.
    std::array<std::array<int, 2>, 3> in{};
    for (int k = 0; k < 3; ++k)
        in[k] = {static_cast<int>(std::max(halves[k][0], at[k]) - at[k]),
                 static_cast<int>(std::min(halves[k][1], at[k] + 1) - at[k])};
    // The z halves of one x and y half are side by side.
    for (int x = in[0][0]; x <= in[0][1]; ++x)
        for (int y = in[1][0]; y <= in[1][1]; ++y) {
            int const column = 4 * x + 2 * y;
            CountReaching(cell.start[column + in[2][0]], cell.start[column + in[2][1] + 1], node,
                          best, reached);
        }
}

void BallGrids::CountReaching(int first, int end, Vec3 const& node, double& best,
                              int& reached) const {
    // Without branches on the outcome, which is as likely one way as the other at a ball's rim.
    for (int i = first; i < end; ++i) {
        GridBall const& ball = balls_[i];
        Vec3 const d = ball.touch - node;
        bool const reaches = !(Dot(d, d) > ball.diameter * ball.diameter);
        best = reaches ? std::max(best, ball.diameter) : best;
        reached += reaches ? 1 : 0;
    }
}

std::size_t BallGrids::Slot(std::uint64_t key, int face) const {
    // Fibonacci hashing: the keys of neighbouring cells differ in their low bits only.
    std::uint64_t const mixed = key ^ (static_cast<std::uint64_t>(face) << 40);
    return static_cast<std::size_t>((mixed * 0x9E3779B97F4A7C15ull) >> shift_);
}

BallGrids::CellBalls const* BallGrids::Find(std::uint64_t key, int face) const {
    for (std::size_t slot = Slot(key, face);; slot = (slot + 1) & mask_) {
        CellSlot const& cell = table_[slot];
        if (cell.key == key && cell.face == face) return &cells_[cell.balls];
        if (cell.key == kNoKey) return nullptr;
    }
}

int BallGrids::LevelOf(double radius) const {
    // Cells twice the reach wide: a node then looks at up to 8 cells of a grid, not 27, and reads
    // about twice the balls, which the benchmark plates show quicker.
    int level = 0;
    for (double width = finest_; width < 4.0 * radius && level < kMostLevels - 1; width *= 2.0)
        ++level;
    return level;
}

std::array<long long, 3> BallGrids::Cell(Vec3 const& p, int level) const {
    double const width = std::ldexp(finest_, level);
    return {static_cast<long long>(std::floor(p[0] / width)),
            static_cast<long long>(std::floor(p[1] / width)),
            static_cast<long long>(std::floor(p[2] / width))};
}

std::uint64_t BallGrids::Key(int level, std::array<long long, 3> const& c) {
    // 19 bits a coordinate (cells about the part's centre), 7 for the level.
    auto bits = [](long long v) { return static_cast<std::uint64_t>(v) & 0x7FFFFu; };
    return (static_cast<std::uint64_t>(level) << 57) | (bits(c[0]) << 38) | (bits(c[1]) << 19) |
           bits(c[2]);
}

}  // namespace vorn_analysis

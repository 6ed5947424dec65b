// The ball grids: cells keyed by size, place and face, their balls side by side in cell order by
// the eighth of the cell they lie in, and the cells in an open-addressed table.
#include "ball_grids.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
// A bucket of the sort holds about this many balls at least, and there are a few buckets a
// thread, so that a bucket of more balls than the others does not hold up the rest.
constexpr std::size_t kLeastBucket = std::size_t{1} << 13;
constexpr std::size_t kBucketsPerThread = 4;
// Balls sampled for the median radius and the sort's splitters: a prime number of them, so that
// every slot of an entry's balls is asked.
constexpr std::size_t kSamples = 4099;

// The median radius of a spread of the balls, or of all of them when none of those is a ball; 0
// for no ball.
double SampledMedianRadius(StoredBall const* balls, std::size_t count) {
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

}  // namespace

BallGrids::BallGrids(StoredBall const* balls, std::size_t count, int threads) {
    double const median = SampledMedianRadius(balls, count);
    if (!(median > 0.0)) return;
    finest_ = 2.0 * median / 8.0;
    Keyed const keyed = KeepInCellOrder(balls, count, threads);
    FileCells(keyed);
}

bool BallGrids::Filed(StoredBall const& ball) {
    return ball.radius > 0.0 && ball.face >= 0 && ball.face < (1 << 29);
}

BallGrids::Keyed BallGrids::Splitters(StoredBall const* balls, std::size_t count,
                                      int threads) const {
    Keyed sampled;
    for (std::size_t i = 0; i < kSamples && count > 0; ++i) {
        std::size_t const b = i * count / kSamples;
        if (Filed(balls[b])) sampled.push_back(KeyOf(balls[b], b));
    }
    // As many buckets as the sampled share of balls fills with kLeastBucket each, at most a few
    // per thread; one bucket (no splitter) for a few balls or one thread.
    double const filed =
        static_cast<double>(sampled.size()) / kSamples * static_cast<double>(count);
    std::size_t const buckets = std::min(
        {static_cast<std::size_t>(filed / kLeastBucket),
         kBucketsPerThread * static_cast<std::size_t>(ThreadCount(threads)), sampled.size() / 4});
    if (buckets < 2) return {};
    std::sort(sampled.begin(), sampled.end());
    Keyed splitters;
    for (std::size_t q = 1; q < buckets; ++q)
        splitters.push_back(sampled[q * sampled.size() / buckets]);
    return splitters;
}

BallGrids::BlockKeys BallGrids::KeysByBlock(StoredBall const* balls, std::size_t count,
                                            Keyed const& splitters, int threads) const {
    BlockKeys out;
    out.buckets = splitters.size() + 1;
    std::size_t const buckets = out.buckets;
    std::size_t const blocks = (count + kKeyBlock - 1) / kKeyBlock;
    out.of_block.resize(blocks);
    out.starts.assign(blocks * (buckets + 1), 0);
    struct KeyScratch {
        Keyed keys;
        std::vector<std::size_t> bucket, fill;
    };
    ForEachEntry<KeyScratch>(
        blocks, threads, {},
        [&](std::size_t k, KeyScratch& scratch) {
            scratch.keys.clear();
            scratch.bucket.clear();
            std::size_t* const start = &out.starts[k * (buckets + 1)];
            for (std::size_t b = k * kKeyBlock; b < std::min(count, (k + 1) * kKeyBlock); ++b) {
                if (!Filed(balls[b])) continue;
                scratch.keys.push_back(KeyOf(balls[b], b));
                std::size_t const q = static_cast<std::size_t>(
                    std::upper_bound(splitters.begin(), splitters.end(), scratch.keys.back()) -
                    splitters.begin());
                scratch.bucket.push_back(q);
                ++start[q + 1];
            }
            for (std::size_t q = 0; q < buckets; ++q)
                start[q + 1] += start[q];
            Keyed& own = out.of_block[k];
            own.resize(scratch.keys.size());
            scratch.fill.assign(start, start + buckets);
            for (std::size_t i = 0; i < scratch.keys.size(); ++i)
                own[scratch.fill[scratch.bucket[i]]++] = scratch.keys[i];
        },
        kKeyBlocksTaken);
    return out;
}

BallGrids::Keyed BallGrids::KeepInCellOrder(StoredBall const* balls, std::size_t count,
                                            int threads) {
    // A sample sort: each block of balls keys its balls and groups them by bucket, each bucket
    // then gathers its keys from every block in block order, is sorted on its own and copies its
    // balls. The keys are distinct, so the order is the one a single sort gives, on any number of
    // threads.
    BlockKeys const blocks = KeysByBlock(balls, count, Splitters(balls, count, threads), threads);
    std::size_t const buckets = blocks.buckets;
    auto bucket_of_block = [&](std::size_t k, std::size_t q) {
        std::size_t const* const start = &blocks.starts[k * (buckets + 1)];
        auto const first = blocks.of_block[k].begin();
        return std::make_pair(first + static_cast<std::ptrdiff_t>(start[q]),
                              first + static_cast<std::ptrdiff_t>(start[q + 1]));
    };
    std::vector<std::size_t> bucket_start(buckets + 1, 0);
    for (std::size_t q = 0; q < buckets; ++q) {
        bucket_start[q + 1] = bucket_start[q];
        for (std::size_t k = 0; k < blocks.of_block.size(); ++k) {
            auto const [first, end] = bucket_of_block(k, q);
            bucket_start[q + 1] += static_cast<std::size_t>(end - first);
        }
    }
    Keyed keyed(bucket_start[buckets]);
    balls_.reset(new GridBall[keyed.size()]);
    ForEachEntry<NoCounts>(
        buckets, threads, {},
        [&](std::size_t q, NoCounts&) {
            auto const begin = keyed.begin() + static_cast<std::ptrdiff_t>(bucket_start[q]);
            auto out = begin;
            for (std::size_t k = 0; k < blocks.of_block.size(); ++k) {
                auto const [first, end] = bucket_of_block(k, q);
                out = std::copy(first, end, out);
            }
            std::sort(begin, out);
            for (std::size_t i = bucket_start[q]; i < bucket_start[q + 1]; ++i) {
                StoredBall const& ball = balls[keyed[i].ball()];
                balls_[i] = {ball.touch, 2.0 * ball.radius};
            }
        },
        1);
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

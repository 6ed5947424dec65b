// The ball grids: cells keyed by size and place, their balls side by side in cell order, and the
// cells in an open-addressed table.
#include "ball_grids.h"

#include <algorithm>
#include <cmath>

#include "entry_loop.h"

namespace vorn_analysis {
namespace {

using Keyed = std::vector<std::pair<std::uint64_t, int>>;

// No key has its top bit set: the level takes the 7 bits below it and is under 64.
constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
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
// pairs are distinct, so the order is the one a single sort gives.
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

BallGrids::Keyed BallGrids::KeyedBalls(StoredBall const* balls, std::size_t count, int threads) {
    // In blocks: each block's balls counted, then written after those of the blocks before it,
    // so that the balls keep their order on any number of threads.
    std::size_t const blocks = (count + kKeyBlock - 1) / kKeyBlock;
    std::vector<std::size_t> start(blocks + 1, 0);
    std::vector<std::uint64_t> levels(blocks, 0);  // per block, a bit for each level it holds
    ForEachEntry<NoCounts>(
        blocks, threads, {},
        [&](std::size_t k, NoCounts&) {
            for (std::size_t b = k * kKeyBlock; b < std::min(count, (k + 1) * kKeyBlock); ++b) {
                if (balls[b].radius <= 0.0) continue;
                ++start[k + 1];
                levels[k] |= std::uint64_t{1} << LevelOf(balls[b].radius);
            }
        },
        kKeyBlocksTaken);
    for (std::size_t k = 0; k < blocks; ++k) {
        start[k + 1] += start[k];
        for (int level = 0; level < kMostLevels; ++level) {
            if ((levels[k] >> level & 1u) == 0) continue;
            occupied_[level] = 1;
            levels_ = std::max(levels_, level + 1);
        }
    }
    Keyed keyed(start[blocks]);
    ForEachEntry<NoCounts>(
        blocks, threads, {},
        [&](std::size_t k, NoCounts&) {
            std::size_t out = start[k];
            for (std::size_t b = k * kKeyBlock; b < std::min(count, (k + 1) * kKeyBlock); ++b) {
                if (balls[b].radius <= 0.0) continue;
                int const level = LevelOf(balls[b].radius);
                keyed[out++] = {Key(level, Cell(balls[b].touch, level)), static_cast<int>(b)};
            }
        },
        kKeyBlocksTaken);
    return keyed;
}

void BallGrids::KeepInCellOrder(StoredBall const* balls, Keyed const& keyed, int threads) {
    balls_.reset(new GridBall[keyed.size()]);
    ForEachEntry<NoCounts>(
        keyed.size(), threads, {},
        [&](std::size_t i, NoCounts&) {
            StoredBall const& ball = balls[keyed[i].second];
            balls_[i] = {ball.touch, 2.0 * ball.radius, ball.face};
        },
        kCopiesTaken);
}

void BallGrids::FileCells(Keyed const& keyed) {
    std::size_t cells = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i)
        cells += i == 0 || keyed[i].first != keyed[i - 1].first ? 1 : 0;
    std::size_t size = 16;
    shift_ = 60;
    while (size < 2 * cells) {
        size *= 2;
        --shift_;
    }
    table_.assign(size, CellSpan{kNoKey, 0, 0});
    mask_ = size - 1;
    for (std::size_t i = 0; i < keyed.size();) {
        std::size_t end = i + 1;
        while (end < keyed.size() && keyed[end].first == keyed[i].first)
            ++end;
        std::size_t slot = Slot(keyed[i].first);
        while (table_[slot].key != kNoKey)
            slot = (slot + 1) & mask_;
        table_[slot] = {keyed[i].first, static_cast<int>(i), static_cast<int>(end - i)};
        int const level = static_cast<int>(keyed[i].first >> 57);
        for (std::size_t b = i; b < end; ++b)
            reach_[level] = std::max(reach_[level], balls_[b].diameter);
        i = end;
    }
}

double BallGrids::Widest(Vec3 const& node, int face, int& reached) const {
    double best = -1.0;
    reached = 0;
    for (int level = 0; level < levels_; ++level) {
        if (occupied_[level] == 0) continue;
        std::array<long long, 3> const at = Cell(node, level);
        std::array<std::array<int, 2>, 3> const rows = CellsInReach(node, level, at);
        for (int dx = rows[0][0]; dx <= rows[0][1]; ++dx)
            for (int dy = rows[1][0]; dy <= rows[1][1]; ++dy)
                for (int dz = rows[2][0]; dz <= rows[2][1]; ++dz) {
                    CellSpan const* span = Find(Key(level, {at[0] + dx, at[1] + dy, at[2] + dz}));
                    if (span != nullptr) CountReaching(*span, node, face, best, reached);
                }
    }
    return best;
}

std::array<std::array<int, 2>, 3> BallGrids::CellsInReach(
    Vec3 const& node, int level, std::array<long long, 3> const& at) const {
    double const width = std::ldexp(finest_, level);
    std::array<std::array<int, 2>, 3> rows{};
    for (int k = 0; k < 3; ++k) {
        // Widened beyond the rounding of the coordinates, so that no reaching ball's cell is
        // left out; the level's widest ball never reaches past half a cell.
        double const reach = reach_[level] + 1e-9 * (std::abs(node[k]) + reach_[level]);
        long long const low = static_cast<long long>(std::floor((node[k] - reach) / width));
        long long const high = static_cast<long long>(std::floor((node[k] + reach) / width));
        rows[k] = {static_cast<int>(std::max(-1LL, std::min(0LL, low - at[k]))),
                   static_cast<int>(std::max(0LL, std::min(1LL, high - at[k])))};
    }
    return rows;
}

void BallGrids::CountReaching(CellSpan const& span, Vec3 const& node, int face, double& best,
                              int& reached) const {
    // Without branches on the outcome, which is as likely one way as the other at a ball's rim.
    for (int i = span.first; i < span.first + span.count; ++i) {
        GridBall const& ball = balls_[i];
        Vec3 const d = ball.touch - node;
        bool const reaches = ball.face == face && !(Dot(d, d) > ball.diameter * ball.diameter);
        best = reaches ? std::max(best, ball.diameter) : best;
        reached += reaches ? 1 : 0;
    }
}

std::size_t BallGrids::Slot(std::uint64_t key) const {
    // Fibonacci hashing: the keys of neighbouring cells differ in their low bits only.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
}

BallGrids::CellSpan const* BallGrids::Find(std::uint64_t key) const {
    for (std::size_t slot = Slot(key);; slot = (slot + 1) & mask_) {
        CellSpan const& span = table_[slot];
        if (span.key == key) return &span;
        if (span.key == kNoKey) return nullptr;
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

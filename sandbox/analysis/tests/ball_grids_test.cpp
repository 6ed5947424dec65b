// The ball grids against a plain search over every ball: the same widest ball and the same count
// at every node, for balls of many sizes and several faces, on one thread and on several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "analysis/ball_grids.h"

namespace {

using vorn_analysis::StoredBall;
using vorn_analysis::Vec3;

struct Plain {
    double widest = -1.0;
    int reached = 0;
};

// What the grids must find: every ball on `face` whose touch point lies within its diameter.
Plain SearchEveryBall(std::vector<StoredBall> const& balls, Vec3 const& node, int face) {
    Plain out;
    for (StoredBall const& ball : balls) {
        if (!(ball.radius > 0.0) || ball.face != face) continue;
        Vec3 const d = vorn_analysis::operator-(ball.touch, node);
        double const diameter = 2.0 * ball.radius;
        if (vorn_analysis::Dot(d, d) > diameter * diameter) continue;
        out.widest = std::max(out.widest, diameter);
        ++out.reached;
    }
    return out;
}

struct GridCase {
    std::string name;
    int balls;
    double most_radius;  ///< radii from a thousandth of it up to it
    double empty_share;  ///< slots without a ball
    int threads;
    /// Nodes looked up; each is checked against a search over every ball, which with many balls
    /// is what the test's time goes on (minutes under the sanitizers at 2000).
    int nodes;
    /// Touch points and nodes on whole millimetres and radii of 0.5, 1 and 2 mm, so that balls
    /// lie on the cells' and half cells' walls and reach nodes at exactly their diameter; and
    /// nodes on a face without balls.
    bool lattice = false;
};

void PrintTo(GridCase const& c, std::ostream* out) {
    *out << c.name;
}

class BallGridsTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(BallGridsTest, EveryNodeFindsWhatASearchOverEveryBallFinds) {
    GridCase const& c = GetParam();
    std::mt19937 random(17);
    std::uniform_real_distribution<double> place(-20.0, 20.0), share(0.0, 1.0);
    std::uniform_int_distribution<int> whole(-6, 6), size(-1, 1);
    auto point = [&]() -> Vec3 {
        if (c.lattice) return {1.0 * whole(random), 1.0 * whole(random), 1.0 * whole(random)};
        return {place(random), place(random), place(random)};
    };
    std::vector<StoredBall> balls(static_cast<std::size_t>(c.balls));
    for (StoredBall& ball : balls) {
        ball.touch = point();
        // Sizes spread evenly over three orders of magnitude, so that many grids are filled.
        ball.radius = share(random) < c.empty_share ? -1.0
                      : c.lattice                   ? std::ldexp(1.0, size(random))
                                  : c.most_radius * std::pow(10.0, -3.0 * share(random));
        ball.face = static_cast<int>(share(random) * 3.0);
    }
    vorn_analysis::BallGrids const grids(balls.data(), balls.size(), c.threads);
    int reached_somewhere = 0;
    for (int n = 0; n < c.nodes; ++n) {
        // Half the nodes at a ball's own touch point, which that ball always reaches.
        Vec3 const node =
            n % 2 == 0 ? balls[static_cast<std::size_t>(n) % balls.size()].touch : point();
        int const face = n % (c.lattice ? 4 : 3);
        Plain const expected = SearchEveryBall(balls, node, face);
        int reached = -1;
        double const widest = grids.Widest(node, face, reached);
        ASSERT_EQ(reached, expected.reached) << "node " << n;
        ASSERT_EQ(widest, expected.widest) << "node " << n;
        reached_somewhere += reached > 0 ? 1 : 0;
    }
    // Half the nodes sit on a touch point, most of them a ball's; some of the others must be
    // reached too.
    EXPECT_GT(reached_somewhere, c.nodes / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Balls, BallGridsTest,
    ::testing::Values(GridCase{"few_large", 300, 8.0, 0.0, 1, 2000},
                      GridCase{"many_small_with_empty_slots", 100000, 2.0, 0.3, 1, 300},
                      // Enough balls for the sort to spread them over several buckets.
                      GridCase{"many_small_on_four_threads", 100000, 2.0, 0.3, 4, 300},
                      GridCase{"on_the_cells_walls", 2000, 2.0, 0.1, 1, 2000, true}),
    [](auto const& info) { return info.param.name; });

TEST(BallGridsTest, WithoutBallsNoNodeIsReached) {
    std::vector<StoredBall> const none(5, StoredBall{{0.0, 0.0, 0.0}, -1.0, 0});
    vorn_analysis::BallGrids const grids(none.data(), none.size(), 1);
    int reached = -1;
    EXPECT_EQ(grids.Widest({0.0, 0.0, 0.0}, 0, reached), -1.0);
    EXPECT_EQ(reached, 0);
}

}  // namespace

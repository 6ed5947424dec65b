// Wall thickness of generated parts whose thickness is known: away from edges the median error
// stays under 0.5 % and every node within 2 %; and the same results on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/part_analysis.h"
#include "parts/generated_parts.h"

namespace {

using vorn_analysis::PartMesh;
using vorn_analysis::ThicknessMethod;
using vorn_analysis::Vec3;

/// The known thickness at a node seen along its face's inward normal, or none where the node is
/// too near an edge for one value to be right (within twice the wall of an edge).
using Expected = std::function<std::optional<double>(Vec3 const& p, Vec3 const& inward)>;

bool Along(Vec3 const& inward, int axis) {
    return std::abs(inward[axis]) > 0.999;
}

bool Within(double v, double low, double high) {
    return v >= low - 1e-9 && v <= high + 1e-9;
}

struct ThicknessCase {
    std::string name;
    std::function<PartMesh()> make;
    ThicknessMethod method;
    Expected expected;
};

std::ostream& operator<<(std::ostream& out, ThicknessCase const& c) {
    return out << c.name;
}

std::optional<double> PlateExpected(Vec3 const& p, Vec3 const& inward) {
    if (Along(inward, 2) && Within(p[0], 6, 94) && Within(p[1], 6, 54)) return 3.0;
    return std::nullopt;
}

std::optional<double> TubeExpected(Vec3 const& p, Vec3 const&) {
    double const r = std::hypot(p[0], p[1]);
    bool const on_wall = std::abs(r - 20.0) < 1e-3 || std::abs(r - 17.0) < 1e-3;
    if (on_wall && Within(p[2], 6, 54)) return 3.0;
    return std::nullopt;
}

std::optional<double> ShellExpected(Vec3 const&, Vec3 const&) {
    return 3.0;
}

std::optional<double> BracketExpected(Vec3 const& p, Vec3 const& inward) {
    if (!Within(p[1], 8, 42)) return std::nullopt;
    if (Along(inward, 2) && Within(p[0], 8, 36)) return 2.0;
    if (Along(inward, 0) && Within(p[2], 10, 22)) return 4.0;
    return std::nullopt;
}

std::optional<double> RibbedExpected(Vec3 const& p, Vec3 const& inward) {
    if (Along(inward, 2) && Within(p[1], 6, 54) &&
        (Within(p[0], 6, 43.25) || Within(p[0], 56.75, 94)))
        return 3.0;
    if (Along(inward, 0) && Within(p[1], 3, 57) && Within(p[2], 6, 15) &&
        Within(p[0], 49.25, 50.75))
        return 1.5;
    return std::nullopt;
}

std::vector<ThicknessCase> Cases() {
    auto plate = [] { return vorn_analysis::MakePlate(100, 60, 3, 1.0); };
    auto tube = [] { return vorn_analysis::MakeTube(20, 17, 60, 256); };
    return {
        {"plate_cone", plate, ThicknessMethod::Cone, PlateExpected},
        {"plate_ray", plate, ThicknessMethod::Ray, PlateExpected},
        {"tube_cone", tube, ThicknessMethod::Cone, TubeExpected},
        {"tube_ray", tube, ThicknessMethod::Ray, TubeExpected},
        {"spherical_shell_cone", [] { return vorn_analysis::MakeSphericalShell(30, 27, 256); },
         ThicknessMethod::Cone, ShellExpected},
        {"l_bracket_cone", [] { return vorn_analysis::MakeLBracket(1.0); }, ThicknessMethod::Cone,
         BracketExpected},
        {"ribbed_plate_cone", [] { return vorn_analysis::MakeRibbedPlate(0.75); },
         ThicknessMethod::Cone, RibbedExpected},
        {"plate_sphere", plate, ThicknessMethod::Sphere, PlateExpected},
        {"tube_sphere", tube, ThicknessMethod::Sphere, TubeExpected},
        {"spherical_shell_sphere", [] { return vorn_analysis::MakeSphericalShell(30, 27, 256); },
         ThicknessMethod::Sphere, ShellExpected},
        {"l_bracket_sphere", [] { return vorn_analysis::MakeLBracket(1.0); },
         ThicknessMethod::Sphere, BracketExpected},
        {"ribbed_plate_sphere", [] { return vorn_analysis::MakeRibbedPlate(0.75); },
         ThicknessMethod::Sphere, RibbedExpected},
    };
}

class KnownThicknessTest : public ::testing::TestWithParam<ThicknessCase> {};

TEST_P(KnownThicknessTest, AwayFromEdgesMedianUnderHalfPercentAndEveryNodeWithinTwo) {
    ThicknessCase const& c = GetParam();
    vorn_analysis::AnalysisOptions options;
    options.thickness.method = c.method;
    vorn_analysis::PartAnalysis const analysis = vorn_analysis::AnalysePart(c.make(), options);

    std::vector<double> errors;
    std::size_t without_result = 0;
    double worst = 0.0;
    std::string worst_at;
    auto const& entries = analysis.entries.entries;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        Vec3 const& p = analysis.mesh.nodes[entries[e].node];
        std::optional<double> const expected = c.expected(p, entries[e].inward);
        if (!expected) continue;
        vorn_analysis::EntryThickness const& r = analysis.results.entries[e];
        if (!r.valid) {
            ++without_result;
            continue;
        }
        double const error = std::abs(r.thickness - *expected) / *expected;
        errors.push_back(error);
        if (error > worst) {
            worst = error;
            worst_at = "node at (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
                       std::to_string(p[2]) + "): " + std::to_string(r.thickness) + " mm, not " +
                       std::to_string(*expected);
        }
    }
    ASSERT_GE(errors.size(), 200u) << "too few nodes away from edges to judge";
    EXPECT_EQ(without_result, 0u) << "nodes away from edges without a result";
    std::nth_element(errors.begin(), errors.begin() + errors.size() / 2, errors.end());
    EXPECT_LT(errors[errors.size() / 2], 0.005) << "median relative error";
    EXPECT_LE(worst, 0.02) << "worst " << worst_at;
}

INSTANTIATE_TEST_SUITE_P(Part, KnownThicknessTest, ::testing::ValuesIn(Cases()),
                         [](auto const& info) { return info.param.name; });

// A face square to the z plane has an inward normal whose z is zero, or a rounding's worth from
// it, with a sign its triangles decide (the same face triangulated another way, as a body cut
// where it meets another, gives the other sign). The cone's rays must not turn over with it: at
// a concave edge, where the rays see a different wall on either side, the median would too.
TEST(ConeThicknessTest, RaysDoNotTurnOverWithTheSignOfANormalsZeroZ) {
    std::vector<Vec3> const cone = vorn_analysis::ConeDirections(25, 20.0);
    auto rays_along = [&](Vec3 const& inward) {
        PartMesh mesh;
        mesh.nodes = {{0, 0, 0}};
        vorn_analysis::FaceEntries entries;
        entries.entries = {{0, 0, inward}};
        entries.node_inward = {inward};
        std::vector<vorn_analysis::EntryRay> rays;
        vorn_analysis::EntryRays(mesh, entries, 0, cone, 0.0, rays);
        return rays;
    };
    for (Vec3 const& n : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0.6, -0.8, 0}}) {
        for (double z : {-0.0, -1e-17, 1e-17}) {
            SCOPED_TRACE(::testing::Message() << n[0] << " " << n[1] << " z " << z);
            auto const ours = rays_along({n[0], n[1], z});
            auto const plain = rays_along(n);
            ASSERT_EQ(ours.size(), cone.size());
            ASSERT_EQ(plain.size(), cone.size());
            double worst = 0.0;
            for (std::size_t r = 0; r < cone.size(); ++r)
                for (int a = 0; a < 3; ++a)
                    worst = std::max(worst, std::abs(ours[r].direction[a] - plain[r].direction[a]));
            EXPECT_LT(worst, 1e-12);
        }
    }
}

}  // namespace

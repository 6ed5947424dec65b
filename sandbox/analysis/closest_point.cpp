// The nearest point of a triangle, by Voronoi region.
#include "closest_point.h"

namespace vorn_analysis {

Vec3 ClosestPointOnTriangle(Vec3 const& p, Vec3 const& a, Vec3 const& b, Vec3 const& c) {
    Vec3 const ab = b - a, ac = c - a, ap = p - a;
    double const d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) return a;
    Vec3 const bp = p - b;
    double const d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return b;
    double const vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + (d1 / (d1 - d3)) * ab;
    Vec3 const cp = p - c;
    double const d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return c;
    double const vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + (d2 / (d2 - d6)) * ac;
    double const va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
        return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
    double const sum = va + vb + vc;
    // A degenerate triangle (all three areas zero) lands here only when p lies on its line.
    if (sum == 0.0) return a;
    return a + (vb / sum) * ab + (vc / sum) * ac;
}

}  // namespace vorn_analysis

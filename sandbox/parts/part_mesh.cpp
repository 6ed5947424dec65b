// The small vector helpers of the part mesh.
#include "part_mesh.h"

#include <algorithm>
#include <cmath>

namespace vorn_analysis {

double BoundingDiagonal(PartMesh const& mesh) {
    if (mesh.nodes.empty()) return 0.0;
    Vec3 low = mesh.nodes[0], high = mesh.nodes[0];
    for (Vec3 const& p : mesh.nodes) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    Vec3 const d = high - low;
    return std::sqrt(Dot(d, d));
}

}  // namespace vorn_analysis

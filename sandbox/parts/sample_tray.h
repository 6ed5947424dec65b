// The demo's sample tray: a moulded tray with a base, drafted walls, ribs and bosses, made
// procedurally as a thickness record of the analysis, with a filler flange of quadrilaterals.
#pragma once

#include <string>
#include <vector>

#include "thickness/thickness_stand_in.h"

namespace vorn_parts {

struct SampleFace {
    unsigned int tag = 0;
    std::string name;  ///< e.g. "base", "wall +x", "rib 2 top", "boss 3 hole"
};

/// A record description and the host objects it names.
struct SamplePart {
    vorn_sandbox::RecordDesc record;
    std::vector<SampleFace> faces;  ///< the face table, in order
    unsigned int work_part = 0;
    unsigned int root_part = 0;
    unsigned int owner = 0;  ///< the record's `owner_tag`
    double mesh_size = 0.0;  ///< edge length of the triangulation, in mm
    /// Elements without a result of their own whose nodes have none either: they show as
    /// "no result".
    int elements_without_result = 0;
    /// Node face entries flagged for the sign rule.
    int flagged_entries = 0;
};

/// The fewest triangles the tray can be made of; smaller requests get this many.
constexpr long long kMinimumTriangles = 300;

/// The tray triangulated with about `triangles` triangles (at least `kMinimumTriangles`).
/// Thickness, in mm, varies as moulding makes it: ribs thin and thinnest at their tips, walls
/// thinning with their draft towards the rim, thicker fillets where walls meet the base and
/// each other, thick bosses and thickening around their roots. Nodes where faces meet carry one
/// entry per face with that face's thickness. A few small patches lack results so that the
/// colour plot's fallbacks show: node results marked invalid on elements that keep their own
/// (the element's value is shown), invalid node results that keep an estimate (shown in the
/// face plot), and elements without any result. The boss tops' entries are flagged for the sign
/// rule, which the record starts with switched on (`sign_enabled` 1, `sign_mode` 1).
/// The filler block is a flange of quadrilaterals round the rim.
SamplePart MakeSamplePart(long long triangles);

}  // namespace vorn_parts

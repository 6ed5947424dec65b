// What the analyse command says plainly about a part: a size that hints at the wrong unit, walls
// found nowhere, and the area thinner than the limit a script checks it against.
#pragma once

#include <string>

#include "analysis/part_analysis.h"
#include "plot/plot_model.h"

namespace vorn_analyse {

/// The smallest and largest part, in mm across its bounding box's largest side, that reads
/// without a warning.
constexpr double kSmallestPartMm = 1.0;
constexpr double kLargestPartMm = 10000.0;

/// The largest side of the bounding box of `mesh`'s nodes (0 without nodes).
double LargestSide(vorn_analysis::PartMesh const& mesh);

/// Empty when a part of `side_mm` across (its largest side) in the file's `unit` looks like a
/// moulded part; else a warning naming --unit and the size found (under kSmallestPartMm or over
/// kLargestPartMm).
std::string SizeWarning(double side_mm, std::string const& unit);

/// Empty where SizeWarning is; else what the pictures and the page say beside the part's name,
/// since they outlive the warning: "0.020 mm across as read in mm: check --unit".
std::string SizeCaveat(double side_mm, std::string const& unit);

/// Empty when some node face entry of `analysis` found a wall; else why none did: "open surface
/// with n open edges" when the part has open edges, else "no far wall within --max-thickness X
/// mm" (`max_thickness` being the limit the rays used).
std::string NoWallReason(vorn_analysis::PartAnalysis const& analysis, double max_thickness);

/// Empty when no area of `model`'s face meshes is thinner than `limit` mm; else the line that
/// says how much area (square mm, as faces.csv interpolates it) on how many faces and where the
/// thinnest spot is.
std::string ThinAreaLine(vorn_plot::PlotModel const& model, double limit);

}  // namespace vorn_analyse

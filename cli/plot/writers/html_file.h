// The browser view of the colour plot: one self-contained HTML page (thickness.html) with the
// display meshes and their element-node values embedded as compact binary arrays. The writer
// (WriteHtml, in the table of plot_writers.h) writes the face, range and filler meshes coloured by
// the legend: the page's script and three.js are built into the program; the meshes go in as
// base64 of little-endian typed arrays (per mesh its nodes as 16-bit steps across its bounding
// box, its elements' corners as 16- or 32-bit node indices, the values at its element nodes as
// `ChooseValueCoding` says, its element labels and face tags as runs), described by a small JSON
// block with the names, tags, legend and colours. A face is named as the face table names it, else
// after its face mesh. An element with fewer corners than the mesh's largest repeats its last
// corner. It refuses a big-endian machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plot/colour_bands.h"
#include "plot/display_snapshot.h"
#include "plot/progress.h"

namespace vorn_plot {

/// How the page stores the values of one plot: 16-bit codes on a grid on which every band limit
/// of the legend is a code, or float32 values where that grid would be coarser than `kMaxStep`.
struct ValueCoding {
    bool codes = false;
    int first_band = 0;  ///< the band position of code 0 (a whole number, at or below 0)
    int steps = 0;       ///< codes per band
};

/// The largest step between two 16-bit codes, in mm: a code is at most one step from its value
/// (half a step, or a whole one where it was moved back over a limit), so a value shown to three
/// decimals is within 0.001 mm of the value it stands for.
constexpr double kMaxStep = 0.0005;

/// The code of "no result" (a value of zero or not a number, or not finite).
constexpr std::uint16_t kNoResultCode = 65535;

/// The coding of every value of `meshes` against `legend`: codes when the values' band positions,
/// (legend.max - value) / band width, from the lowest whole band at or below both 0 and the
/// smallest position up to the highest at or above both the band count and the largest one, fit
/// into 65535 codes of at most `kMaxStep` mm.
ValueCoding ChooseValueCoding(std::vector<DisplayMesh const*> const& meshes, Legend const& legend);

/// The code of `value`: the nearest code, moved by one where rounding took it over a band limit,
/// so that its band position lies in (b, b + 1] for the band b that BandOf gives. No result gets
/// `kNoResultCode`. `coding.codes` must be true.
std::uint16_t ValueCode(double value, Legend const& legend, ValueCoding const& coding);

}  // namespace vorn_plot

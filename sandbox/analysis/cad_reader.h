// Reading a CAD part (STEP, IGES, BREP) into a `PartMesh` whose faces are the model's own faces.
#pragma once

#include <string>
#include <vector>

#include "part_reader.h"

namespace vorn_analysis {

/// True when `path` ends in .step, .stp, .iges, .igs or .brep, in any case.
bool IsCadPath(std::string const& path);

struct CadOptions {
    /// The unit the user gave (`--unit`), in mm per unit; 0 when not given. Overrides the file's
    /// own unit, with a warning where they disagree; a BREP file, which has none, is in mm
    /// without it.
    double mm_per_unit = 0.0;
    std::string unit;                  ///< the name of that unit, for the warning
    double deflection = 0.0;           ///< mm; 0: `DefaultDeflection` of the part
    double angular_deflection = 20.0;  ///< degrees
    /// mm; longer edges of the tessellation are split (`SplitLongEdges`), since a plane face is
    /// tessellated with nodes only on its boundary; 0: `DefaultMaxEdge` of the part.
    double max_edge = 0.0;
};

/// What the CAD reading did besides the mesh, for the summary.
struct CadReport {
    std::string format;                 ///< "STEP", "IGES" or "BREP"
    std::string file_unit;              ///< as the file names it; empty when it has none (BREP)
    double mm_per_unit = 1.0;           ///< the scale applied to the file's coordinates
    std::vector<std::string> warnings;  ///< one line each (a unit that overrides the file's)
    int faces = 0;                      ///< B-rep faces in the model
    int named_faces = 0;                ///< of those, named by the file
    int sewn_faces = 0;                 ///< loose faces (outside any shell) that were sewn; 0: none
    int free_edges = 0;                 ///< edges that stayed open after sewing
    double sewing_tolerance = 0.0;      ///< mm
    bool healed = false;                ///< OpenCASCADE's shape healing changed the model
    std::vector<std::string> unmeshed_faces;  ///< names of faces that got no triangles
    double deflection = 0.0;                  ///< mm, as used
    double angular_deflection = 0.0;          ///< degrees, as used
    double max_edge = 0.0;                    ///< mm, as used
    double read_seconds = 0.0;                ///< reading, sewing and healing
    double mesh_seconds = 0.0;  ///< tessellation, the part mesh and the split of long edges
};

struct CadOutcome {
    ReadOutcome read;
    CadReport report;
};

/// Reads the STEP, IGES or BREP file `path` (by its ending), sews loose faces into shells, heals
/// the model where OpenCASCADE's shape healing finds something to fix, and tessellates it on all
/// cores. Every B-rep face is one group of the mesh, in the order OpenCASCADE enumerates them,
/// named by the file where it names the face, else `face N <surface kind>` (N from 1); a name
/// the file gives several faces has ` (face N)` added, so every group is one face. Each face's
/// triangles are wound outward as its orientation says; nodes on the edges between faces are
/// shared; edges longer than the options' `max_edge` are split. Coordinates in mm. Messages of
/// OpenCASCADE never reach standard output. Fails, with one line naming `path` first as `ReadPart`
/// does, for a file that cannot be opened, a file the reader of its ending cannot read, a file
/// without a face, a file none of whose faces meshes, and a build without OpenCASCADE.
CadOutcome ReadCadPart(std::string const& path, CadOptions const& options);

/// The chord deflection (mm) used when none is given: a thousandth of the bounding-box diagonal
/// `diagonal`, and at most a twentieth of `shortest_edge` (the shortest edge longer than a
/// thousandth of the diagonal, 0 when there is none), since the edges across a wall's end are
/// about as long as the wall is thick.
double DefaultDeflection(double diagonal, double shortest_edge);

/// The longest edge of the part mesh when none is given: a fiftieth of the bounding-box diagonal
/// `diagonal`, so that every face has nodes across it.
double DefaultMaxEdge(double diagonal);

/// Takes OpenCASCADE's own message printers off standard output, for this process (once is
/// enough; further calls do nothing).
void SilenceCadMessages();

}  // namespace vorn_analysis

// CAD reading in a build without OpenCASCADE: every CAD file is refused with the reason.
#include "cad_reader.h"

namespace vorn_analysis {

void SilenceCadMessages() {}

CadOutcome ReadCadPart(std::string const& path, CadOptions const&) {
    CadOutcome outcome;
    outcome.read.error = path +
                         ": CAD files (STEP, IGES, BREP) are not read by this build, which was "
                         "made without OpenCASCADE; export the part as STL, OBJ, OFF or PLY";
    return outcome;
}

}  // namespace vorn_analysis

// What the command layer decides around a record: the tags of the host objects it names, and
// how much memory a whole run needs and the machine has.
#pragma once

#include <cstddef>

namespace vorn_plot {

/// Tags of the host objects a record of a user's part names: the work part, the root part, the
/// owner object and the faces, numbered from `first_face` in the order of the face table.
struct RecordTags {
    unsigned int work_part = 1;
    unsigned int root_part = 2;
    unsigned int owner = 3;
    unsigned int first_face = 11;
};

/// Bytes the analysis, the record and the plug-in's display objects need for a user's part of this
/// size, about (compare with AvailableMemory of system_memory.h).
std::size_t BytesNeeded(std::size_t nodes, std::size_t triangles);

}  // namespace vorn_plot

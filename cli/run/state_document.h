// The documents of what the sandbox holds after a run: the thickness record's tags and colour
// data, the host's live objects and bookkeeping, and the call trace.
#pragma once

#include <vector>

#include "host/sandbox_host.h"
#include "json_writer.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_cli {

/// The calls of `trace` in order, each {"op": name, then its arguments}; reals as `Number` gives
/// them.
Json TraceDocument(std::vector<vorn_sandbox::TraceEntry> const& trace);

/// Writes the record's state to `out` as an object: range mesh tag and count, `plot_capacity`,
/// the range lists (their first `range_list_length` entries, null while unallocated), the face
/// table with each face's mesh tag and element count (null for a face left out of the face map),
/// the elements' face-mesh element tags, the node face entries' tags and labels (in the order
/// `desc` gave them), the filler's tags (null when `desc` has no filler) and the two element-node
/// result records (`plot_result` with `plot_capacity` slots of 3 nodes, `filler_result` with its
/// `elem_count` slots of 4; `slots` null while unallocated). One item is made at a time.
/// `record` must have been built from `desc`.
void WriteRecordDocument(JsonOut& out, QX_THICKNESS_data_s* record,
                         vorn_sandbox::RecordDesc const& desc, int range_list_length);

/// One live object of the database: tag, kind, and for made objects their owner and what their
/// kind holds (a mesh's type, elements, display switch and render mesh; a node's label and
/// position; an element's label, type and node tags; a decoration's scale and values).
Json ObjectDocument(vorn_sandbox::ObjectView const& view);

/// Writes the host's state as members of the object open in `out`: every live object by tag, the
/// tags pending deletion and deleted, the parts marked modified, work-part emphasis, the handled
/// exceptions and the callback registry's keys. One object is made at a time.
void WriteHostMembers(JsonOut& out);

}  // namespace vorn_cli

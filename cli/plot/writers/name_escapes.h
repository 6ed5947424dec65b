// Face names as each file format carries them: one function per format, each escaping what
// `vorn_cli::EscapeName` escapes and what the format itself cannot hold, so that a name read
// from a part file can neither break the file nor reach a terminal or a viewer as a command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn_plot {

/// The longest name a .msh carries, in bytes: gmsh reads the rest of a `$PhysicalNames` line
/// into 256 bytes, so a longer line would run into the next one.
constexpr std::size_t kMshNameBytes = 200;

/// `name` as a .msh's quoted string (`$PhysicalNames`, a view's name), quotes included: escaped
/// by `vorn_cli::EscapeName` within `kMshNameBytes`, and each `"` (which would end gmsh's string,
/// it knows no escape) written as `'`.
std::string MshQuotedName(std::string_view name);

/// `name` as an item of the .vtu's `face_name` string array (raw bytes, an item ending at its
/// NUL): escaped by `vorn_cli::EscapeName`, so that a NUL inside a name is \u0000 and cannot
/// split it into two items.
std::string VtuName(std::string_view name);

}  // namespace vorn_plot

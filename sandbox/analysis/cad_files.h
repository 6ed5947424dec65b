// Which files are CAD parts, by their ending; shared by the reader and the build without it.
#pragma once

#include <string>

namespace vorn_analysis {

/// The ending of `path`'s file name after its last dot, in lower case; empty when it has none.
std::string CadEnding(std::string const& path);

/// `text` in lower case (ASCII letters only).
std::string Lower(std::string text);

}  // namespace vorn_analysis

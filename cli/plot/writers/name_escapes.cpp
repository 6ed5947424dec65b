// The escaping of face names for the .msh and .vtu files.
#include "plot/writers/name_escapes.h"

#include <algorithm>

#include "message_quote.h"

namespace vorn_plot {

std::string MshQuotedName(std::string_view name) {
    std::string text = vorn_cli::EscapeName(name, kMshNameBytes);
    std::replace(text.begin(), text.end(), '"', '\'');
    return "\"" + text + "\"";
}

std::string VtuName(std::string_view name) {
    return vorn_cli::EscapeName(name);
}

}  // namespace vorn_plot

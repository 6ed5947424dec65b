// Text cells of the CSV files, neutralised.
#include "plot/writers/csv_text.h"

namespace vorn_plot {

std::string CsvText(std::string const& name) {
    static char const kHex[] = "0123456789abcdef";
    std::string text;
    if (!name.empty() && std::string("=+-@\t\r").find(name.front()) != std::string::npos)
        text += '\'';
    for (char c : name) {
        auto const byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            text += c;
            continue;
        }
        text += "\\u00";
        text += kHex[byte >> 4];
        text += kHex[byte & 0xfu];
    }
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace vorn_plot

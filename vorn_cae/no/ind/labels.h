// Label arithmetic of display nodes and elements.
#pragma once

namespace vorn_cae {

/// `base` + `offset` + `extra` as a label. Labels wrap like the host's 32-bit labels instead of
/// overflowing, whatever numbers a record carries.
inline int LabelSum(int base, int offset, int extra = 0) {
    return static_cast<int>(static_cast<unsigned int>(base) + static_cast<unsigned int>(offset) +
                            static_cast<unsigned int>(extra));
}

}  // namespace vorn_cae

// What a record description must keep so that the builder can lay it out.
#include <string>

#include "thickness/thickness_stand_in.h"

namespace vorn_sandbox {

// Checks the entries in order, then the element count, and returns the first fault met, so a
// description that breaks both rules reports only the entry.
std::optional<LayoutFault> FindLayoutFault(RecordDesc const& desc) {
    std::size_t const nodes = desc.nodes.size();
    for (std::size_t i = 0; i < desc.entries.size(); ++i) {
        int const node = desc.entries[i].node;
        // With 3 nodes, 0 to 2 pass and 3 is a fault; with no nodes, every entry is.
        if (node >= 0 && static_cast<std::size_t>(node) < nodes) continue;
        return LayoutFault{"entries[" + std::to_string(i) + "].node",
                           "node " + std::to_string(node) + " out of range (" +
                               std::to_string(nodes) + (nodes == 1 ? " node)" : " nodes)")};
    }
    std::size_t const elements = desc.elements.size();
    // An unset, zero or negative count passes. Without the sign test, -3 would turn into a huge
    // unsigned value and be reported as too large.
    if (desc.element_count && *desc.element_count > 0 &&
        static_cast<std::size_t>(*desc.element_count) > elements) {
        return LayoutFault{"element_count", std::to_string(*desc.element_count) + " is above the " +
                                                std::to_string(elements) +
                                                (elements == 1 ? " element" : " elements") +
                                                " described"};
    }
    return std::nullopt;
}

}  // namespace vorn_sandbox

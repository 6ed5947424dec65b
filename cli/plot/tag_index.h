// Host tags mapped to indices in one open-addressed table: the lookups the display snapshot makes
// per element and per node, without an allocation each.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace vorn_plot {

/// Indices by tag, sized once for `most` tags (it grows beyond); the first index added for a tag
/// is kept; any tag may be a key. A tag's slot is the tag itself within the table, since the host
/// hands out its tags one after another: a mesh's nodes and elements then lie side by side.
class TagIndex {
public:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    explicit TagIndex(std::size_t most = 0) { Resize(most); }

    /// Adds `index` (not kNone) for `tag` unless the tag has one.
    void Add(unsigned int tag, std::size_t index) {
        if (2 * (m_count + 1) > m_slots.size()) Grow();
        std::size_t slot = tag & m_mask;
        while (m_slots[slot].index != kNone) {
            if (m_slots[slot].tag == tag) return;
            slot = (slot + 1) & m_mask;
        }
        m_slots[slot] = {tag, index};
        ++m_count;
    }

    /// The index of `tag`, or kNone.
    std::size_t Find(unsigned int tag) const {
        for (std::size_t slot = tag & m_mask; m_slots[slot].index != kNone;
             slot = (slot + 1) & m_mask)
            if (m_slots[slot].tag == tag) return m_slots[slot].index;
        return kNone;
    }

private:
    struct Slot {
        unsigned int tag;
        std::size_t index;
    };

    void Resize(std::size_t most) {
        std::size_t size = 16;
        while (size < 2 * most)
            size *= 2;
        m_slots.assign(size, Slot{0, kNone});
        m_mask = size - 1;
        m_count = 0;
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        Resize(old.size());
        for (Slot const& s : old)
            if (s.index != kNone) Add(s.tag, s.index);
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

}  // namespace vorn_plot

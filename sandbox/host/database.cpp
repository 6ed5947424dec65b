// The part database: tags, handed objects, deletion and the update, the decorations' index, and
// their inspection for tests.
#include "host/host_internal.h"

namespace vorn_sandbox {

// ---------------------------------------------------------------------------------------------
// Database mechanics

void PoolRanges::Add(void const* begin, std::size_t bytes) {
    auto first = reinterpret_cast<std::uintptr_t>(begin);
    auto range = std::make_pair(first, first + bytes);
    // The ranges stay sorted by start address, which the binary search in `Contains` relies on.
    m_ranges.insert(std::upper_bound(m_ranges.begin(), m_ranges.end(), range), range);
}

bool PoolRanges::Contains(void const* pointer) const {
    auto const address = reinterpret_cast<std::uintptr_t>(pointer);
    // Finds the first range that starts beyond the address, so the one before it is the only
    // candidate, given ranges that do not overlap. With ranges starting at 100 and 500, address
    // 300 gives the one at 500, and the step back leads to the one at 100.
    auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), address,
                                  [](std::uintptr_t a, Range const& r) { return a < r.first; });
    // No range starts at or below the address, or there are none, so there is nothing to step back
    // to.
    if (after == m_ranges.begin()) return false;
    Range const& range = *(after - 1);
    // An object lies at least one header into its chunk.
    return address >= range.first + sizeof(ObjectHeader) && address < range.second;
}

unsigned int SearchTag(KRV::OM::Object const* object, RememberedTag& memory) {
    // The range check must come before `HeaderOf`: the header may be read only once the address is
    // known to lie in a pool.
    if (!object || !Db().ranges.Contains(object)) return 0;
    unsigned int const tag = HeaderOf(object)->tag;
    // The tag table decides: a killed object still has its tag in its header, but its table entry
    // is null. `memory` is written only on success, so a failed search keeps what was remembered.
    if (LiveObject(tag) != object) return 0;
    memory = {object, tag};
    return tag;
}

void Database::Clear() {
    handed.Clear();
    meshes.Clear();
    nodes.Clear();
    elems.Clear();
    renders.Clear();
    decors.Clear();
    // `by_tag` holds plain pointers to the pools' objects, so it is reset together with them.
    // Entry 0 stands for no object, and the three tables keep the same length, indexed by tag.
    by_tag.assign(1, nullptr);
    used.assign(1, 1);
    logged.assign(1, 0);
    next_tag = 1;
    // Tags start again at 1, so a pointer and tag remembered from before must not outlive the
    // reset.
    last_asked = RememberedTag();
    last_owner = RememberedTag();
    elem_node_tags.clear();
    pending.clear();
    deleted.clear();
    modified_parts.clear();
    rm_parts.clear();
    mesh_display.clear();
}

void GrowTags(unsigned int tag) {
    Database& db = Db();
    // At least doubles, so that entering tags one after another seldom resizes, yet jumps straight
    // to a distant tag. With 8 entries, tag 8 gives 16 and tag 100 gives 101.
    std::size_t size = std::max<std::size_t>(std::size_t{tag} + 1, db.by_tag.size() * 2);
    db.by_tag.resize(size, nullptr);
    db.used.resize(size, 0);
    db.logged.resize(size, 0);
}

void DecorObject::BuildIndex(unsigned int lowest, unsigned int highest) {
    by_tag.clear();
    hashed.clear();
    // A highest tag of 0 means that no slot has an element, so both indexes stay empty. Otherwise
    // the bounds must enclose every nonzero slot tag, since the table below is written without a
    // range check.
    if (highest == 0) return;
    std::size_t span = std::size_t{highest} - lowest + 1;
    // A table by tag is used while it needs at most four entries per slot plus 64. For 100 slots
    // the limit is 464: tags 1000 to 1400 span 401 and get the table, tags 1000 to 2000 span 1001
    // and are hashed.
    if (span <= 4 * slots.size() + 64) {
        index_base = lowest;
        by_tag.assign(span, -1);
        for (std::size_t i = slots.size(); i-- > 0;) {  // backwards: the first entry wins
            // Slots of tag 0 are left out; subtracting `lowest` from 0 would wrap to an index far
            // outside the table.
            if (slots[i].elem != 0) by_tag[slots[i].elem - lowest] = static_cast<int>(i);
        }
        return;
    }
    hashed.reserve(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // `emplace` leaves an existing key alone, so going forwards the first entry wins here too,
        // as in the table.
        if (slots[i].elem != 0) hashed.emplace(slots[i].elem, static_cast<int>(i));
    }
}

DecorSlot const* DecorObject::FindHashed(unsigned int elem) const {
    // Finds nothing in a decoration indexed by the table, because `BuildIndex` fills only one of
    // the two.
    auto found = hashed.find(elem);
    return found == hashed.end() ? nullptr : &slots[static_cast<std::size_t>(found->second)];
}

std::size_t DecorObject::Bytes() const {
    // Counts the elements in use, not the reserved capacity. The hash part is an estimate of a
    // key, an index and two pointers per entry.
    return slots.size() * sizeof(DecorSlot) + node_tags.size() * sizeof(unsigned int) +
           values.size() * sizeof(double) + by_tag.size() * sizeof(int) +
           hashed.size() * (sizeof(unsigned int) + sizeof(int) + 2 * sizeof(void*));
}

namespace {

bool IsHandedKind(Kind kind) {
    // The other kinds have classes of their own, to which `ViewMade` casts by sort alone, so a
    // plain handed object must never carry one of them.
    return kind == Kind::Part || kind == Kind::Face || kind == Kind::Object;
}

KRV::OM::Object* MakeHanded(Kind kind, unsigned int tag) {
    ObjectHeader header;
    // `View` casts the sort back to a kind, so the two enums must agree in value for every kind.
    header.sort = static_cast<Sort>(kind);
    // A part owns itself; anything else belongs to the work part of its day.
    header.part = kind == Kind::Part ? tag : Now().config.work_part;
    HandedObject* object = Db().handed.Make(header, Db().ranges, [](HandedObject&) {});
    TakeTag(tag, object);
    return object;
}

/// Removes a live object from the database; its storage stays until the next `Reset`, so pointers
/// the plug-in still holds within a call stay readable.
void Kill(unsigned int tag) {
    // The tag must be live: its object is used without a null check, so callers test first.
    Database& db = Db();
    KRV::OM::Object* object = db.by_tag[tag];
    ObjectHeader* header = HeaderOf(object);
    header->deleted = true;
    // `used` is left as it is, so `AddObjectWithTag` does not give the number to another object.
    db.by_tag[tag] = nullptr;
    if (header->sort != Sort::Mesh) return;
    // The render mesh goes with its mesh and is reached only through it here; decorations attached
    // to it are not touched.
    RenderObject* render = static_cast<MeshObject*>(object)->render;
    if (render) HeaderOf(render)->deleted = true;
}

void Unlog(unsigned int tag) {
    Database& db = Db();
    // A tag's flag is set exactly while the tag is in `pending`. This spares the search for other
    // tags and ensures that `find` succeeds, as erasing the end iterator would be undefined.
    if (tag >= db.logged.size() || !db.logged[tag]) return;
    db.logged[tag] = 0;
    db.pending.erase(std::find(db.pending.begin(), db.pending.end(), tag));
}

RenderView ViewRender(RenderObject const& render) {
    RenderView view;
    view.color = render.color;
    view.edge_color = render.edge_color;
    view.shrink_percent = render.shrink_percent;
    view.translucency = render.translucency;
    view.free_edge_color = render.free_edge_color;
    view.shade_mode = render.shade_mode;
    view.edge_display = render.edge_display;
    // The tag is read from the decoration's header, so it is reported even after the decoration
    // itself was killed; 0 means none.
    view.decor = render.decor ? HeaderOf(render.decor)->tag : 0;
    view.aux_decor = render.aux_decor ? HeaderOf(render.aux_decor)->tag : 0;
    view.om_flags = render.om_flags;
    view.log_count = render.log_count;
    return view;
}

void ViewMade(KRV::OM::Object const* object, Sort sort, ObjectView& view) {
    Database const& db = Db();
    switch (sort) {
        case Sort::Mesh: {
            auto const& mesh = static_cast<MeshObject const&>(*object);
            view.type = mesh.type;
            view.elements = mesh.elements;
            if (mesh.render) view.render = ViewRender(*mesh.render);
            break;
        }
        case Sort::Node: {
            auto const& node = static_cast<NodeObject const&>(*object);
            view.label = node.label;
            std::copy(node.xyz, node.xyz + 3, view.xyz);
            break;
        }
        case Sort::Element: {
            auto const& elem = static_cast<ElemObject const&>(*object);
            view.label = elem.label;
            view.type = elem.type;
            // All elements share one list of node tags, and each keeps its start and count: start
            // 6 with 3 nodes means entries 6, 7 and 8.
            auto first = db.elem_node_tags.begin() + static_cast<std::ptrdiff_t>(elem.first_node);
            view.nodes.assign(first, first + elem.node_count);
            break;
        }
        case Sort::Decoration: {
            auto const& decor = static_cast<DecorObject const&>(*object);
            view.scale = decor.scale;
            view.entries.reserve(decor.slots.size());
            for (DecorSlot const& slot : decor.slots) {
                DecorEntry entry;
                entry.elem = slot.elem;
                // Node tags and values are parallel lists, so one start and count serve both.
                // After a slot of 3 nodes, a slot of 4 starts at 3 and covers entries 3 to 6.
                entry.nodes.assign(decor.node_tags.begin() + slot.first,
                                   decor.node_tags.begin() + slot.first + slot.count);
                entry.values.assign(decor.values.begin() + slot.first,
                                    decor.values.begin() + slot.first + slot.count);
                view.entries.push_back(std::move(entry));
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Control and inspection

char const* KindName(Kind kind) {
    switch (kind) {
        case Kind::Part:
            return "part";
        case Kind::Face:
            return "face";
        case Kind::Object:
            return "object";
        case Kind::Mesh:
            return "mesh";
        case Kind::Node:
            return "node";
        case Kind::Element:
            return "element";
        case Kind::Decoration:
            return "decoration";
    }
    // Reached only by a value that none of the cases names.
    return "object";
}

unsigned int AddObject(Kind kind) {
    if (!IsHandedKind(kind)) return 0;
    // Read before `MakeHanded` enters the object, so that the caller gets the very tag it was made
    // under.
    unsigned int tag = Db().next_tag;
    MakeHanded(kind, tag);
    return tag;
}

bool AddObjectWithTag(unsigned int tag, Kind kind) {
    Database const& db = Db();
    if (tag == 0 || !IsHandedKind(kind)) return false;
    // A tag beyond the table has not been used yet, so only tags inside it need the look-up.
    if (tag < db.used.size() && db.used[tag]) return false;
    MakeHanded(kind, tag);
    return true;
}

unsigned int NextTag() {
    return Db().next_tag;
}

void SetRmPart(unsigned int part, unsigned int rm_part) {
    auto& rm_parts = Db().rm_parts;
    // A zero removes the entry instead of storing a zero, and does nothing when the part has none.
    if (rm_part == 0) {
        rm_parts.erase(part);
        return;
    }
    rm_parts[part] = rm_part;
}

std::optional<ObjectView> View(unsigned int tag) {
    KRV::OM::Object const* object = LiveObject(tag);
    if (!object) return std::nullopt;
    ObjectHeader const* header = HeaderOf(object);
    ObjectView view;
    view.tag = tag;
    view.kind = static_cast<Kind>(header->sort);
    view.owner = header->owner;
    view.part = header->part;
    ViewMade(object, header->sort, view);
    return view;
}

namespace {

template <class T>
Stored<T> StoredOf(std::vector<T> const& list, std::size_t first, std::size_t count) {
    // Points into the database's own list, unlike `View`, which copies; a list that grows or is
    // cleared can invalidate the pointer.
    return {list.data() + first, count};
}

}  // namespace

bool ReadMesh(unsigned int tag, MeshRead& out) {
    MeshObject const* mesh = LiveAs<MeshObject>(tag, Sort::Mesh);
    // As in the other readers, `out` is left untouched when the tag is not a live object of the
    // right sort.
    if (!mesh) return false;
    out.type = mesh->type;
    out.elements = StoredOf(mesh->elements, 0, mesh->elements.size());
    out.render = mesh->render != nullptr;
    out.decor = mesh->render && mesh->render->decor ? HeaderOf(mesh->render->decor)->tag : 0;
    return true;
}

bool ReadNode(unsigned int tag, NodeRead& out) {
    NodeObject const* node = LiveAs<NodeObject>(tag, Sort::Node);
    if (!node) return false;
    out.label = node->label;
    std::copy(node->xyz, node->xyz + 3, out.xyz);
    return true;
}

bool ReadElement(unsigned int tag, ElementRead& out) {
    ElemObject const* elem = LiveAs<ElemObject>(tag, Sort::Element);
    if (!elem) return false;
    out.label = elem->label;
    out.type = elem->type;
    out.nodes =
        StoredOf(Db().elem_node_tags, elem->first_node, static_cast<std::size_t>(elem->node_count));
    return true;
}

bool ReadDecoration(unsigned int tag, DecorRead& out) {
    DecorObject const* decor = LiveAs<DecorObject>(tag, Sort::Decoration);
    if (!decor) return false;
    out.scale = decor->scale;
    out.slots = StoredOf(decor->slots, 0, decor->slots.size());
    out.node_tags = StoredOf(decor->node_tags, 0, decor->node_tags.size());
    out.values = StoredOf(decor->values, 0, decor->values.size());
    return true;
}

bool IsLive(unsigned int tag) {
    return LiveObject(tag) != nullptr;
}

std::vector<unsigned int> LiveTags() {
    std::vector<unsigned int> tags;
    auto const& by_tag = Db().by_tag;
    // Starts past the empty entry 0; walking the table gives the tags in ascending order.
    for (std::size_t tag = 1; tag < by_tag.size(); ++tag) {
        if (by_tag[tag]) tags.push_back(static_cast<unsigned int>(tag));
    }
    return tags;
}

std::size_t CountLive(Kind kind) {
    std::size_t count = 0;
    for (KRV::OM::Object const* object : Db().by_tag) {
        if (object && HeaderOf(object)->sort == static_cast<Sort>(kind)) ++count;
    }
    return count;
}

std::vector<unsigned int> PendingDeletion() {
    return Db().pending;
}

std::vector<unsigned int> Deleted() {
    return Db().deleted;
}

int DoUpdate() {
    Database& db = Db();
    std::vector<unsigned int> pending;
    // Takes the whole list and leaves `pending` empty, while the loop clears each flag, so list
    // and flags agree again afterwards.
    pending.swap(db.pending);
    int deleted = 0;
    for (unsigned int tag : pending) {
        db.logged[tag] = 0;
        // `Kill` needs a live object, so a tag whose object is already gone is skipped and not
        // counted. With 5, 7 and 9 pending and 7 gone, 5 and 9 are recorded and the result is 2.
        if (!db.by_tag[tag]) continue;
        Kill(tag);
        db.deleted.push_back(tag);
        ++deleted;
    }
    return deleted;
}

void DeleteNow(unsigned int tag) {
    if (!LiveObject(tag)) return;
    // Taken off the pending list first, so the next `DoUpdate` does not meet the tag. Unlike
    // there, the tag is not added to `deleted`.
    Unlog(tag);
    Kill(tag);
}

std::vector<unsigned int> const& ModifiedParts() {
    return Db().modified_parts;
}

std::size_t ObjectBytes() {
    Database const& db = Db();
    std::size_t bytes = db.handed.SlotBytes() + db.meshes.SlotBytes() + db.nodes.SlotBytes() +
                        db.elems.SlotBytes() + db.renders.SlotBytes() + db.decors.SlotBytes();
    // The pool slots hold only the objects themselves; the shared node tags, the meshes' element
    // lists and the decorations' arrays are added separately.
    bytes += db.elem_node_tags.size() * sizeof(unsigned int);
    db.meshes.ForEach(
        [&](MeshObject const& mesh) { bytes += mesh.elements.size() * sizeof(unsigned int); });
    db.decors.ForEach([&](DecorObject const& decor) { bytes += decor.Bytes(); });
    return bytes;
}

}  // namespace vorn_sandbox

// The part database (tags, handed objects, deletion and the update) and the part library's
// context, bookkeeping and point adjustment, with their inspection for tests.
#include "host/host_internal.h"

namespace vorn_sandbox {

// ---------------------------------------------------------------------------------------------
// Database mechanics

void PoolRanges::Add(void const* begin, std::size_t bytes) {
    auto first = reinterpret_cast<std::uintptr_t>(begin);
    // Half-open: a pool chunk of 64 bytes at 1000 is stored as 1000 to 1064, and 1064 already
    // belongs to whatever follows.
    auto range = std::make_pair(first, first + bytes);
    // Inserting at the sorted position keeps the ranges ordered by start address, which the binary
    // search in `Search` depends on. A plain append would make it miss ranges.
    m_ranges.insert(std::upper_bound(m_ranges.begin(), m_ranges.end(), range), range);
}

// Finds the last range that starts at or below the address and tests that one alone, which is
// enough as long as ranges do not overlap. With ranges 100 to 200 and 300 to 400, address 350
// picks the second and is found; 250 picks the first and fails the `Inside` test; 50 has no range
// before it and fails at once.
bool PoolRanges::Search(std::uintptr_t address) const {
    auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), address,
                                  [](std::uintptr_t a, Range const& r) { return a < r.first; });
    if (after == m_ranges.begin() || !Inside(*(after - 1), address)) return false;
    // Moves the three newest hits down one place and drops the fourth, so that the range just
    // found goes in front. The copy runs backward because source and destination overlap. A failed
    // search leaves the list as it was.
    std::copy_backward(m_recent, m_recent + 3, m_recent + 4);
    m_recent[0] = *(after - 1);
    return true;
}

void Database::Clear() {
    handed.Clear();
    meshes.Clear();
    nodes.Clear();
    elems.Clear();
    renders.Clear();
    decors.Clear();
    // The pools keep their chunks, so the ranges stay; the lists keep their capacity.
    by_tag.assign(1, nullptr);
    // Slot 0 is marked used from the start, so tag 0 can stand for "no object". `by_tag`, `used`
    // and `logged` restart at the same length of one and have to stay equally long.
    used.assign(1, 1);
    // The remembered answer must go too: the pools hand the same storage out again, so an old
    // address may soon belong to an object with another tag.
    last_asked = nullptr;
    last_asked_tag = 0;
    next_tag = 1;
    elem_node_tags.clear();
    logged.assign(1, 0);
    pending.clear();
    deleted.clear();
    modified_parts.clear();
    rm_parts.clear();
}

// Finds the tag of an object from its address. The header is read only once the address is known
// to lie in one of the pools, so a pointer from elsewhere gives 0 without being dereferenced.
unsigned int TagOfOther(KRV::OM::Object const* object) {
    Database& db = g_host.db;
    if (!object || !db.ranges.Contains(object)) return 0;
    unsigned int tag = HeaderOf(object)->tag;
    // A deleted object still carries its tag in its header, but its place in `by_tag` has been
    // cleared, so the comparison fails and the answer is 0.
    if (LiveObject(tag) != object) return 0;
    db.last_asked = object;
    db.last_asked_tag = tag;
    return tag;
}

// Lengthens the three per-tag lists together, so that an index valid in one is valid in the
// others. The size at least doubles, which keeps a run of ascending tags cheap: from 8 entries,
// tag 8 gives 16, while tag 100 gives 101. The sum is done in `std::size_t` so that adding 1 is
// not done in the tag's narrower type.
void GrowTags(unsigned int tag) {
    Database& db = g_host.db;
    std::size_t size = std::max<std::size_t>(std::size_t{tag} + 1, db.by_tag.size() * 2);
    db.by_tag.resize(size, nullptr);
    db.used.resize(size, 0);
    db.logged.resize(size, 0);
}

namespace {

bool IsHandedKind(Kind kind) {
    return kind == Kind::Part || kind == Kind::Face || kind == Kind::Object;
}

KRV::OM::Object* MakeHanded(Kind kind, unsigned int tag) {
    ObjectHeader header;
    // The cast needs `Sort` and `Kind` to share their numeric values for the kinds that both list.
    // `View` and `CountLive` rely on the same match.
    header.sort = static_cast<Sort>(kind);
    // A part owns itself; anything else belongs to the work part of its day.
    header.part = kind == Kind::Part ? tag : g_host.config.work_part;
    HandedObject* object = g_host.db.handed.Make(header, g_host.db.ranges, [](HandedObject&) {});
    TakeTag(tag, object);
    return object;
}

/// Removes a live object from the database; its storage stays until the next `Reset`, so pointers
/// the plug-in still holds within a call stay readable.
void Kill(unsigned int tag) {
    // The tag must name a live object, since its slot is dereferenced unchecked; `DoUpdate` and
    // `DeleteNow` test that first. The entry in `used` is left set, so `AddObjectWithTag` refuses
    // the tag afterwards.
    Database& db = g_host.db;
    KRV::OM::Object* object = db.by_tag[tag];
    ObjectHeader* header = HeaderOf(object);
    header->deleted = true;
    db.by_tag[tag] = nullptr;
    if (header->sort != Sort::Mesh) return;
    RenderObject* render = static_cast<MeshObject*>(object)->render;
    if (render) HeaderOf(render)->deleted = true;
}

// Takes a tag off the deletion list, if it is there. A set flag in `logged` goes with exactly one
// entry in `pending`, so the search below finds it; erasing without a match would be undefined.
void Unlog(unsigned int tag) {
    Database& db = g_host.db;
    if (tag >= db.logged.size() || !db.logged[tag]) return;
    db.logged[tag] = 0;
    db.pending.erase(std::find(db.pending.begin(), db.pending.end(), tag));
}

RenderView ViewRender(RenderObject const& render) {
    RenderView view;
    view.color = render.color;
    view.shorts[0] = render.edge_color;
    view.shorts[1] = render.shrink_percent;
    view.shorts[2] = render.translucency;
    view.shorts[3] = render.free_edge_color;
    view.ints[0] = render.shade_mode;
    view.ints[1] = render.edge_display;
    // The tag comes from the decoration's own header, which stays readable after deletion. As
    // `Kill` does not clear this pointer, a deleted decoration can still be named here; check it
    // with `IsLive`.
    view.decor = render.decor ? HeaderOf(render.decor)->tag : 0;
    view.aux_decor = render.aux_decor ? HeaderOf(render.aux_decor)->tag : 0;
    view.om_flags = render.om_flags;
    view.log_count = render.log_count;
    return view;
}

// Fills in the members that depend on the sort; `View` has already set the common ones. The casts
// are unchecked, so `sort` must be the one in the object's own header.
void ViewMade(KRV::OM::Object const* object, Sort sort, ObjectView& view) {
    Database const& db = g_host.db;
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
            // Elements do not hold their node tags themselves but a run in one list shared by the
            // whole database. With `first_node` 8 and `node_count` 4, the tags are entries 8 to
            // 11.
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
                // Unlike elements, a decoration has flat lists of its own. The same `first` and
                // `count` select both the node tags and the values, so the two lists must stay
                // parallel.
                entry.nodes.assign(decor.node_tags.begin() + slot.first,
                                   decor.node_tags.begin() + slot.first + slot.count);
                entry.values.assign(decor.values.begin() + slot.first,
                                    decor.values.begin() + slot.first + slot.count);
                view.entries.push_back(std::move(entry));
            }
            break;
        }
        // Parts, faces and plain objects have nothing beyond their header, so the view keeps its
        // defaults.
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
    // Reached only for a value outside the enumeration. With no `default` in the switch, compilers
    // can warn when a new kind is not handled.
    return "object";
}

unsigned int AddObject(Kind kind) {
    if (!IsHandedKind(kind)) return 0;
    // Copied before the object is made, because taking a tag moves `next_tag` on.
    unsigned int tag = g_host.db.next_tag;
    MakeHanded(kind, tag);
    return tag;
}

bool AddObjectWithTag(unsigned int tag, Kind kind) {
    Database const& db = g_host.db;
    if (tag == 0 || !IsHandedKind(kind)) return false;
    // Asks `used` rather than `by_tag`, so that the tag of a deleted object also counts as taken.
    // A tag beyond the end of the list has not been given yet.
    if (tag < db.used.size() && db.used[tag]) return false;
    MakeHanded(kind, tag);
    return true;
}

unsigned int NextTag() {
    return g_host.db.next_tag;
}

void SetRmPart(unsigned int part, unsigned int rm_part) {
    auto& rm_parts = g_host.db.rm_parts;
    // Zero is never stored: a missing entry already reads as 0 in `PART_ask_rm_part_of_part`.
    if (rm_part == 0) {
        rm_parts.erase(part);
        return;
    }
    rm_parts[part] = rm_part;
}

// The result holds copies of all lists, so it stays valid when the database changes later.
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

bool IsLive(unsigned int tag) {
    return LiveObject(tag) != nullptr;
}

std::vector<unsigned int> LiveTags() {
    std::vector<unsigned int> tags;
    auto const& by_tag = g_host.db.by_tag;
    for (std::size_t tag = 1; tag < by_tag.size(); ++tag) {
        if (by_tag[tag]) tags.push_back(static_cast<unsigned int>(tag));
    }
    return tags;
}

std::size_t CountLive(Kind kind) {
    std::size_t count = 0;
    for (KRV::OM::Object const* object : g_host.db.by_tag) {
        if (object && HeaderOf(object)->sort == static_cast<Sort>(kind)) ++count;
    }
    return count;
}

std::vector<unsigned int> PendingDeletion() {
    return g_host.db.pending;
}

std::vector<unsigned int> Deleted() {
    return g_host.db.deleted;
}

int DoUpdate() {
    Database& db = g_host.db;
    std::vector<unsigned int> pending;
    // Swapping empties the database's list in one step and leaves the loop with a list of its own.
    pending.swap(db.pending);
    int deleted = 0;
    for (unsigned int tag : pending) {
        // Cleared before the test for a live object, so that no flag is left behind without a
        // pending entry, even for a tag that is skipped.
        db.logged[tag] = 0;
        if (!db.by_tag[tag]) continue;
        Kill(tag);
        // The list grows over successive updates until `Clear`. If 5, 3 and 9 are pending and
        // live, they are appended in that order and the result is 3.
        db.deleted.push_back(tag);
        ++deleted;
    }
    return deleted;
}

void DeleteNow(unsigned int tag) {
    if (!LiveObject(tag)) return;
    // Must come before the object goes, or the tag would stay in `pending` for the next update.
    // The deletion is not entered in `deleted`, which records the work of updates.
    Unlog(tag);
    Kill(tag);
}

// A reference to the list itself, not a copy: later `PART_set_modified` calls show up in it and
// may move its storage, and `Clear` empties it.
std::vector<unsigned int> const& ModifiedParts() {
    return g_host.db.modified_parts;
}

std::size_t ObjectBytes() {
    Database const& db = g_host.db;
    // The slots cover the fixed-size part of the objects; the lists they refer to are added below.
    // Element node tags sit in the one shared list, so elements need no loop of their own.
    std::size_t bytes = db.handed.SlotBytes() + db.meshes.SlotBytes() + db.nodes.SlotBytes() +
                        db.elems.SlotBytes() + db.renders.SlotBytes() + db.decors.SlotBytes();
    bytes += db.elem_node_tags.size() * sizeof(unsigned int);
    db.meshes.ForEach(
        [&](MeshObject const& mesh) { bytes += mesh.elements.size() * sizeof(unsigned int); });
    db.decors.ForEach([&](DecorObject const& decor) { bytes += decor.Bytes(); });
    return bytes;
}

}  // namespace vorn_sandbox

// ---------------------------------------------------------------------------------------------
// Tags and objects

using vorn_sandbox::g_host;
using vorn_sandbox::g_instrumented;
using vorn_sandbox::Instrument;
using vorn_sandbox::Int;
using vorn_sandbox::TraceArgs;

// The tag and part questions come several times per triangle in every build. Each has its
// instrumented form apart, reached through a pointer the compiler cannot see through so that
// it is not folded into the plain form, which then makes no call and saves no registers.
namespace {

void* AskPointerInstrumented(unsigned int tag) {
    // Comes before the lookup because it may throw an injected fault, which has to strike before
    // the operation does anything.
    Instrument("TAG_ask_pointer_of_tag", [=] { return TraceArgs{{"tag", Int(tag)}}; });
    return vorn_sandbox::LiveObject(tag);
}

unsigned int AskTagInstrumented(void const* object) {
    // Looked up first, unlike in the other instrumented forms, because the trace records the tag
    // and not the pointer.
    unsigned int tag = vorn_sandbox::TagOf(static_cast<KRV::OM::Object const*>(object));
    Instrument("OM_ask_object_tag", [=] { return TraceArgs{{"tag", Int(tag)}}; });
    return tag;
}

unsigned int AskPartInstrumented(unsigned int object) {
    Instrument("PART_ask_part_of_object", [=] { return TraceArgs{{"object", Int(object)}}; });
    KRV::OM::Object const* live = vorn_sandbox::LiveObject(object);
    return live ? vorn_sandbox::HeaderOf(live)->part : 0;
}

void SetModifiedInstrumented(unsigned int part) {
    // A fault thrown here leaves the list of modified parts unchanged.
    Instrument("PART_set_modified", [=] { return TraceArgs{{"part", Int(part)}}; });
    g_host.db.modified_parts.push_back(part);
}

void* (*volatile const g_ask_pointer_instrumented)(unsigned int) = &AskPointerInstrumented;
unsigned int (*volatile const g_ask_tag_instrumented)(void const*) = &AskTagInstrumented;
unsigned int (*volatile const g_ask_part_instrumented)(unsigned int) = &AskPartInstrumented;
void (*volatile const g_set_modified_instrumented)(unsigned int) = &SetModifiedInstrumented;

}  // namespace

void* TAG_ask_pointer_of_tag(unsigned int tag) {
    if (g_instrumented) return g_ask_pointer_instrumented(tag);
    return vorn_sandbox::LiveObject(tag);
}

unsigned int OM_ask_object_tag(void const* object) {
    if (g_instrumented) return g_ask_tag_instrumented(object);
    return vorn_sandbox::TagOf(static_cast<KRV::OM::Object const*>(object));
}

// ---------------------------------------------------------------------------------------------
// Part library

namespace KRV {
namespace Part {
namespace Context {

RootPartContext::RootPartContext(bool design_in_context) noexcept
    : m_design_in_context(design_in_context) {}
// Defaulting these outside the class makes them user-provided: they are compiled here as ordinary
// functions, and the class is not trivially copyable.
RootPartContext::RootPartContext(RootPartContext const& other) noexcept = default;
RootPartContext& RootPartContext::operator=(RootPartContext const& other) noexcept = default;
RootPartContext::~RootPartContext() = default;

bool RootPartContext::IsDesignInContext() const {
    if (g_instrumented) Instrument("RootPartContext::IsDesignInContext");
    return m_design_in_context;
}

RootPartContext GetCoreRootPartContext() {
    if (g_instrumented) Instrument("GetCoreRootPartContext");
    // The context takes a copy of the setting. Changing the configuration later affects the next
    // context asked for, not those already given out.
    return RootPartContext(g_host.config.design_in_context);
}

unsigned int GetCoreWorkPartTag() {
    if (g_instrumented) Instrument("GetCoreWorkPartTag");
    return g_host.config.work_part;
}

unsigned int GetCoreRootPartTag() {
    if (g_instrumented) Instrument("GetCoreRootPartTag");
    return g_host.config.root_part;
}

}  // namespace Context
}  // namespace Part
}  // namespace KRV

unsigned int PART_ask_rm_part_of_part(unsigned int part) {
    if (g_instrumented)
        Instrument("PART_ask_rm_part_of_part", [=] { return TraceArgs{{"part", Int(part)}}; });
    auto const& rm_parts = g_host.db.rm_parts;
    auto found = rm_parts.find(part);
    return found == rm_parts.end() ? 0 : found->second;
}

// Gives the part recorded when the object was made, so a later change of work part does not alter
// it. A part answers with its own tag, and a tag without a live object gives 0.
unsigned int PART_ask_part_of_object(unsigned int object) {
    if (g_instrumented) return g_ask_part_instrumented(object);
    KRV::OM::Object const* live = vorn_sandbox::LiveObject(object);
    return live ? vorn_sandbox::HeaderOf(live)->part : 0;
}

void PART_set_modified(unsigned int part) {
    if (g_instrumented) return g_set_modified_instrumented(part);
    // Neither checked nor merged: three calls for part 7 add three entries.
    g_host.db.modified_parts.push_back(part);
}

void UPDATE_log_entity_to_delete(unsigned int object) {
    if (g_instrumented)
        Instrument("UPDATE_log_entity_to_delete", [=] { return TraceArgs{{"tag", Int(object)}}; });
    vorn_sandbox::Database& db = g_host.db;
    // The test for a live object comes first because it also ensures that the tag is a valid index
    // into `logged`. A second request for the same object is ignored, so it is pending once; it
    // stays live until `DoUpdate`.
    if (!vorn_sandbox::LiveObject(object) || db.logged[object]) return;
    db.logged[object] = 1;
    db.pending.push_back(object);
}

void CONTEXT_adjust_point(CONTEXT_geometry_e from, double const* from_point, CONTEXT_geometry_e to,
                          double* to_point) {
    if (g_instrumented)
        Instrument("CONTEXT_adjust_point", [=] {
            return TraceArgs{{"from", Int(from)}, {"to", Int(to)}};
        });
    // Tested after the call has been recorded, so a call with a null point still appears in the
    // trace but writes nothing.
    if (!from_point || !to_point) return;
    double const* offset = g_host.config.adjust_offset;
    // Each coordinate is read before it is written, so both pointers may name the same point. An
    // offset of (1, 0, -2) takes (10, 5, 3) to (11, 5, 1), whatever `from` and `to` are.
    for (int i = 0; i < 3; ++i)
        to_point[i] = from_point[i] + offset[i];
}

// ---------------------------------------------------------------------------------------------
// Display library

namespace KRV {
namespace Display {

bool Emphasis::GetWorkPartEmphasis() {
    if (g_instrumented) Instrument("GetWorkPartEmphasis");
    return g_host.emphasis;
}

void Emphasis::SetWorkPartEmphasis(bool on) {
    if (g_instrumented)
        Instrument("SetWorkPartEmphasis", [=] { return TraceArgs{{"on", Int(on)}}; });
    // Set after the instrumentation, so an injected fault leaves the emphasis as it was.
    g_host.emphasis = on;
}

}  // namespace Display
}  // namespace KRV

// The host stand-in's private state: the object classes behind the declared host classes, their
// pools, the part database, and the stand-in's switches, trace, faults, memory account and
// registries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/entry_check.h"
#include "host/sandbox_host.h"
#include "krv_caefem.h"
#include "krv_display.h"
#include "krv_part.h"
#include "krv_system.h"

namespace vorn_sandbox {

// ---------------------------------------------------------------------------------------------
// Objects

/// What an object is; the first seven match `Kind`. A render mesh is no database object.
enum class Sort : unsigned char { Part, Face, Object, Mesh, Node, Element, Decoration, RenderMesh };

/// Stands in front of every object the stand-in makes, so that any object pointer (whatever its
/// class) leads to its tag in constant time.
struct ObjectHeader {
    unsigned int tag = 0;    ///< 0 for a render mesh
    unsigned int owner = 0;  ///< tag of the owner handed to the factory
    unsigned int part = 0;   ///< the part current when the object was made
    Sort sort = Sort::Object;
    bool deleted = false;
};
static_assert(sizeof(ObjectHeader) == 16, "objects lie a whole header behind it");

/// A part, face or plain object, as the plug-in is handed them.
struct HandedObject final : KRV::OM::Object {};

struct NodeObject final : KRV::CaeFem::TransNode {
    int label = 0;
    double xyz[3] = {0, 0, 0};
};

struct ElemObject final : KRV::CaeFem::TransElem {
    int label = 0;
    int type = 0;
    std::size_t first_node = 0;  ///< position of its node tags in the database's shared list
    int node_count = 0;
};

struct RenderObject final : KRV::CaeFem::RendMesh {
    int color = 0;
    int shade_mode = 0;
    int edge_display = 0;
    KRV::CaeFemDisp::ColorByElNodeDecor* decor = nullptr;
    KRV::CaeFemDisp::ColorByElNodeDecor* aux_decor = nullptr;
    int log_count = 0;
};

struct MeshObject final : KRV::CaeFem::TransMesh {
    int type = 0;
    RenderObject* render = nullptr;
    std::vector<unsigned int> elements;
};

struct DecorObject final : KRV::CaeFemDisp::ColorByElNodeDecor {
    double scale = 0;
    std::vector<DecorSlot> slots;
    std::vector<unsigned int> node_tags;
    std::vector<double> values;
    /// Index from element tag to its first slot: a table by tag from `index_base` (-1: none) when
    /// the tags are dense enough that it costs at most four entries per slot, as the element tags
    /// of one decoration mostly are; a hash map otherwise. The table makes the colour update's
    /// look-ups (four and a half per triangle) direct reads.
    unsigned int index_base = 0;
    std::vector<int> by_tag;
    std::unordered_map<unsigned int, int> hashed;

    /// The first slot of element `elem`, or null.
    DecorSlot const* Find(unsigned int elem) const {
        if (by_tag.empty()) return FindHashed(elem);
        std::size_t const at = std::size_t{elem} - index_base;
        if (elem < index_base || at >= by_tag.size() || by_tag[at] < 0) return nullptr;
        return &slots[static_cast<std::size_t>(by_tag[at])];
    }
    DecorSlot const* FindHashed(unsigned int elem) const;
    /// Builds the index over `slots`, whose nonzero element tags lie in [`lowest`, `highest`]
    /// (`highest` 0: there are none).
    void BuildIndex(unsigned int lowest, unsigned int highest);
    std::size_t Bytes() const;
};

/// Storage for one object with its header in front. Standard layout, so the object always lies
/// `sizeof(ObjectHeader)` bytes behind its header whatever its class.
template <class T>
struct Pooled {
    static_assert(sizeof(ObjectHeader) % alignof(T) == 0, "no padding after the header");
    ObjectHeader header;
    alignas(T) unsigned char storage[sizeof(T)];
};

inline ObjectHeader* HeaderOf(KRV::OM::Object const* object) {
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<KRV::OM::Object*>(object));
    return reinterpret_cast<ObjectHeader*>(bytes - sizeof(ObjectHeader));
}

/// Address ranges of the pools' chunks, so that a pointer of unknown origin can be checked before
/// its header is read.
class PoolRanges {
public:
    void Add(void const* begin, std::size_t bytes);
    bool Contains(void const* pointer) const;

private:
    using Range = std::pair<std::uintptr_t, std::uintptr_t>;
    std::vector<Range> m_ranges;  // sorted by begin
};

/// Objects of one class in chunks that grow from 64 to 65536 objects: no heap allocation per
/// object, and objects never move. `Clear` destroys the objects but keeps the chunks for the next
/// ones, so that a sandbox reset and filled again does not touch fresh memory.
template <class T>
class Pool {
    static_assert(offsetof(Pooled<T>, storage) == sizeof(ObjectHeader), "see `HeaderOf`");

public:
    Pool() = default;
    Pool(Pool const&) = delete;
    Pool& operator=(Pool const&) = delete;
    ~Pool() { Clear(); }

    template <class Init>
    T* Make(ObjectHeader const& header, PoolRanges& ranges, Init const& init) {
        if (m_chunk == m_chunks.size() || m_used == ChunkSize(m_chunk)) NextChunk(ranges);
        Pooled<T>& slot = m_chunks[m_chunk][m_used++];
        slot.header = header;
        T* object = new (slot.storage) T;
        init(*object);
        ++m_count;
        return object;
    }

    /// Destroys every object; their storage is given again from the first chunk on.
    void Clear() {
        ForEach([](T& object) { object.~T(); });
        m_chunk = m_chunks.size();
        m_used = 0;
        m_count = 0;
        m_filled = 0;
    }

    /// Calls `visit(T&)` for every object made since the last clear.
    template <class Visit>
    void ForEach(Visit const& visit) const {
        for (std::size_t c = 0; c < m_filled; ++c) {
            std::size_t used = c + 1 == m_filled ? m_used : ChunkSize(c);
            for (std::size_t i = 0; i < used; ++i)
                visit(*reinterpret_cast<T*>(m_chunks[c][i].storage));
        }
    }

    std::size_t SlotBytes() const { return m_count * sizeof(Pooled<T>); }

private:
    static std::size_t ChunkSize(std::size_t c) { return c >= 10 ? 65536 : std::size_t{64} << c; }

    void NextChunk(PoolRanges& ranges) {
        m_chunk = m_filled;
        if (m_chunk == m_chunks.size()) {
            m_chunks.emplace_back(new Pooled<T>[ChunkSize(m_chunk)]);
            ranges.Add(m_chunks.back().get(), ChunkSize(m_chunk) * sizeof(Pooled<T>));
        }
        m_used = 0;
        ++m_filled;
    }

    std::vector<std::unique_ptr<Pooled<T>[]>> m_chunks;
    std::size_t m_chunk = 0;   ///< the chunk being filled; `m_chunks.size()` before the first
    std::size_t m_filled = 0;  ///< chunks in use since the last clear
    std::size_t m_used = 0;    ///< objects made in the chunk being filled
    std::size_t m_count = 0;
};

/// An object and its tag, as asked for last.
struct RememberedTag {
    KRV::OM::Object const* object = nullptr;
    unsigned int tag = 0;
};

/// The part database: objects by tag, deletion log, part bookkeeping.
struct Database {
    PoolRanges ranges;
    Pool<HandedObject> handed;
    Pool<MeshObject> meshes;
    Pool<NodeObject> nodes;
    Pool<ElemObject> elems;
    Pool<RenderObject> renders;
    Pool<DecorObject> decors;

    std::vector<KRV::OM::Object*> by_tag{nullptr};  ///< live objects; null for none or deleted
    std::vector<unsigned char> used{1};             ///< tags ever given (tag 0 never is)
    std::vector<unsigned char> logged{0};           ///< by tag: waiting in `pending`
    unsigned int next_tag = 1;
    /// The tags asked for last, checked against `by_tag` on every use: the object made or asked
    /// about last (the plug-in asks each new object for its tag at once), and the owner handed to
    /// the factories (the same one throughout a build). Sparing a search of the pool ranges per
    /// node and element, they take a tenth off the filler mesh and 8 % off the set-up and the
    /// range mesh.
    RememberedTag last_asked;
    RememberedTag last_owner;

    std::vector<unsigned int> elem_node_tags;  ///< node tags of every element, back to back
    std::vector<unsigned int> pending;
    std::vector<unsigned int> deleted;
    std::vector<unsigned int> modified_parts;
    std::unordered_map<unsigned int, unsigned int> rm_parts;
    /// How `QX_turn_mesh_display_onff` last switched each mesh: 1 shown, 0 hidden.
    std::unordered_map<unsigned int, int> mesh_display;

    /// Forgets every object and record; the pools keep their chunks and the lists their room.
    void Clear();
};

// ---------------------------------------------------------------------------------------------
// Trace and faults

/// The armed fault: a call of one operation counted by name (`InjectFault`), or a countdown over
/// every call (`FailAtCall`).
struct FaultState {
    enum class Trigger { None, NthOfOp, Countdown };
    Trigger trigger = Trigger::None;
    bool fired = false;
    std::string op;
    int nth = 0;
    int count = 0;
    long long calls_left = 0;
    FaultKind kind = FaultKind::Std;
};

// ---------------------------------------------------------------------------------------------
// Registries (kept across `Reset`)

struct Registries {
    struct Callback {
        int slot = 0;
        std::string key;
        void* object = nullptr;
    };
    std::vector<Callback> callbacks;
    int next_slot = 1;
    int constructions = 0;
    int destructions = 0;
    std::vector<std::string> localised;
    int localisation_destructions = 0;
};

// ---------------------------------------------------------------------------------------------
// Everything together

/// What a `Reset` forgets besides the database's contents: everything but the registries.
struct Session {
    HostConfig config;
    bool emphasis = false;
    bool tracing = false;
    std::vector<TraceEntry> trace;
    bool counting = false;
    std::uint64_t calls = 0;  ///< calls counted since counting started
    FaultState fault;
    std::vector<ErrorRecord> errors;
    MemoryAccount memory;
    CppMemoryAccount cpp_memory;
};

struct HostState {
    std::unique_ptr<Session> session = std::make_unique<Session>();
    /// Kept across a `Reset`, which clears it, so that its storage serves the next session: a
    /// fresh database per session cost 5 % of the set-up and the range mesh, 4 % of the filler.
    Database db;
    /// Stamped on every `SM_calloc` block; a new one per `Reset`, so that a block of an earlier
    /// session is released without touching the fresh account.
    std::uint32_t generation = 1;
    Registries registries;
};

/// The one host state; never destroyed, so that libraries unloaded at exit still find it.
extern HostState& g_host;

/// The current session.
inline Session& Now() {
    return *g_host.session;
}

/// The part database.
inline Database& Db() {
    return g_host.db;
}

/// Recomputes `g_instrumented` after tracing or the armed fault changed.
void UpdateInstrumented();

/// Records a call without ever throwing, for destructors.
void EnterNoThrow(char const* op);

// ---------------------------------------------------------------------------------------------
// Database helpers

/// The live object of `tag`, or null.
inline KRV::OM::Object* LiveObject(unsigned int tag) {
    auto const& by_tag = Db().by_tag;
    return tag < by_tag.size() ? by_tag[tag] : nullptr;
}

/// `TagOf` by a search of the pool ranges; remembers the answer in `memory`.
unsigned int SearchTag(KRV::OM::Object const* object, RememberedTag& memory);

/// The tag of an object the database made, or 0 (null, unknown, deleted, or a render mesh), when
/// `memory` does not hold it already.
inline unsigned int TagOf(KRV::OM::Object const* object, RememberedTag& memory) {
    if (object && object == memory.object && LiveObject(memory.tag) == object) return memory.tag;
    return SearchTag(object, memory);
}

/// The tag of an object the database made, or 0 (null, unknown, deleted, or a render mesh).
inline unsigned int TagOf(KRV::OM::Object const* object) {
    return TagOf(object, Db().last_asked);
}

/// The part current now: the root part under design in context, else the work part.
inline unsigned int CurrentPart() {
    HostConfig const& config = Now().config;
    return config.design_in_context ? config.root_part : config.work_part;
}

/// Grows the tables by tag so that they hold `tag`.
void GrowTags(unsigned int tag);

/// Enters `object` (just made, its header filled) under `tag`; later tags continue above it.
inline void TakeTag(unsigned int tag, KRV::OM::Object* object) {
    Database& db = Db();
    if (tag >= db.by_tag.size()) GrowTags(tag);
    db.by_tag[tag] = object;
    db.used[tag] = 1;
    HeaderOf(object)->tag = tag;
    if (tag >= db.next_tag) db.next_tag = tag + 1;
}

/// Gives `object` (just made, its header filled) the next tag, and remembers it as asked last.
inline unsigned int Register(KRV::OM::Object* object) {
    Database& db = Db();
    unsigned int tag = db.next_tag;
    TakeTag(tag, object);
    db.last_asked = {object, tag};
    return tag;
}

/// The object of `tag` when it is alive and of sort `sort`, else null.
template <class T>
T* LiveAs(unsigned int tag, Sort sort) {
    KRV::OM::Object* object = LiveObject(tag);
    if (!object || HeaderOf(object)->sort != sort) return nullptr;
    return static_cast<T*>(object);
}

/// The tag of a node handed to the element factory; 0 for none.
inline unsigned int NodeTag(KRV::CaeFem::TransNode const* node) {
    return node ? HeaderOf(node)->tag : 0;
}

}  // namespace vorn_sandbox

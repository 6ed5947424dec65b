// The host stand-in's private state: the object classes behind the declared host classes, their
// pools, the part database, and the stand-in's switches, trace, faults and registries.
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

/// One element's values in a decoration: its node tags and values lie at `first` in the
/// decoration's flat lists.
struct DecorSlot {
    unsigned int elem = 0;
    unsigned int first = 0;
    int count = 0;
};

/// A list of a size fixed when it is made, its items left unset: a decoration's factory writes
/// every item of its lists once, so filling them with zeros first would only double the writes.
template <class T>
class FixedList {
public:
    /// Replaces the items by `count` unset ones.
    void Make(std::size_t count) {
        m_items.reset(count > 0 ? new T[count] : nullptr);
        m_count = count;
    }
    T* data() { return m_items.get(); }
    T const* data() const { return m_items.get(); }
    std::size_t size() const { return m_count; }
    T* begin() { return data(); }
    T* end() { return data() + m_count; }
    T const* begin() const { return data(); }
    T const* end() const { return data() + m_count; }
    T& operator[](std::size_t i) { return m_items[i]; }
    T const& operator[](std::size_t i) const { return m_items[i]; }

private:
    std::unique_ptr<T[]> m_items;
    std::size_t m_count = 0;
};

/// A list of plain items that grows at its end, handing out room for several items at once:
/// an element's node tags are appended with one check of the room left instead of one per tag,
/// and growing copies the items without a call per item. `clear` keeps the room.
template <class T>
class AppendList {
public:
    /// Room for `count` more items at the end, unset; valid until the next `Append`.
    T* Append(std::size_t count) {
        if (m_capacity - m_size < count) Grow(count);
        T* room = m_items.get() + m_size;
        m_size += count;
        return room;
    }
    void clear() { m_size = 0; }
    std::size_t size() const { return m_size; }
    T const* begin() const { return m_items.get(); }
    T const* end() const { return m_items.get() + m_size; }

private:
    void Grow(std::size_t count) {
        std::size_t capacity = std::max<std::size_t>({m_size + count, 2 * m_capacity, 64});
        std::unique_ptr<T[]> items(new T[capacity]);
        std::copy(begin(), end(), items.get());
        m_items = std::move(items);
        m_capacity = capacity;
    }

    std::unique_ptr<T[]> m_items;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

struct DecorObject final : KRV::CaeFemDisp::ColorByElNodeDecor {
    double scale = 0;
    FixedList<DecorSlot> slots;
    FixedList<unsigned int> node_tags;
    FixedList<double> values;
    /// Index from element tag to its first slot. The element tags of one decoration are mostly a
    /// dense run, so the index is a table by tag from `index_base` (-1: none) when that costs at
    /// most four entries per slot, and an open-addressing hash of (tag, slot) pairs (tag 0: empty)
    /// otherwise.
    unsigned int index_base = 0;
    std::vector<int> by_tag;
    std::vector<std::pair<unsigned int, int>> hashed;
    int hash_shift = 0;

    /// The first slot of element `elem`, or null.
    DecorSlot const* Find(unsigned int elem) const;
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
    bool Contains(void const* pointer) const {
        auto address = reinterpret_cast<std::uintptr_t>(pointer);
        for (Range const& recent : m_recent) {
            if (Inside(recent, address)) return true;
        }
        return Search(address);
    }

private:
    using Range = std::pair<std::uintptr_t, std::uintptr_t>;

    static bool Inside(Range const& range, std::uintptr_t address);
    /// Looks `address` up among all ranges and remembers the range found.
    bool Search(std::uintptr_t address) const;

    std::vector<Range> m_ranges;  // sorted by begin
    /// The ranges hit last, most recent first: a build alternates between a few pools.
    mutable Range m_recent[4] = {};
};

inline bool PoolRanges::Inside(Range const& range, std::uintptr_t address) {
    // An object lies at least one header into its chunk.
    return address >= range.first + sizeof(ObjectHeader) && address < range.second;
}

/// Objects of one class in chunks that grow from 64 to 65536 objects: no heap allocation per
/// object, and objects never move. `Clear` destroys the objects but keeps the chunks for the next
/// ones, so a sandbox that is reset and filled again does not touch fresh memory.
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
        if (m_chunk == m_chunks.size() || m_used == m_chunk_sizes[m_chunk]) NextChunk(ranges);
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
        m_chunk = 0;
        m_used = 0;
        m_count = 0;
    }

    /// Calls `visit(T&)` for every object made since the last clear.
    template <class Visit>
    void ForEach(Visit const& visit) const {
        for (std::size_t c = 0; c < m_chunks.size() && c <= m_chunk; ++c) {
            std::size_t used = c == m_chunk ? m_used : m_chunk_sizes[c];
            for (std::size_t i = 0; i < used; ++i)
                visit(*reinterpret_cast<T*>(m_chunks[c][i].storage));
        }
    }

    std::size_t Count() const { return m_count; }
    std::size_t SlotBytes() const { return m_count * sizeof(Pooled<T>); }

private:
    void NextChunk(PoolRanges& ranges) {
        if (!m_chunks.empty() && m_chunk < m_chunks.size()) ++m_chunk;
        m_used = 0;
        if (m_chunk < m_chunks.size()) return;
        std::size_t size =
            m_chunk_sizes.empty() ? 64 : std::min<std::size_t>(m_chunk_sizes.back() * 2, 65536);
        m_chunks.emplace_back(new Pooled<T>[size]);
        m_chunk_sizes.push_back(size);
        ranges.Add(m_chunks.back().get(), size * sizeof(Pooled<T>));
    }

    std::vector<std::unique_ptr<Pooled<T>[]>> m_chunks;
    std::vector<std::size_t> m_chunk_sizes;
    std::size_t m_chunk = 0;  ///< the chunk being filled; `m_chunks.size()` before the first
    std::size_t m_used = 0;   ///< objects made in it
    std::size_t m_count = 0;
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
    unsigned int next_tag = 1;
    /// The object `TagOf` answered last, for the owner a factory is handed again and again.
    KRV::OM::Object const* last_asked = nullptr;
    unsigned int last_asked_tag = 0;

    AppendList<unsigned int> elem_node_tags;  ///< node tags of every element, back to back
    std::vector<unsigned char> logged;        ///< by tag: waiting in `pending`
    std::vector<unsigned int> pending;
    std::vector<unsigned int> deleted;
    std::vector<unsigned int> modified_parts;
    std::unordered_map<unsigned int, unsigned int> rm_parts;

    void Clear();
};

// ---------------------------------------------------------------------------------------------
// Trace and faults

struct FaultState {
    bool armed = false;
    bool fired = false;
    std::string op;
    int nth = 0;
    int count = 0;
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

struct HostState {
    HostConfig config;
    bool emphasis = false;
    Database db;
    bool tracing = false;
    std::vector<TraceEntry> trace;
    bool counting = false;
    std::uint64_t calls = 0;  ///< calls counted since counting started
    FaultState fault;
    std::vector<ErrorRecord> errors;
    CppMemoryAccount cpp_memory;
    Registries registries;
};

/// The one host state; never destroyed, so that libraries unloaded at exit still find it.
extern HostState& g_host;

/// Recomputes `g_instrumented` after tracing or the armed fault changed.
void UpdateInstrumented();

/// Records a call without ever throwing, for destructors.
void EnterNoThrow(char const* op);

/// Forgets the memory account (the allocator keeps its pools).
void ResetMemoryAccount();

// ---------------------------------------------------------------------------------------------
// Database helpers

// The helpers every factory and lookup runs are inline: calls between the library's own
// exported functions cannot be inlined.

/// The live object of `tag`, or null.
inline KRV::OM::Object* LiveObject(unsigned int tag) {
    auto const& by_tag = g_host.db.by_tag;
    return tag < by_tag.size() ? by_tag[tag] : nullptr;
}

/// `TagOf` for an object other than the one asked about last.
unsigned int TagOfOther(KRV::OM::Object const* object);

/// The tag of an object the database made, or 0 (null, unknown, deleted, or a render mesh).
inline unsigned int TagOf(KRV::OM::Object const* object) {
    Database const& db = g_host.db;
    if (object && object == db.last_asked && LiveObject(db.last_asked_tag) == object)
        return db.last_asked_tag;
    return TagOfOther(object);
}

/// The part current now: the root part under design in context, else the work part.
inline unsigned int CurrentPart() {
    HostConfig const& config = g_host.config;
    return config.design_in_context ? config.root_part : config.work_part;
}

/// Grows the tables by tag so that they hold `tag`.
void GrowTags(unsigned int tag);

/// Enters `object` under `tag`; later tags continue above it.
inline void TakeTag(unsigned int tag, KRV::OM::Object* object) {
    Database& db = g_host.db;
    if (tag >= db.by_tag.size()) GrowTags(tag);
    db.by_tag[tag] = object;
    db.used[tag] = 1;
    HeaderOf(object)->tag = tag;
    if (tag >= db.next_tag) db.next_tag = tag + 1;
}

/// Gives `object` (just made, its header filled) the next tag.
inline unsigned int Register(KRV::OM::Object* object) {
    unsigned int tag = g_host.db.next_tag;
    TakeTag(tag, object);
    return tag;
}

/// The object of `tag` when it is alive and of sort `sort`, else null.
template <class T>
T* LiveAs(unsigned int tag, Sort sort) {
    KRV::OM::Object* object = LiveObject(tag);
    if (!object || HeaderOf(object)->sort != sort) return nullptr;
    return static_cast<T*>(object);
}

}  // namespace vorn_sandbox

// Control and inspection of the host stand-in: the part database, part context, switches, call
// trace, fault injection, memory account and registries. Used by tests, the scenario runner, the
// benchmarks and the fuzzers; the plug-in never sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#if defined(_WIN32)
#if defined(VORN_SANDBOX_HOST_BUILD)
#define VORN_SANDBOX_HOST_API __declspec(dllexport)
#else
#define VORN_SANDBOX_HOST_API __declspec(dllimport)
#endif
#else
#define VORN_SANDBOX_HOST_API __attribute__((visibility("default")))
#endif

namespace vorn_sandbox {

// ---------------------------------------------------------------------------------------------
// Configuration

/// What the host stand-in answers and how its factories behave. Every member is read at the moment
/// the plug-in calls the operation concerned, so a change takes effect at once.
struct HostConfig {
    unsigned int work_part = 0;           ///< `GetCoreWorkPartTag`
    unsigned int root_part = 0;           ///< `GetCoreRootPartTag`
    bool design_in_context = false;       ///< `IsDesignInContext`
    double adjust_offset[3] = {0, 0, 0};  ///< what `CONTEXT_adjust_point` adds
    bool refuse_shrink_zero = false;  ///< `CheckShortAttributeValue` refuses 0 for `shrink_percent`
    bool mesh_factory_null = false;   ///< `TransMeshFactory::object` gives no mesh
    bool render_mesh = true;          ///< new meshes get a render mesh
    bool render_flag4 = false;        ///< new render meshes have bit 4 of `om_flags` set
    bool render_aux_decor = false;    ///< new render meshes get a second (auxiliary) decoration
    bool allocator_null = false;      ///< `CppMemory::allocate` returns null
    /// Bytes that `SM_calloc` blocks may hold outstanding at once; a call that would go beyond
    /// throws the host's out-of-memory error. 0: no budget of its own.
    std::size_t allocation_budget = 0;
};

/// Gives a fresh sandbox: an empty database (tags start again at 1), default configuration,
/// emphasis off, no mesh display switched, no trace, no faults, nothing pending or deleted, no
/// modified parts, no errors, the memory account's counters at 0 (outstanding allocations are
/// forgotten, not freed). The callback and localisation registries are kept: they belong to
/// loaded libraries.
VORN_SANDBOX_HOST_API void Reset();

/// The live configuration.
VORN_SANDBOX_HOST_API HostConfig& Config();

/// Work-part emphasis as the display library holds it (set without tracing).
VORN_SANDBOX_HOST_API bool Emphasis();
VORN_SANDBOX_HOST_API void SetEmphasis(bool on);

// ---------------------------------------------------------------------------------------------
// Objects

enum class Kind { Part, Face, Object, Mesh, Node, Element, Decoration };

VORN_SANDBOX_HOST_API char const* KindName(Kind kind);  ///< "part", "face", ... as in the runner

/// Makes an object of a kind the plug-in is handed (part, face or plain object) with the next tag.
VORN_SANDBOX_HOST_API unsigned int AddObject(Kind kind);

/// Makes an object of a handed kind with the given tag; later tags continue above the largest one
/// made. Returns false when the tag is 0 or taken.
VORN_SANDBOX_HOST_API bool AddObjectWithTag(unsigned int tag, Kind kind);

/// The next tag the database will give.
VORN_SANDBOX_HOST_API unsigned int NextTag();

/// Gives `part` the rm part `rm_part` (0 removes it).
VORN_SANDBOX_HOST_API void SetRmPart(unsigned int part, unsigned int rm_part);

struct RenderView {
    int color = 0;
    // The four short attributes, in their order in the render mesh.
    short edge_color = 0;
    short shrink_percent = 0;
    short translucency = 0;
    short free_edge_color = 0;
    // The two integer settings with operations of their own.
    int shade_mode = 0;
    int edge_display = 0;
    unsigned int decor = 0;      ///< tag of the decoration shown, 0 when none
    unsigned int aux_decor = 0;  ///< tag of the second decoration object, 0 when none
    unsigned char om_flags = 0;
    int log_count = 0;  ///< `OM__log` calls on this render mesh
};

struct DecorEntry {
    unsigned int elem = 0;
    std::vector<unsigned int> nodes;
    std::vector<double> values;
};

/// One live object as tests and the runner see it. Members not of its kind are empty.
struct ObjectView {
    unsigned int tag = 0;
    Kind kind = Kind::Object;
    unsigned int owner = 0;  ///< tag of the owner handed to the factory; 0 for null or handed kinds
    unsigned int part = 0;   ///< the part that was current when the object was made
    // mesh
    int type = 0;
    std::vector<unsigned int> elements;
    std::optional<RenderView> render;
    // node and element
    int label = 0;
    double xyz[3] = {0, 0, 0};
    std::vector<unsigned int> nodes;
    // decoration
    double scale = 0;
    std::vector<DecorEntry> entries;
};

/// The object, or nothing when the tag names no live object.
VORN_SANDBOX_HOST_API std::optional<ObjectView> View(unsigned int tag);

VORN_SANDBOX_HOST_API bool IsLive(unsigned int tag);

// ---------------------------------------------------------------------------------------------
// Reading in place

/// A run of items as the database stores them, read where they lie.
template <class T>
struct Stored {
    T const* data = nullptr;
    std::size_t size = 0;
    T const* begin() const { return data; }
    T const* end() const { return data + size; }
    T const& operator[](std::size_t i) const { return data[i]; }
};

/// One element's values in a decoration: its node tags and values lie at `first` in the
/// decoration's flat lists, `count` of each.
struct DecorSlot {
    unsigned int elem = 0;
    unsigned int first = 0;
    int count = 0;
};

/// A mesh read in place: its element tags in order and the decoration its render mesh shows.
struct MeshRead {
    int type = 0;
    Stored<unsigned int> elements;
    bool render = false;     ///< it has a render mesh
    unsigned int decor = 0;  ///< tag of the decoration its render mesh shows; 0 when none
};

struct NodeRead {
    int label = 0;
    double xyz[3] = {0, 0, 0};
};

/// An element read in place: its node tags in order.
struct ElementRead {
    int label = 0;
    int type = 0;
    Stored<unsigned int> nodes;
};

/// A decoration read in place: its entries (`slots`, in the order they were added) point into
/// the flat lists of node tags and values.
struct DecorRead {
    double scale = 0;
    Stored<DecorSlot> slots;
    Stored<unsigned int> node_tags;
    Stored<double> values;
};

/// Read-only accessors without copies, for readers of large meshes (what `View` gives, without
/// its lists copied). Each fills `out` and returns true when `tag` names a live object of that
/// kind; otherwise it returns false and leaves `out` as it was. The `Stored` runs point into the
/// database: they stay valid only while it is not changed, that is until the next operation of
/// a stand-in library, `Reset`, `AddObject`, `AddObjectWithTag`, `DoUpdate` or `DeleteNow`
/// (making an object may move the lists they point into).
VORN_SANDBOX_HOST_API bool ReadMesh(unsigned int tag, MeshRead& out);
VORN_SANDBOX_HOST_API bool ReadNode(unsigned int tag, NodeRead& out);
VORN_SANDBOX_HOST_API bool ReadElement(unsigned int tag, ElementRead& out);
VORN_SANDBOX_HOST_API bool ReadDecoration(unsigned int tag, DecorRead& out);

/// Every live object's tag, ascending.
VORN_SANDBOX_HOST_API std::vector<unsigned int> LiveTags();

/// Number of live objects of a kind.
VORN_SANDBOX_HOST_API std::size_t CountLive(Kind kind);

/// Tags logged for deletion and not yet deleted, in logging order (each once).
VORN_SANDBOX_HOST_API std::vector<unsigned int> PendingDeletion();

/// Tags deleted by updates, in deletion order.
VORN_SANDBOX_HOST_API std::vector<unsigned int> Deleted();

/// Carries out the logged deletions without tracing (what `QX_UPDATE_do_update` calls). A mesh
/// takes its render mesh with it; its elements, nodes and decorations stay. Returns the number of
/// objects deleted. A deleted object's storage is kept until the next `Reset`, so a pointer the
/// plug-in still holds stays readable; its tag is never given again.
VORN_SANDBOX_HOST_API int DoUpdate();

/// Deletes an object at once without tracing (for benchmarks that clear up between runs).
VORN_SANDBOX_HOST_API void DeleteNow(unsigned int tag);

/// One entry per `PART_set_modified` call, in order.
VORN_SANDBOX_HOST_API std::vector<unsigned int> const& ModifiedParts();

/// What the three operations of one handled `KRV::Error::Exception` received.
struct ErrorRecord {
    std::string message;
    std::string file;  ///< from `SetLocation`
    int line = 0;
    int location_flags = -1;
    bool reported = false;       ///< `Report` called
    int acknowledge_flags = -1;  ///< from `Acknowledge`; -1 when not called
};

/// One per exception whose `SetLocation` was called, in order.
VORN_SANDBOX_HOST_API std::vector<ErrorRecord> const& Errors();

// ---------------------------------------------------------------------------------------------
// Trace

/// An argument value: an integer, a real, text, or a list of integers or reals.
using TraceValue =
    std::variant<std::int64_t, double, std::string, std::vector<std::int64_t>, std::vector<double>>;

struct TraceEntry {
    std::string op;  ///< e.g. "TransMeshFactory::object", "RendMesh::GetDecor", "QX_find_key"
    std::vector<std::pair<std::string, TraceValue>> args;
};

/// Starts or stops recording. Off by default and after `Reset`; costs one branch per call when off.
/// Every operation of the two stand-in libraries that the plug-in calls is recorded; the load-time
/// registrants and `FindLibraryCallback` are not, nor are calls a stand-in makes internally (the
/// thickness library's releases, the update's deletions, `BuildRecord`).
VORN_SANDBOX_HOST_API void SetTracing(bool on);
VORN_SANDBOX_HOST_API bool Tracing();
VORN_SANDBOX_HOST_API std::vector<TraceEntry> const& Trace();
VORN_SANDBOX_HOST_API void ClearTrace();

/// Counts the calls that the trace would record, without recording them, so that a long run can
/// be measured in calls without the trace's memory. Off by default and after `Reset`; switching it
/// on starts the count again at 0.
VORN_SANDBOX_HOST_API void SetCallCounting(bool on);
VORN_SANDBOX_HOST_API std::uint64_t CallCount();

/// Records a call of an operation of a stand-in library as it enters, and throws when a fault is
/// armed for it (see `InjectFault`). For the stand-ins' own use; `args` is called only when
/// tracing is on.
VORN_SANDBOX_HOST_API void EnterSlow(
    char const* op, std::vector<std::pair<std::string, TraceValue>> (*args)(void const* context),
    void const* context);
VORN_SANDBOX_HOST_API extern bool g_instrumented;  ///< tracing on or a fault armed

// ---------------------------------------------------------------------------------------------
// Fault injection

enum class FaultKind {
    Std,  ///< a plain `std::exception`
    Host  ///< a `KRV::Error::Exception`
};

/// The `nth` (1-based) call of `op` from now on throws, once, as it enters (before the operation
/// does anything; a traced call that throws is in the trace). Calls are counted whether or not
/// tracing is on. A new injection replaces the armed one and starts the count again. Destructors
/// (`Severe::~Severe`) are recorded but never throw.
VORN_SANDBOX_HOST_API void InjectFault(std::string const& op, int nth, FaultKind kind);
/// The next `calls` calls of operations of either stand-in library succeed and the one after
/// throws, once, as `InjectFault`'s does; so the call at position `calls` (0-based) of a trace
/// recorded from now on is the one that throws. Destructors are not counted. Replaces the armed
/// fault; a negative count arms nothing.
VORN_SANDBOX_HOST_API void FailAtCall(long long calls, FaultKind kind);
VORN_SANDBOX_HOST_API void ClearFault();
/// Whether the armed fault has fired.
VORN_SANDBOX_HOST_API bool FaultFired();

/// Message of an injected exception, so tests can tell it from others.
VORN_SANDBOX_HOST_API char const* InjectedFaultMessage();

// ---------------------------------------------------------------------------------------------
// Memory account (`SM_calloc` / `SM_free`)

/// `SM_calloc` never hands out null: when the C library has no storage left, when the size
/// overflows, or when `HostConfig::allocation_budget` would be exceeded, it throws
/// `std::bad_alloc` (the host's out-of-memory error) and counts nothing. The stand-ins' own
/// arrays (those of `BuildRecord`) come from an internal, untraced entry: they count in
/// `outstanding` and its bytes, but not in `allocations`, and no budget applies to them.
struct MemoryAccount {
    std::size_t outstanding = 0;        ///< allocations not yet released, whoever made them
    std::size_t outstanding_bytes = 0;  ///< bytes asked for by those
    std::size_t allocations = 0;  ///< `SM_calloc` calls through its public entry since `Reset`
    std::size_t releases = 0;     ///< releases of a non-null block, by `SM_free` or a stand-in
    std::size_t peak_bytes = 0;
};
VORN_SANDBOX_HOST_API MemoryAccount Memory();

/// `CppMemory::allocate` calls and the storage handed out, `CppMemory::deallocate` calls.
struct CppMemoryAccount {
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
    std::vector<unsigned long long> sizes;  ///< size asked for, per allocation
};
VORN_SANDBOX_HOST_API CppMemoryAccount CppMemoryStats();

/// Bytes the database holds for made objects (meshes, nodes, elements, render meshes,
/// decorations with their data), for the benchmarks' memory figure.
VORN_SANDBOX_HOST_API std::size_t ObjectBytes();

// ---------------------------------------------------------------------------------------------
// Registries

struct RegistryEntry {
    std::string key;
    void* object = nullptr;
};

/// Current registrations of the callback registry, in registration order.
VORN_SANDBOX_HOST_API std::vector<RegistryEntry> Registry();
/// `LibraryCallbackRegistrant` constructions and destructions since the process started.
VORN_SANDBOX_HOST_API int RegistrantConstructions();
VORN_SANDBOX_HOST_API int RegistrantDestructions();

/// Library names announced to the localisation service, and how many of its registrants were
/// destroyed, since the process started.
VORN_SANDBOX_HOST_API std::vector<std::string> LocalisedLibraries();
VORN_SANDBOX_HOST_API int LocalisationDestructions();

}  // namespace vorn_sandbox

// The plug-in benchmarks' shared state: the sandbox with its part, owner and faces, the thickness
// record of one benchmark part, and how far that record has come, so that the calls Google
// Benchmark makes of one benchmark (its trial run and its repetitions) share the expensive set-up.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/sandbox_host.h"
#include "qx_thickness.h"
#include "structured_part.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_bench {

/// Host objects a benchmark record refers to. A fresh sandbox gives them the same tags each time.
struct SandboxTags {
    unsigned int part = 0;   ///< work part and root part alike
    unsigned int owner = 0;  ///< the record's `owner_tag`
    std::vector<unsigned int> faces;
};

/// Empties the sandbox (database, memory account, display switches; tracing off) and makes the
/// part, the owner object and `faces` faces again.
SandboxTags FreshSandbox(int faces);

/// Bytes that host objects and live `SM_calloc` blocks hold now.
std::size_t HostBytes();

/// Runs `operation` counting its calls into the host and thickness-library stand-ins (the calls
/// a trace would record) and returns their number.
template <class Operation>
std::uint64_t CountHostCalls(Operation&& operation) {
    vorn_sandbox::SetCallCounting(true);
    operation();
    std::uint64_t const calls = vorn_sandbox::CallCount();
    vorn_sandbox::SetCallCounting(false);
    return calls;
}

/// Reports `host_calls_per_tri`: calls into the stand-ins of one run, per triangle of the part.
inline void ReportHostCalls(benchmark::State& state, std::uint64_t calls, int triangles) {
    state.counters["host_calls_per_tri"] =
        static_cast<double>(calls) / static_cast<double>(triangles);
}

/// Offsets added to the entry thicknesses for an update: entries of the changed half get
/// `changed`, the others `unchanged`.
struct EntryOffsets {
    double changed = 0.0;
    double unchanged = 0.0;
};

/// The record of one benchmark part in the sandbox. There is one scene at a time: asking for
/// another size releases the old one.
class Scene {
public:
    static Scene& For(int triangles);

    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

    StructuredPart const& Part() const { return m_part; }
    SandboxTags const& Tags() const { return m_tags; }
    int Triangles() const { return m_part.Triangles(); }

    /// A fresh sandbox and a fresh record of the part's faces: nothing built, nothing allocated.
    QX_THICKNESS_data_s* FreshRecord();

    /// The record with its colour plot set up (face meshes, colour data, decorations) and every
    /// thickness at its base value; made afresh unless the record is still in that state.
    QX_THICKNESS_data_s* SetUpRecord();

    /// Says the record has left the set-up state (objects added, thicknesses moved).
    void MarkChanged() { m_set_up = false; }

    /// Empties the sandbox and keeps the record with what it allocated; the objects its tags
    /// named are gone.
    void ResetHost();

    /// A fresh sandbox and a fresh record holding only the filler: the part's quadrilaterals on
    /// its nodes, each with its first triangle's thickness.
    QX_THICKNESS_data_s* FreshFillerRecord();

    /// Makes the filler record fresh again without rebuilding it: a fresh sandbox, and no filler
    /// node, element or mesh known.
    void RefreshFiller();

    /// Sets every entry's thickness to its base value plus the offset of its half.
    void SetEntryOffsets(EntryOffsets const& offsets);

    /// Whether entry `entry` belongs to the half whose thickness an update changes.
    bool EntryChanged(int entry) const { return m_changed[static_cast<std::size_t>(entry)] != 0; }

private:
    explicit Scene(int triangles);
    ~Scene();
    void Release();
    void Adopt(QX_THICKNESS_data_s* record);

    StructuredPart m_part;
    SandboxTags m_tags;
    vorn_sandbox::RecordDesc m_faces_desc;
    vorn_sandbox::RecordDesc m_filler_desc;
    std::vector<unsigned char> m_changed;  ///< per entry
    QX_THICKNESS_data_s* m_record = nullptr;
    std::vector<double*> m_thickness;  ///< per entry of a faces record, its result's thickness
    bool m_set_up = false;
};

/// The range mesh query of the benchmarks: every face, the three benchmark ranges as the last
/// three of twelve (12 - start = 9 to 11), limits that keep every element.
struct RangeQuery {
    static constexpr int kRanges = 12;
    std::vector<unsigned int> faces;
    double range_min[kRanges] = {};
    double range_max[kRanges] = {};

    explicit RangeQuery(SandboxTags const& tags) : faces(tags.faces) {
        for (int k = 0; k < kRangeCount; ++k) {
            range_min[kRanges - kRangeCount + k] = kRangeMin[k];
            range_max[kRanges - kRangeCount + k] = kRangeMax[k];
        }
    }

    /// Runs the range mesh driver with this query.
    void Run(QX_THICKNESS_data_s* record);

    /// The selection limits: every element.
    static constexpr double kLower = 0.0;
    static constexpr double kUpper = 10.0;
    /// The first range used, counted back from the last.
    static constexpr int kStart = kRangeCount;
};

}  // namespace vorn_bench

// Declarations of the host's part library: part context, rm parts, part bookkeeping, deletion
// logging and point adjustment between geometry contexts.
#pragma once

#if defined(_WIN32)
#if defined(KRV_PART_BUILD)
#define KRV_PART_API __declspec(dllexport)
#else
#define KRV_PART_API __declspec(dllimport)
#endif
#else
#define KRV_PART_API __attribute__((visibility("default")))
#endif

/// Geometry contexts between which `CONTEXT_adjust_point` converts.
enum CONTEXT_geometry_e {
    CONTEXT_geometry_none = 0,
    CONTEXT_geometry_absolute = 1,
    CONTEXT_geometry_displayed_part = 2,
    CONTEXT_geometry_work_part = 3,
    CONTEXT_geometry_root_part = 4
};

namespace KRV {
namespace Part {
namespace Context {

/// A snapshot of the root part's context.
class KRV_PART_API RootPartContext {
public:
    explicit RootPartContext(bool design_in_context = false) noexcept;
    RootPartContext(RootPartContext const& other) noexcept;
    RootPartContext& operator=(RootPartContext const& other) noexcept;
    ~RootPartContext();

    /// Whether design in context is active: work in a part shown inside its root assembly.
    bool IsDesignInContext() const;

private:
    bool m_design_in_context;
};

KRV_PART_API RootPartContext GetCoreRootPartContext();

/// The work part's tag; 0 when there is none.
KRV_PART_API unsigned int GetCoreWorkPartTag();

/// The root part's tag; 0 when there is none.
KRV_PART_API unsigned int GetCoreRootPartTag();

}  // namespace Context
}  // namespace Part
}  // namespace KRV

/// The tag of the part's rm part, or 0 when it has none.
KRV_PART_API unsigned int PART_ask_rm_part_of_part(unsigned int part);

/// The tag of the part that owns the object.
KRV_PART_API unsigned int PART_ask_part_of_object(unsigned int object);

/// Marks the part modified.
KRV_PART_API void PART_set_modified(unsigned int part);

/// Logs the object for deletion; the deletion happens at the next update.
KRV_PART_API void UPDATE_log_entity_to_delete(unsigned int object);

/// Converts the three coordinates `from_point` of context `from` into `to_point` of context `to`.
KRV_PART_API void CONTEXT_adjust_point(CONTEXT_geometry_e from, double const* from_point,
                                       CONTEXT_geometry_e to, double* to_point);

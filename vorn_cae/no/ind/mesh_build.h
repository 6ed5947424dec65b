// The one mesh build transaction behind the filler, range and face meshes: part context, input
// checks, emphasis, owner, mesh, elements, styling, and either the builder's ending or the
// rollback of a mesh whose build the host interrupted with an exception.
#pragma once

#include <exception>

#include "krv_caefem.h"
#include "krv_display.h"
#include "krv_part.h"
#include "krv_system.h"

namespace vorn_cae {

/// Where the host says the user is working, read once at the start of a build or colour step.
struct PartContext {
    bool design_in_context = false;
    unsigned int work_part = 0;
    unsigned int root_part = 0;
};

/// Asks the root-part context whether design in context is active (the context value goes at
/// once), then reads the work-part and root-part tags.
PartContext ReadPartContext();

/// The part that owns what a build makes: the root part under design in context, else the work
/// part.
unsigned int CurrentPart(PartContext const& context);

/// The rm part of the current part, or `fallback_owner` when it has none.
unsigned int ChooseOwnerTag(PartContext const& context, unsigned int fallback_owner);

/// One node of an element as its builder describes it: the label and position of a display node
/// still to be made, and the slot where its tag is kept (non-zero once made).
struct NodeRecord {
    unsigned int* display_tag = nullptr;
    int label = 0;
    double const* position = nullptr;
};

/// The display node of `record`: the stored one, or a new one made at the record's position
/// (converted into the work part's context under design in context), whose tag is then stored.
KRV::CaeFem::TransNode* DisplayNodeOf(NodeRecord const& record, KRV::OM::Object* owner,
                                      PartContext const& context);

/// Makes the element over `nodes` and adds it to `mesh`. Returns its tag.
unsigned int AddDisplayElement(KRV::OM::Object* owner, KRV::CaeFem::TransMesh* mesh, int label,
                               SFOM_neutral_elm_types_t type, int node_count,
                               KRV::CaeFem::TransNode** nodes);

/// Colour, edge and shrink settings of a new display mesh's render mesh; nothing without one.
/// Throws the host's out-of-range error when `shrink_percent` may not be 0.
void StyleRenderMesh(KRV::CaeFem::TransMesh* mesh);

/// Hands an exception caught while building to the host's error handling, stamped with the source
/// file "vorn_cae\no\ind\qx_thickness_cae" and `source_line` (see mesh_build.cpp).
void ReportBuildException(std::exception const& caught, int source_line);

/// The ending of an interrupted build: the mesh (when made) logged for deletion, its slot 0, and
/// the update that deletes it run.
void RollBackMesh(unsigned int* mesh_tag_slot);

/// Thrown when a builder cannot resolve a node of an element (a broken record); the build then
/// fails and rolls back as when the host throws.
class BrokenRecordError : public std::exception {
public:
    char const* what() const noexcept override { return "element node without a node record"; }
};

/// What a mesh kind does where it says nothing else. A builder derives from it, supplies what has
/// no default and replaces what differs:
/// - `kType`, `kNodesPerElement`: the element type and its nodes;
/// - `kSourceLine`: the line a caught exception is stamped with (see `ReportBuildException`);
/// - `CheckInputs()`: its own input checks; returns the mesh tag slot when they pass, else null,
///   so that no slot is asked of a build that has none;
/// - `FallbackOwner()`: the owner tag when the current part has no rm part;
/// - `ElementCount()` (read anew before each element), `Node(i, j, record)` (false when node j of
///   element i cannot be resolved), `ElementLabel(i)`, `StoreElementTag(i, tag)`;
/// - `FetchAhead(i, count)`: before element i of `count`, asks for memory later elements read;
/// - `EndCleanBuild()`: what a build that no exception interrupted does last.
struct MeshBuilderDefaults {
    /// Work-part emphasis is neither read nor changed.
    static constexpr bool kHandlesEmphasis = false;

    /// Before the input checks: the mesh tag slot keeps what it holds.
    void ClearMeshTagSlot() {}
    /// After the checks, before the owner is chosen: no element list is stored in the record.
    void StoreRangeList() {}
    /// A mesh is always made.
    bool MakesMesh() const { return true; }
    /// Before the first element: no label base to read.
    void ReadLabelBases() {}
    /// Before each element: nothing asked for ahead.
    void FetchAhead(int /*i*/, int /*count*/) {}
};

/// Makes the builder's elements, in list order, on `owner` and adds them to `mesh`: their display
/// nodes first (made once, then found again by their stored tags), then the element, whose tag
/// the builder stores before its part is marked modified.
template <class Builder>
void BuildElements(Builder& builder, KRV::OM::Object* owner, KRV::CaeFem::TransMesh* mesh,
                   PartContext const& context) {
    builder.ReadLabelBases();
    KRV::CaeFem::TransNode* nodes[Builder::kNodesPerElement];
    for (int i = 0; i < builder.ElementCount(); ++i) {
        builder.FetchAhead(i, builder.ElementCount());
        for (int j = 0; j < Builder::kNodesPerElement; ++j) {
            NodeRecord record;
            if (!builder.Node(i, j, record)) throw BrokenRecordError();
            nodes[j] = DisplayNodeOf(record, owner, context);
        }
        unsigned int const element_tag = AddDisplayElement(
            owner, mesh, builder.ElementLabel(i), Builder::kType, Builder::kNodesPerElement, nodes);
        builder.StoreElementTag(i, element_tag);
        PART_set_modified(PART_ask_part_of_object(element_tag));
    }
}

/// Builds one display mesh as `Builder` describes it (see `MeshBuilderDefaults`). Only the
/// stretch from the owner lookup to the end of the styling is protected: exceptions from the
/// checks, the owner choice, the endings or emphasis reach the caller.
template <class Builder>
void RunMeshBuild(Builder& builder) {
    PartContext const context = ReadPartContext();
    bool kept_emphasis = false;
    if constexpr (Builder::kHandlesEmphasis) {
        kept_emphasis = KRV::Display::Emphasis::GetWorkPartEmphasis();
    }

    builder.ClearMeshTagSlot();
    unsigned int* const mesh_tag_slot = builder.CheckInputs();
    if (mesh_tag_slot == nullptr || context.work_part == 0 || context.root_part == 0) return;

    bool const restores_emphasis = Builder::kHandlesEmphasis && context.design_in_context;
    if (restores_emphasis && kept_emphasis) KRV::Display::Emphasis::SetWorkPartEmphasis(false);

    builder.StoreRangeList();
    unsigned int const owner_tag = ChooseOwnerTag(context, builder.FallbackOwner());

    bool failed = false;
    try {
        if (builder.MakesMesh()) {
            auto* owner = static_cast<KRV::OM::Object*>(TAG_ask_pointer_of_tag(owner_tag));
            KRV::CaeFem::TransMesh* mesh =
                KRV::CaeFem::TransMeshFactory::object(owner, Builder::kType, Builder::kType);
            if (mesh != nullptr) {
                *mesh_tag_slot = OM_ask_object_tag(mesh);
                BuildElements(builder, owner, mesh, context);
                StyleRenderMesh(mesh);
            }
        }
    } catch (std::exception const& caught) {
        ReportBuildException(caught, Builder::kSourceLine);
        failed = true;
    }

    if (failed) {
        RollBackMesh(mesh_tag_slot);
    } else {
        builder.EndCleanBuild();
    }

    if (restores_emphasis && KRV::Display::Emphasis::GetWorkPartEmphasis() != kept_emphasis) {
        KRV::Display::Emphasis::SetWorkPartEmphasis(kept_emphasis);
    }
}

}  // namespace vorn_cae

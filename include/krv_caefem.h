// Declarations of the host's finite-element display-object library: display meshes, nodes and
// elements, render meshes and element-node colour decorations.
#pragma once

#include "krv_system.h"

#if defined(_WIN32)
#if defined(KRV_CAEFEM_BUILD)
#define KRV_CAEFEM_API __declspec(dllexport)
#else
#define KRV_CAEFEM_API __declspec(dllimport)
#endif
#else
#define KRV_CAEFEM_API __attribute__((visibility("default")))
#endif

/// Neutral element types of display meshes.
enum SFOM_neutral_elm_types_t {
    SFOM_neutral_elm_none = 0,
    SFOM_neutral_elm_quad4 = 9,  ///< four-node quadrilateral
    SFOM_neutral_elm_tri3 = 10   ///< three-node triangle
};

namespace KRV {
namespace CaeFemDisp {
class ColorByElNodeDecor;
}

namespace CaeFem {

/// A display node.
class KRV_CAEFEM_API TransNode : public OM::Object {
protected:
    TransNode() = default;
};

/// A display element.
class KRV_CAEFEM_API TransElem : public OM::Object {
protected:
    TransElem() = default;
};

/// What the graphics system draws of a display mesh: colour, style and decoration.
class KRV_CAEFEM_API RendMesh : public OM::Object {
public:
    void SetColor(int color);

    /// The decoration shown on the mesh, or null.
    CaeFemDisp::ColorByElNodeDecor* GetDecor() const;
    /// A second decoration object kept beside the current one, or null.
    CaeFemDisp::ColorByElNodeDecor* GetAuxDecor() const;
    /// Shows `decor` on the mesh; the decoration shown before is no longer referenced.
    void SetDecor(CaeFemDisp::ColorByElNodeDecor* decor);

    /// The two integer settings with operations of their own.
    void SetShadeMode(int mode);
    void SetEdgeDisplay(int on);

    /// Attribute id of `shrink_percent`, for `CheckShortAttributeValue`.
    static OM::AttributeId const shrink_percentAttId;

    // The four consecutive short attributes, written directly (after `OM__log` unless the bit of
    // value 4 of `om_flags` is set).
    short edge_color = 0;       ///< colour index of element edges
    short shrink_percent = 0;   ///< how far elements are shrunk towards their centres, in percent
    short translucency = 0;     ///< percent
    short free_edge_color = 0;  ///< colour index of free edges

protected:
    RendMesh() = default;
};

/// A display mesh: a set of display elements of one type.
class KRV_CAEFEM_API TransMesh : public OM::Object {
public:
    /// Adds `count` elements; they belong to the mesh from then on.
    void AddElements(int count, TransElem** elements);

    /// The mesh's render mesh, or null.
    RendMesh* GetRendMesh() const;

protected:
    TransMesh() = default;
};

class KRV_CAEFEM_API TransMeshFactory {
public:
    /// A new empty mesh owned by `owner`, or null. The same element type is passed twice.
    static TransMesh* object(OM::Object* owner, SFOM_neutral_elm_types_t type,
                             SFOM_neutral_elm_types_t display_type);
};

class KRV_CAEFEM_API TransNodeFactory {
public:
    /// A new display node with `label` at the three coordinates `xyz`.
    static TransNode* object(OM::Object* owner, int label, double* xyz);
};

class KRV_CAEFEM_API TransElemFactory {
public:
    /// A new display element with `label` over `node_count` display nodes, in order.
    static TransElem* object(OM::Object* owner, int label, SFOM_neutral_elm_types_t type,
                             int node_count, TransNode** nodes);
};

}  // namespace CaeFem

namespace CaeFemDisp {

/// Paints one value at every node of every element of a display mesh.
class KRV_CAEFEM_API ColorByElNodeDecor : public OM::Object {
public:
    /// The value held for node `node` (0 to 2) of `element`; `found` tells whether one is held
    /// (0.0 when not).
    double GetValue(CaeFem::TransElem const* element, int node, bool* found) const;

    /// Replaces the value held for node `node` of `element`; nothing happens when none is held.
    void SetValue(CaeFem::TransElem const* element, int node, double value);

protected:
    ColorByElNodeDecor() = default;
};

class KRV_CAEFEM_API ColorByElNodeDecorFactory {
public:
    /// A new decoration owned by `owner`, holding its own copy of `count` elements: per element its
    /// tag, its node count, its node tags and its values. `scale` multiplies the values shown.
    static ColorByElNodeDecor* Object(OM::Object* owner, int count, unsigned int* element_tags,
                                      int* nodes_per_element, unsigned int** node_tags,
                                      double** values, double scale);
};

}  // namespace CaeFemDisp
}  // namespace KRV

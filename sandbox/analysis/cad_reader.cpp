// CAD files through OpenCASCADE: read, sew, heal, tessellate, and collect the faces' triangles.
#include "cad_reader.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <ShapeAnalysis_ShapeTolerance.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeFix_Shape.hxx>
#include <Standard_Failure.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_map>

#include "cad_files.h"
#include "long_edge_split.h"

namespace vorn_analysis {
namespace {

using Clock = std::chrono::steady_clock;

// Nodes closer than this share of the part's diagonal are one node: far above the rounding of
// a placed point, far below any deflection.
constexpr double kJoinTolerance = 1e-9;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The file's length unit as STEP names it (SI units by their name, others by the file's own
// text), in mm; 0 when unknown.
double StepUnitScale(std::string const& name) {
    // Built on the first call and kept; the keys are lower case, so the lookup must lower the name
    // first: INCH then finds 25.4.
    static std::map<std::string, double> const scales = {
        {"millimetre", 1.0},  {"millimeter", 1.0},  {"mm", 1.0},          {"centimetre", 10.0},
        {"centimeter", 10.0}, {"cm", 10.0},         {"metre", 1000.0},    {"meter", 1000.0},
        {"m", 1000.0},        {"inch", 25.4},       {"in", 25.4},         {"foot", 304.8},
        {"ft", 304.8},        {"micrometre", 1e-3}, {"micrometer", 1e-3}, {"kilometre", 1e6},
        {"kilometer", 1e6}};
    auto const found = scales.find(Lower(name));
    return found == scales.end() ? 0.0 : found->second;
}

// Null text and text of blanks both come back empty, which IsPlaceholder then treats as no name.
std::string Trimmed(char const* text) {
    std::string name = text == nullptr ? "" : text;
    // Control characters become spaces, so a line break inside a name cannot split a message. The
    // cast keeps bytes from 0x80 up: as negative signed chars they would pass the test against
    // 0x20 and be blanked.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    std::size_t const first = name.find_first_not_of(' ');
    return first == std::string::npos ? "" : name.substr(first);
}

CadOutcome Failure(std::string const& path, std::string const& why) {
    CadOutcome outcome;
    // One line of printable text, whatever OpenCASCADE's message holds.
    outcome.read.error = path + ": " + Trimmed(why.c_str());
    return outcome;
}

// Exporters write placeholders where a face has no name.
bool IsPlaceholder(std::string const& name) {
    std::string const lower = Lower(name);
    return lower.empty() || lower == "none" || lower == "$" || lower == "null";
}

// The shape as read, with what the file says of its names and units.
struct ReadShape {
    TopoDS_Shape shape;
    // The keys are raw pointers that own nothing: they hold while a shape containing the face
    // lives, and a step that replaces faces has to file the names anew through CarryNames.
    std::map<TopoDS_TShape*, std::string> name_of_face;  // by the face's own surface patch
    std::string unit;
    double file_mm_per_unit = 0.0;  // 0: the file has no unit
    double read_mm_per_unit = 1.0;  // the scale the reader already applied
    double resolution = 0.0;        // mm, where the file states one
    std::string error;
};

template <class EntityName>
void CollectNames(XSControl_Reader& reader, EntityName const& entity_name,
                  std::map<TopoDS_TShape*, std::string>& names) {
    // The transfer reader links result shapes to file entities, so the roots must have been
    // transferred before this is called.
    Handle(XSControl_TransferReader) const transfer = reader.WS()->TransferReader();
    if (transfer.IsNull()) return;
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(reader.OneShape(), TopAbs_FACE, faces);
    // OpenCASCADE's indexed maps count from 1 to their extent, inclusive.
    for (int i = 1; i <= faces.Extent(); ++i) {
        Handle(Standard_Transient) const entity = transfer->EntityFromShapeResult(faces(i), 1);
        // A face with no entity behind it passes a null handle; the callbacks' DownCast leaves it
        // null and they return an empty name.
        std::string const name = entity_name(entity);
        // Two placements of one face are separate entries in `faces` but share a TShape; emplace
        // keeps the name met first.
        if (!IsPlaceholder(name)) names.emplace(faces(i).TShape().get(), name);
    }
}

ReadShape ReadStep(std::string const& path) {
    ReadShape read;
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        read.error = "is not a readable STEP file";
        return read;
    }
    TColStd_SequenceOfAsciiString lengths, angles, solid_angles;
    reader.FileUnits(lengths, angles, solid_angles);
    // A file may list several length units; the first one stands for the whole file.
    if (!lengths.IsEmpty()) {
        read.unit = lengths.First().ToCString();
        read.file_mm_per_unit = StepUnitScale(read.unit);
    }
    // The transfer converts lengths to OpenCASCADE's working unit, millimetres unless configured
    // otherwise, so the unit read above is needed just for the report and for an override in
    // Scale.
    reader.TransferRoots();
    read.shape = reader.OneShape();
    CollectNames(
        reader,
        [](Handle(Standard_Transient) const& entity) {
            Handle(StepRepr_RepresentationItem) const item =
                Handle(StepRepr_RepresentationItem)::DownCast(entity);
            if (item.IsNull() || item->Name().IsNull()) return std::string();
            return Trimmed(item->Name()->ToCString());
        },
        read.name_of_face);
    return read;
}

ReadShape ReadIges(std::string const& path) {
    ReadShape read;
    IGESControl_Reader reader;
    // The model is tested together with the status because the global section is read through it
    // next.
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone || reader.IGESModel().IsNull()) {
        read.error = "is not a readable IGES file";
        return read;
    }
    IGESData_GlobalSection const& global = reader.IGESModel()->GlobalSection();
    if (!global.UnitName().IsNull()) read.unit = Trimmed(global.UnitName()->ToCString());
    // The global section gives the unit in mm, whatever its comment says.
    read.file_mm_per_unit = global.UnitValue() > 0.0 ? global.UnitValue() : 0.0;
    // The resolution is stated in file units: 0.001 in an inch file becomes 0.0254 mm. Without a
    // unit it becomes 0, and the other two bounds in SewLooseFaces decide the tolerance.
    read.resolution = global.Resolution() * read.file_mm_per_unit;
    reader.TransferRoots();
    read.shape = reader.OneShape();
    CollectNames(
        reader,
        [](Handle(Standard_Transient) const& entity) {
            Handle(IGESData_IGESEntity) const item = Handle(IGESData_IGESEntity)::DownCast(entity);
            if (item.IsNull() || !item->HasName() || item->NameValue().IsNull())
                return std::string();
            return Trimmed(item->NameValue()->ToCString());
        },
        read.name_of_face);
    return read;
}

// OpenCASCADE's own header of a BREP file, which its reader would complain of on standard output
// when missing.
bool HasBrepHeader(std::string const& path) {
    std::ifstream file(path, std::ios::binary);
    std::string head(256, '\0');
    file.read(&head[0], static_cast<std::streamsize>(head.size()));
    // A file shorter than 256 bytes leaves zeros behind its text, which this cuts off; one that
    // could not be opened leaves an empty head, so the search fails.
    head.resize(static_cast<std::size_t>(file.gcount()));
    return head.find("CASCADE Topology V") != std::string::npos;
}

// Fills neither unit nor names, so Scale takes the coordinates as millimetres unless the options
// give a unit, and FaceNames builds each name from the face's number and surface.
ReadShape ReadBrep(std::string const& path) {
    ReadShape read;
    if (!HasBrepHeader(path)) {
        read.error = "is not a readable BREP file";
        return read;
    }
    BRep_Builder builder;
    if (!BRepTools::Read(read.shape, path.c_str(), builder) || read.shape.IsNull())
        read.error = "is not a readable BREP file";
    return read;
}

// Counts distinct subshapes: an edge shared by two faces is met twice in a walk but enters the map
// once.
int CountOf(TopoDS_Shape const& shape, TopAbs_ShapeEnum kind) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, kind, map);
    return map.Extent();
}

int LooseFaces(TopoDS_Shape const& shape) {
    int loose = 0;
    // The third argument makes the explorer pass over faces that lie inside a shell, so what
    // remains are faces bound to none.
    for (TopExp_Explorer e(shape, TopAbs_FACE, TopAbs_SHELL); e.More(); e.Next())
        ++loose;
    return loose;
}

// In the reader's units, not yet scaled. The box takes in the shape's tolerances, so the result
// can be slightly larger than the bare geometry; a shape without extent gives 0.
double Diagonal(TopoDS_Shape const& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    if (box.IsVoid()) return 0.0;
    return std::sqrt(box.SquareExtent());
}

// Edges up to `longer_than` are passed over, so that a sliver cannot force a very fine mesh: for a
// diagonal of 100 the caller passes 0.1, and of edges 0.05, 2 and 30 the answer is 2. It is 0 when
// no edge qualifies, which DefaultDeflection takes as no limit.
double ShortestEdge(TopoDS_Shape const& shape, double longer_than) {
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    double shortest = 0.0;
    for (int i = 1; i <= edges.Extent(); ++i) {
        TopoDS_Edge const& edge = TopoDS::Edge(edges(i));
        // Degenerated edges, such as the pole of a sphere, have no length, and an edge without a
        // curve offers nothing to measure.
        if (BRep_Tool::Degenerated(edge) || !BRep_Tool::IsGeometric(edge)) continue;
        double const length = GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve(edge));
        if (length > longer_than && (shortest == 0.0 || length < shortest)) shortest = length;
    }
    return shortest;
}

std::string Decimal(double value) {
    char text[32];
    // Small radii keep a second decimal: 0.25 stays 0.25, while 12.34 becomes 12.3.
    std::snprintf(text, sizeof text, value < 1.0 ? "%.2f" : "%.1f", value);
    return text;
}

// The surface kind of a face, with its radii where it has them, in mm.
std::string SurfaceKind(TopoDS_Face const& face, double scale) {
    // With false the adaptor does not restrict the surface to the face's bounds, which costs time
    // and changes neither the kind nor the radii.
    BRepAdaptor_Surface const surface(face, false);
    switch (surface.GetType()) {
        case GeomAbs_Plane:
            return "plane";
        case GeomAbs_Cylinder:
            return "cylinder R " + Decimal(scale * surface.Cylinder().Radius());
        case GeomAbs_Cone:
            return "cone";
        case GeomAbs_Sphere:
            return "sphere R " + Decimal(scale * surface.Sphere().Radius());
        case GeomAbs_Torus:
            return "torus R " + Decimal(scale * surface.Torus().MajorRadius()) + " r " +
                   Decimal(scale * surface.Torus().MinorRadius());
        case GeomAbs_BezierSurface:
            return "bezier";
        case GeomAbs_BSplineSurface:
            return "bspline";
        case GeomAbs_SurfaceOfRevolution:
            return "revolution";
        case GeomAbs_SurfaceOfExtrusion:
            return "extrusion";
        case GeomAbs_OffsetSurface:
            return "offset";
        default:
            return "surface";
    }
}

// One name per face: the file's where it is the only face of that name, else with its number.
std::vector<std::string> FaceNames(TopTools_IndexedMapOfShape const& faces,
                                   std::map<TopoDS_TShape*, std::string> const& name_of_face,
                                   double scale, int& named) {
    // Slot k belongs to map index k + 1, and ReadAndMesh uses the same k as the face's triangle
    // group.
    std::vector<std::string> names(static_cast<std::size_t>(faces.Extent()));
    // Marks names taken from the file; generated ones already carry their number and must not get
    // a second one below.
    std::vector<char> from_file(names.size(), 0);
    std::map<std::string, int> uses;
    named = 0;
    for (int i = 1; i <= faces.Extent(); ++i) {
        TopoDS_Face const& face = TopoDS::Face(faces(i));
        auto const found = name_of_face.find(face.TShape().get());
        std::size_t const k = static_cast<std::size_t>(i - 1);
        if (found != name_of_face.end()) {
            names[k] = found->second;
            from_file[k] = 1;
            ++uses[found->second];
            ++named;
        } else {
            names[k] = "face " + std::to_string(i) + " " + SurfaceKind(face, scale);
        }
    }
    // A second pass, since a name is known to be shared only once the whole map has been counted:
    // faces 3 and 7 both called Bore become "Bore (face 3)" and "Bore (face 7)", while a lone Bore
    // stays as it is.
    for (std::size_t k = 0; k < names.size(); ++k)
        if (from_file[k] != 0 && uses[names[k]] > 1)
            names[k] += " (face " + std::to_string(k + 1) + ")";
    return names;
}

// Follows the faces' names through a change of the shape (sewing, healing).
template <class Changed>
void CarryNames(TopoDS_Shape const& before, std::map<TopoDS_TShape*, std::string>& names,
                Changed const& changed) {
    // Looks up each old face, asks `changed` for its replacement and files the name under the new
    // TShape. It must run while `before` still lives, since its pointers are the old keys.
    if (names.empty()) return;
    // Filled apart and swapped in at the end, so that old and new keys do not mix during the
    // lookups.
    std::map<TopoDS_TShape*, std::string> carried;
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(before, TopAbs_FACE, faces);
    for (int i = 1; i <= faces.Extent(); ++i) {
        auto const found = names.find(faces(i).TShape().get());
        if (found == names.end()) continue;
        TopoDS_Shape const now = changed(faces(i));
        // A replacement may hold several faces, in which case each inherits the name and FaceNames
        // later tells them apart by number; one that holds no face drops the name.
        for (TopExp_Explorer e(now, TopAbs_FACE); e.More(); e.Next())
            carried.emplace(e.Current().TShape().get(), found->second);
    }
    names.swap(carried);
}

// Joins nodes closer than `tolerance` (in each coordinate). Faces placed by locations of their
// own hold an edge's points in different frames, so the copies of one point on two faces can
// differ in the last bits once placed; BRepMesh discretises each edge once, so those copies are
// the only nodes this close.
class NodeJoin {
public:
    // The tolerance must be above 0, since CellOf divides by the cell's width. The join keeps a
    // reference to `mesh`, which must outlive it, and finds just the nodes added through NodeAt.
    NodeJoin(double tolerance, PartMesh& mesh)
        : tolerance_(tolerance), cell_(1024.0 * tolerance), mesh_(mesh) {}

    // Gives the index of an earlier node within the tolerance, or appends `p` as a new one. The
    // earlier node keeps its coordinates, so the result depends on the order in which points
    // arrive.
    int NodeAt(Vec3 const& p) {
        std::array<std::int64_t, 3> const cell = CellOf(p);
        // Cells are far wider than the tolerance: a neighbour is looked at only when the point
        // lies within the tolerance of its side.
        std::array<std::int64_t, 3> low{}, high{};
        // With a tolerance of 1 and cells 1024 wide, x = 2048.5 lies 0.5 inside cell 2, so cell 1
        // is searched too; x = 2500 lies 452 inside it and needs cell 2 alone.
        for (int k = 0; k < 3; ++k) {
            double const inside = p[static_cast<std::size_t>(k)] -
                                  static_cast<double>(cell[static_cast<std::size_t>(k)]) * cell_;
            low[static_cast<std::size_t>(k)] = inside <= tolerance_ ? -1 : 0;
            high[static_cast<std::size_t>(k)] = inside >= cell_ - tolerance_ ? 1 : 0;
        }
        // A point cannot be near both sides of a cell, so at most two cells per axis, eight in
        // total, are looked up.
        for (std::int64_t dx = low[0]; dx <= high[0]; ++dx)
            for (std::int64_t dy = low[1]; dy <= high[1]; ++dy)
                for (std::int64_t dz = low[2]; dz <= high[2]; ++dz) {
                    auto const found = node_in_.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
                    if (found == node_in_.end()) continue;
                    for (int n : found->second)
                        if (Near(mesh_.nodes[static_cast<std::size_t>(n)], p)) return n;
                }
        int const n = static_cast<int>(mesh_.nodes.size());
        mesh_.nodes.push_back(p);
        // Filed under the point's own cell alone; a later point across the border finds it through
        // the widened search above.
        node_in_[cell].push_back(n);
        return n;
    }

private:
    struct CellHash {
        // The shifts make the order of the numbers count, so that cells such as (1, 2, 3) and (3,
        // 2, 1) tend to hash apart; cells whose hashes still collide are told apart by the map's
        // comparison of keys.
        std::size_t operator()(std::array<std::int64_t, 3> const& c) const {
            std::size_t h = 0;
            for (std::int64_t v : c)
                h ^= std::hash<std::int64_t>()(v) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
            return h;
        }
    };

    std::array<std::int64_t, 3> CellOf(Vec3 const& p) const {
        // Rounds down rather than towards zero, which would fold the cells on both sides of 0 into
        // one: -0.5 cell widths belongs to cell -1.
        return {static_cast<std::int64_t>(std::floor(p[0] / cell_)),
                static_cast<std::int64_t>(std::floor(p[1] / cell_)),
                static_cast<std::int64_t>(std::floor(p[2] / cell_))};
    }

    bool Near(Vec3 const& a, Vec3 const& b) const {
        return std::abs(a[0] - b[0]) <= tolerance_ && std::abs(a[1] - b[1]) <= tolerance_ &&
               std::abs(a[2] - b[2]) <= tolerance_;
    }

    double tolerance_;
    double cell_;
    PartMesh& mesh_;
    std::unordered_map<std::array<std::int64_t, 3>, std::vector<int>, CellHash> node_in_;
};

// Adds the triangles of one face as group `group`; false when it has none.
bool AddFace(TopoDS_Face const& face, int group, double scale, PartMesh& mesh, NodeJoin& join) {
    TopLoc_Location location;
    Handle(Poly_Triangulation) const triangulation = BRep_Tool::Triangulation(face, location);
    if (triangulation.IsNull() || triangulation->NbTriangles() == 0) return false;
    // The triangulation is stored in the face's own frame; without this placement, faces of a
    // moved part would land away from their neighbours.
    gp_Trsf const placed = location.Transformation();
    // One slot more than there are nodes, because Poly_Triangulation numbers its nodes from 1;
    // slot 0 stays unused.
    std::vector<int> node_of(static_cast<std::size_t>(triangulation->NbNodes()) + 1);
    for (int n = 1; n <= triangulation->NbNodes(); ++n) {
        gp_Pnt const p = triangulation->Node(n).Transformed(placed);
        // Points are scaled before they are joined, so the join's tolerance is in mm of the result
        // as well.
        node_of[static_cast<std::size_t>(n)] =
            join.NodeAt({scale * p.X(), scale * p.Y(), scale * p.Z()});
    }
    // Triangles are wound after the surface, not the face. On a reversed face, (1, 2, 3) is stored
    // as (1, 3, 2), so that its normal agrees with the face's side.
    bool const reversed = face.Orientation() == TopAbs_REVERSED;
    for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
        int a = 0, b = 0, c = 0;
        triangulation->Triangle(t).Get(a, b, c);
        if (reversed) std::swap(b, c);
        mesh.triangles.push_back({node_of[static_cast<std::size_t>(a)],
                                  node_of[static_cast<std::size_t>(b)],
                                  node_of[static_cast<std::size_t>(c)]});
        // Grows in step with `triangles`: entry t of both describes the same triangle.
        mesh.triangle_group.push_back(group);
    }
    return true;
}

// Gives the factor from the reader's coordinates to mm of the result. Without a unit in the
// options the reader's own conversion stands, so it is 1.
double Scale(ReadShape const& read, CadOptions const& options, CadReport& report) {
    report.file_unit = read.unit;
    if (options.mm_per_unit <= 0.0) return 1.0;
    // Without a file unit the coordinates are plain numbers, so the option's unit is the factor:
    // 25.4 for inches, with 1 as the scale already applied.
    if (read.file_mm_per_unit <= 0.0) return options.mm_per_unit / read.read_mm_per_unit;
    // The relative slack keeps an option that names the file's own unit from raising a warning
    // over rounding.
    if (std::abs(options.mm_per_unit - read.file_mm_per_unit) > 1e-9 * read.file_mm_per_unit)
        report.warnings.push_back("--unit " + options.unit + " overrides the file's unit " +
                                  Lower(read.unit) + ": coordinates scaled by " +
                                  Decimal(options.mm_per_unit / read.file_mm_per_unit));
    // Undoes the reader's conversion and applies the option's: an inch file was read at 25.4 mm
    // per unit, so forcing mm scales it by 1 / 25.4, about 0.04.
    return options.mm_per_unit / read.file_mm_per_unit;
}

// Sews loose faces into shells, with the file's precision or the largest tolerance it gave
// an edge, whichever is coarser.
TopoDS_Shape SewLooseFaces(TopoDS_Shape const& shape, double resolution, double diagonal,
                           CadReport& report, std::map<TopoDS_TShape*, std::string>& names) {
    report.sewn_faces = LooseFaces(shape);
    // With no loose face the shape and its names pass through untouched, and no sewing tolerance
    // is set.
    if (report.sewn_faces == 0) return shape;
    // Mode 1 asks for the largest tolerance among the edges, not their average.
    double const edge_tolerance = ShapeAnalysis_ShapeTolerance().Tolerance(shape, 1, TopAbs_EDGE);
    // The share of the diagonal is a floor for files that state very fine values: a diagonal of
    // 500 gives at least 0.0005, and a resolution of 0.001 would override that.
    double const tolerance = std::max({resolution, edge_tolerance, 1e-6 * diagonal});
    // Still in the reader's units here; ReadAndMesh multiplies it by the scale after healing.
    report.sewing_tolerance = tolerance;
    BRepBuilderAPI_Sewing sewing(tolerance);
    sewing.Add(shape);
    sewing.Perform();
    report.free_edges = sewing.NbFreeEdges();
    // Possible only after Perform, whose record of changes maps old faces to new ones; a face it
    // left alone stands for itself.
    CarryNames(shape, names, [&sewing](TopoDS_Shape const& face) {
        return sewing.IsModified(face) ? sewing.Modified(face) : face;
    });
    return sewing.SewedShape();
}

// Heals a model that OpenCASCADE's checker finds invalid; a valid one is left as it is, since
// healing a sound model costs more than reading it.
TopoDS_Shape Heal(TopoDS_Shape const& shape, CadReport& report,
                  std::map<TopoDS_TShape*, std::string>& names) {
    // The two flags ask for geometric checks, not just topological ones, and for a parallel run.
    if (BRepCheck_Analyzer(shape, true, true).IsValid()) return shape;
    ShapeFix_Shape fix(shape);
    report.healed = fix.Perform();
    // When Perform reports no change, the shape goes on to meshing as it was, and its names still
    // fit.
    if (!report.healed) return shape;
    // The context records what replaced each subshape; without carrying the names through it,
    // healed faces would lose theirs, since their TShapes are new.
    Handle(ShapeBuild_ReShape) const context = fix.Context();
    CarryNames(shape, names, [&context](TopoDS_Shape const& face) { return context->Value(face); });
    return fix.Shape();
}

}  // namespace

void SilenceCadMessages() {
    // The default messenger is shared by the whole process, so the printers are removed once, even
    // when several threads read parts, and stay removed for other users of OpenCASCADE in it.
    static std::once_flag once;
    std::call_once(once, [] {
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    });
}

namespace {

// The order of steps matters: sewing and healing replace faces, so both must be done before faces
// are numbered and named, and the mesher must have run before AddFace looks for triangles.
// Failures before meshing return a fresh outcome with an empty report.
CadOutcome ReadAndMesh(std::string const& path, CadOptions const& options) {
    Clock::time_point const start = Clock::now();
    std::error_code status;
    // The error code keeps this from throwing; a path that does not exist counts as no folder and
    // fails at the opening below, with the system's reason.
    if (std::filesystem::is_directory(path, status))
        return Failure(path, "cannot be read: is a folder");
    // Cleared so that an error left by an earlier call is not reported as the reason here.
    errno = 0;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return Failure(path, std::string("cannot be opened: ") +
                                 (errno != 0 ? std::strerror(errno) : "unknown reason"));
    // The stream was opened at its end, so the position is the file's size; a failed query gives
    // -1 and is turned down as well.
    if (file.tellg() <= 0) return Failure(path, "is empty");
    file.close();
    std::string const ending = CadEnding(path);
    CadOutcome outcome;
    CadReport& report = outcome.report;
    ReadShape read;
    if (ending == "step" || ending == "stp") {
        report.format = "STEP";
        read = ReadStep(path);
    } else if (ending == "iges" || ending == "igs") {
        report.format = "IGES";
        read = ReadIges(path);
    } else if (ending == "brep") {
        report.format = "BREP";
        read = ReadBrep(path);
    } else {
        return Failure(path, "is not a STEP, IGES or BREP file");
    }
    if (!read.error.empty()) return Failure(path, read.error);
    if (read.shape.IsNull() || CountOf(read.shape, TopAbs_FACE) == 0)
        return Failure(
            path, "the file holds no face (" +
                      std::to_string(read.shape.IsNull() ? 0 : CountOf(read.shape, TopAbs_EDGE)) +
                      " edges, " +
                      std::to_string(read.shape.IsNull() ? 0 : CountOf(read.shape, TopAbs_VERTEX)) +
                      " vertices)");
    double const scale = Scale(read, options, report);
    // What one unit of the file finally measures: 1 * 25.4 for an inch file left as it is, and
    // 25.4 / 25.4 = 1 when the options force mm.
    report.mm_per_unit = read.file_mm_per_unit > 0.0 ? scale * read.file_mm_per_unit : scale;

    // Measured once, before sewing, in the reader's units; the sewing tolerance, the default
    // deflection, the node join and the default longest edge build on it.
    double const diagonal = Diagonal(read.shape);
    TopoDS_Shape shape =
        SewLooseFaces(read.shape, read.resolution, diagonal, report, read.name_of_face);
    shape = Heal(shape, report, read.name_of_face);
    report.sewing_tolerance *= scale;
    report.read_seconds = SecondsSince(start);

    Clock::time_point const meshing = Clock::now();
    // The deflection is in mm of the result; the model is in the reader's units until scaled.
    report.deflection =
        options.deflection > 0.0
            ? options.deflection
            : DefaultDeflection(scale * diagonal, scale * ShortestEdge(shape, diagonal / 1000.0));
    report.angular_deflection = options.angular_deflection;
    // The constructor does the meshing and stores the triangles in the shape's faces. The
    // deflection is divided by the scale because the points are multiplied by it later: at a scale
    // of 2, 0.1 mm is passed as 0.05. The angle goes in as radians; false makes the deflection
    // absolute, and true meshes in parallel.
    BRepMesh_IncrementalMesh const mesher(
        shape, report.deflection / scale, false,
        options.angular_deflection * 3.14159265358979323846 / 180.0, true);
    (void)mesher;

    // Built from the healed shape; the order of this map fixes the face numbers, the group names
    // and the triangle groups alike.
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    report.faces = faces.Extent();
    std::vector<std::string> const names =
        FaceNames(faces, read.name_of_face, scale, report.named_faces);
    PartMesh& mesh = outcome.read.mesh;
    mesh.group_names = names;
    // A diagonal of 100 mm joins nodes within 1e-7 mm; the floor of 1e-12 keeps the join's cells
    // wider than 0 when the diagonal is 0.
    NodeJoin join(std::max(kJoinTolerance * scale * diagonal, 1e-12), mesh);
    // A face without triangles is listed but keeps its number, so groups still match `group_names`
    // by index.
    for (int i = 1; i <= faces.Extent(); ++i)
        if (!AddFace(TopoDS::Face(faces(i)), i - 1, scale, mesh, join))
            report.unmeshed_faces.push_back(names[static_cast<std::size_t>(i - 1)]);
    report.max_edge = options.max_edge > 0.0 ? options.max_edge : DefaultMaxEdge(scale * diagonal);
    // Runs after the faces are joined, so that an edge shared by two faces is the same pair of
    // nodes in both.
    SplitLongEdges(mesh, report.max_edge);
    report.mesh_seconds = SecondsSince(meshing);
    if (mesh.triangles.empty()) {
        // Unlike the earlier failures this one keeps the report, so the caller can still see the
        // tolerances used and which faces stayed without triangles.
        CadOutcome failed =
            Failure(path, "none of its " + std::to_string(report.faces) + " faces could be meshed");
        failed.report = report;
        return failed;
    }
    outcome.read.ok = true;
    return outcome;
}

}  // namespace

// Turns the exceptions caught below into a failed outcome. What the report held by then is lost,
// since it lives inside ReadAndMesh.
CadOutcome ReadCadPart(std::string const& path, CadOptions const& options) {
    SilenceCadMessages();
    // OpenCASCADE throws on input it cannot make sense of (and on signals it converts).
    try {
        return ReadAndMesh(path, options);
    } catch (Standard_Failure const& failure) {
        // The exception's message can be null or empty; the name of its class then takes its
        // place, so that the error still says something.
        return Failure(
            path, std::string("OpenCASCADE failed on it: ") +
                      (failure.GetMessageString() != nullptr && *failure.GetMessageString() != '\0'
                           ? failure.GetMessageString()
                           : failure.DynamicType()->Name()));
    } catch (std::exception const& failure) {
        return Failure(path, std::string("cannot be read: ") + failure.what());
    }
}

}  // namespace vorn_analysis

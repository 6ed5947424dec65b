// CAD parts modelled here with OpenCASCADE and written as STEP, IGES and BREP: their faces are the
// model's faces, their walls come out as for meshes, a node on an edge has one entry per face,
// units come out in mm, and bad files are refused.
#include <gtest/gtest.h>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <StepShape_AdvancedFace.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TransferBRep.hxx>
#include <TransferBRep_ShapeMapper.hxx>
#include <Transfer_FinderProcess.hxx>
#include <XSControl_TransferWriter.hxx>
#include <XSControl_WorkSession.hxx>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/cad_reader.h"
#include "analysis/part_analysis.h"

namespace {

namespace fs = std::filesystem;
using vorn_analysis::CadOptions;
using vorn_analysis::CadOutcome;
using vorn_analysis::Vec3;

// The folders the tests of this process wrote into, one per test: ctest runs tests in processes
// of their own at the same time.
std::set<fs::path>& MadeFolders() {
    // A function-local static is built on the first call, so the set exists whichever test or
    // initialiser asks first. Being a set, it keeps a folder once even when a test writes several
    // files into it.
    static std::set<fs::path> folders;
    return folders;
}

// Gives the running test its own folder under GoogleTest's temporary directory, creates it and
// records it for TempFolderCleanup. Calls within one test return the same path, so file names must
// differ only within a test.
fs::path TempFolder() {
    testing::TestInfo const* info = testing::UnitTest::GetInstance()->current_test_info();
    // current_test_info() is null when no test is running, for example while parameter lists are
    // being built; the folder is then named "outside".
    std::string name =
        info == nullptr ? "outside" : std::string(info->test_suite_name()) + "_" + info->name();
    // Names of parameterised tests contain slashes, as in "Models/CadFaces"; left in, they would
    // turn the one folder into nested ones, and only the innermost would be recorded for removal.
    for (char& c : name)
        if (c == '/') c = '_';
    fs::path const folder = fs::path(testing::TempDir()) / ("vorn_cad_reading_" + name);
    fs::create_directories(folder);
    MadeFolders().insert(folder);
    return folder;
}

// Removes the files the tests wrote once they have all run.
class TempFolderCleanup : public testing::Environment {
public:
    // Passing an error_code selects the remove_all that does not throw, so a folder that cannot be
    // deleted leaves the test results as they are. Only folders recorded by this process are
    // touched, since other test processes may still be using theirs.
    void TearDown() override {
        std::error_code ignored;
        for (fs::path const& folder : MadeFolders())
            fs::remove_all(folder, ignored);
    }
};

// The initialiser runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of the object and deletes it, so it must come from new and must not
// be deleted here.
testing::Environment* const kCleanup = testing::AddGlobalTestEnvironment(new TempFolderCleanup);

// A box of 100 x 60 x 40 mm with a closed cavity leaving walls of 5 mm.
TopoDS_Shape HollowBox() {
    // The inner box runs from 5 to 95, 5 to 55 and 5 to 35 mm, which leaves 5 mm on all six sides.
    // The cut has six outer faces and six cavity faces, the 12 that the cases below expect.
    TopoDS_Shape const outer = BRepPrimAPI_MakeBox(100, 60, 40).Shape();
    TopoDS_Shape const inner = BRepPrimAPI_MakeBox(gp_Pnt(5, 5, 5), 90, 50, 30).Shape();
    return BRepAlgoAPI_Cut(outer, inner).Shape();
}

// A tube of radii 10 and 8 mm, 30 mm long: a wall of 2 mm.
TopoDS_Shape CylinderShell() {
    TopoDS_Shape const outer = BRepPrimAPI_MakeCylinder(10, 30).Shape();
    // The inner cylinder starts 1 mm below the outer one and ends at z = 31, 1 mm above it. It
    // therefore cuts through both ends without coinciding end faces, and what remains is two
    // cylinders and two flat rings.
    gp_Ax2 const below(gp_Pnt(0, 0, -1), gp_Dir(0, 0, 1));
    TopoDS_Shape const inner = BRepPrimAPI_MakeCylinder(below, 8, 32).Shape();
    return BRepAlgoAPI_Cut(outer, inner).Shape();
}

// A plate of 80 x 40 x 4 mm with a rib 6 mm wide and 20 mm high along y, filleted with R 2 where
// it meets the plate.
TopoDS_Shape PlateWithFilletedRib() {
    TopoDS_Shape const plate = BRepPrimAPI_MakeBox(80, 40, 4).Shape();
    // The rib stands on the plate's top, at x from 37 to 43 and z from 4 to 24, over the plate's
    // whole depth in y. Its two long bottom edges are the ones to be filleted.
    TopoDS_Shape const rib = BRepPrimAPI_MakeBox(gp_Pnt(37, 0, 4), 6, 40, 20).Shape();
    TopoDS_Shape const joined = BRepAlgoAPI_Fuse(plate, rib).Shape();
    BRepFilletAPI_MakeFillet fillet(joined);
    // The map holds an edge shared by two faces once, so each root edge is added to the fillet a
    // single time. Its indices start at 1, hence the loop's bounds.
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(joined, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        TopoDS_Edge const& edge = TopoDS::Edge(edges(i));
        gp_Pnt const a = BRep_Tool::Pnt(TopExp::FirstVertex(edge));
        gp_Pnt const b = BRep_Tool::Pnt(TopExp::LastVertex(edge));
        // An edge along y has ends that agree in x and z. This lets the next test look at one end
        // only, and its x of 37 or 43 leaves out the plate's own top edges at x = 0 and 80.
        bool const along_y = std::abs(a.X() - b.X()) < 1e-9 && std::abs(a.Z() - b.Z()) < 1e-9;
        bool const at_root = std::abs(a.Z() - 4) < 1e-9 &&
                             (std::abs(a.X() - 37) < 1e-9 || std::abs(a.X() - 43) < 1e-9);
        if (along_y && at_root) fillet.Add(2.0, edge);
    }
    // Shape() builds the fillets if that has not been done yet, so the edges must all have been
    // added before it.
    return fillet.Shape();
}

enum class Format { Step, Iges, Brep };

std::string EndingOf(Format format) {
    switch (format) {
        case Format::Step:
            return ".step";
        case Format::Iges:
            return ".igs";
        default:
            return ".brep";
    }
}

// Writes `shape` (modelled in mm) in `unit` ("MM", "M", "INCH"; BREP files have none), with every
// face of a STEP file named `face_name` when it is not empty.
std::string Write(TopoDS_Shape const& shape, Format format, std::string const& name,
                  std::string const& unit = "MM", std::string const& face_name = "") {
    vorn_analysis::SilenceCadMessages();
    std::string const path = (TempFolder() / (name + EndingOf(format))).string();
    if (format == Format::Step) {
        // Init registers the STEP parameters, and SetCVal can only set a parameter that is already
        // registered. The unit is a process-wide setting, so it is set again for each file and
        // before Transfer, which uses it.
        STEPControl_Controller::Init();
        Interface_Static::SetCVal("write.step.unit", unit.c_str());
        STEPControl_Writer writer;
        writer.Transfer(shape, STEPControl_AsIs);
        if (!face_name.empty()) {
            // The finder process remembers which STEP entity each shape became. It is filled by
            // Transfer, so faces can be named only after that, and must be named before the file
            // is written.
            Handle(Transfer_FinderProcess) const process =
                writer.WS()->TransferWriter()->FinderProcess();
            for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
                Handle(StepShape_AdvancedFace) const face =
                    Handle(StepShape_AdvancedFace)::DownCast(
                        process->FindTransient(TransferBRep::ShapeMapper(process, e.Current())));
                // The handle is null when the face has no advanced face recorded for it; such a
                // face keeps the name it has.
                if (!face.IsNull()) face->SetName(new TCollection_HAsciiString(face_name.c_str()));
            }
        }
        writer.Write(path.c_str());
    } else if (format == Format::Iges) {
        IGESControl_Controller::Init();
        // Mode 0 writes the faces as separate surfaces rather than as a B-rep solid. The sewing
        // test depends on this: the reader gets 12 unconnected faces from a box.
        IGESControl_Writer writer(unit.c_str(), 0);
        writer.AddShape(shape);
        // ComputeModel completes the IGES model from the added shapes, so it comes after AddShape
        // and before Write.
        writer.ComputeModel();
        writer.Write(path.c_str());
    } else {
        BRepTools::Write(shape, path.c_str());
    }
    return path;
}

std::string WriteText(std::string const& name, std::string const& text) {
    std::string const path = (TempFolder() / name).string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out. Binary mode keeps the bytes as given, without newline
    // translation.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The kind of a face from its name: "face 3 cylinder R 8.0" -> "cylinder R 8.0".
std::string KindOf(std::string const& name) {
    // For "face 3 cylinder R 8.0" the spaces are found at 4 and 6, and the kind starts at 7. With
    // fewer than two spaces the second search gives npos, npos + 1 wraps to 0, and the whole name
    // is returned.
    std::size_t const first = name.find(' ');
    std::size_t const second = name.find(' ', first + 1);
    return name.substr(second + 1);
}

std::map<std::string, int> KindCounts(std::vector<std::string> const& names) {
    std::map<std::string, int> counts;
    for (std::string const& name : names)
        ++counts[KindOf(name)];
    return counts;
}

// ---- faces are the model's faces -------------------------------------------------------------

struct FacesCase {
    // Serves as the file's name and as the test's suffix, so it must be unique in its list and use
    // only letters, digits and underscores.
    std::string name;
    std::function<TopoDS_Shape()> model;
    Format format;
    int faces;
    // How many faces of each kind, keyed as KindOf returns them; the counts must add up to
    // `faces`.
    std::map<std::string, int> kinds;
};

// GoogleTest prints a failing test's parameter with this operator; without it the struct would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& out, FacesCase const& c) {
    return out << c.name;
}

class CadFaces : public testing::TestWithParam<FacesCase> {};

// Writes the model, reads it back and compares the groups with the faces modelled, then runs the
// analysis' own face finding on the same mesh to see that it keeps these groups.
TEST_P(CadFaces, AreTheModelsFacesEachOneGroupWithTriangles) {
    FacesCase const& c = GetParam();
    CadOutcome const read = vorn_analysis::ReadCadPart(Write(c.model(), c.format, c.name), {});
    ASSERT_TRUE(read.read.ok) << read.read.error;
    EXPECT_EQ(read.report.faces, c.faces);
    // An ASSERT, because the loop below indexes group_names by face number and must not run past a
    // shorter list.
    ASSERT_EQ(read.read.mesh.group_names.size(), static_cast<std::size_t>(c.faces));
    EXPECT_TRUE(read.report.unmeshed_faces.empty());
    // Triangles are counted per group, so that a face which has a name but was left without
    // triangles is noticed.
    std::vector<int> triangles(static_cast<std::size_t>(c.faces), 0);
    for (int g : read.read.mesh.triangle_group)
        ++triangles[static_cast<std::size_t>(g)];
    for (int f = 0; f < c.faces; ++f)
        EXPECT_GT(triangles[static_cast<std::size_t>(f)], 0) << read.read.mesh.group_names[f];
    EXPECT_EQ(KindCounts(read.read.mesh.group_names), c.kinds);
    // The faces the analysis finds are the groups as they stand.
    vorn_analysis::PartAnalysis const analysis = vorn_analysis::PrepareFaces(read.read.mesh, 40.0);
    EXPECT_EQ(analysis.faces.count(), c.faces);
    // No open edge means that neighbouring faces share their nodes along common edges. The shells
    // are compared with each other and not with a fixed number, because the hollow box has two
    // separate surfaces and the tube has one.
    EXPECT_EQ(analysis.defects.open_edges, 0);
    EXPECT_EQ(analysis.defects.closed_shells, analysis.defects.shells);
}

std::vector<FacesCase> FacesCases() {
    std::map<std::string, int> const tube = {
        {"plane", 2}, {"cylinder R 10.0", 1}, {"cylinder R 8.0", 1}};
    // The plate's bottom, its top each side of the rib, four sides of the plate and two ends of
    // the rib, the rib's sides and top: 12 planes; and the two fillets.
    std::map<std::string, int> const rib = {{"plane", 12}, {"cylinder R 2.0", 2}};
    return {
        {"box_step", HollowBox, Format::Step, 12, {{"plane", 12}}},
        {"box_iges", HollowBox, Format::Iges, 12, {{"plane", 12}}},
        {"box_brep", HollowBox, Format::Brep, 12, {{"plane", 12}}},
        {"tube_step", CylinderShell, Format::Step, 4, tube},
        // OpenCASCADE's IGES writer gives a cylinder as a surface of revolution.
        {"tube_iges", CylinderShell, Format::Iges, 4, {{"plane", 2}, {"revolution", 2}}},
        {"tube_brep", CylinderShell, Format::Brep, 4, tube},
        {"rib_step", PlateWithFilletedRib, Format::Step, 14, rib},
        {"rib_brep", PlateWithFilletedRib, Format::Brep, 14, rib},
    };
}

INSTANTIATE_TEST_SUITE_P(Models, CadFaces, testing::ValuesIn(FacesCases()),
                         [](testing::TestParamInfo<FacesCase> const& info) {
                             return info.param.name;
                         });

// The IGES file holds the box's faces unconnected. All 12 must be sewn, with no free edge left,
// which covers the outer surface and the cavity alike.
TEST(CadFaces, LooseFacesOfAnIgesFileAreSewnIntoAClosedShell) {
    CadOutcome const read =
        vorn_analysis::ReadCadPart(Write(HollowBox(), Format::Iges, "sewn_box"), {});
    ASSERT_TRUE(read.read.ok) << read.read.error;
    EXPECT_EQ(read.report.sewn_faces, 12);
    EXPECT_EQ(read.report.free_edges, 0);
    EXPECT_GT(read.report.sewing_tolerance, 0.0);
}

// All 12 faces are written as "wall". The number added by the reader keeps them apart, so the set
// of names still has 12 members and the analysis does not merge them by name.
TEST(CadFaces, FacesOfOneNameInTheFileStaySeparateFacesWithTheirNumbers) {
    CadOutcome const read =
        vorn_analysis::ReadCadPart(Write(HollowBox(), Format::Step, "named_box", "MM", "wall"), {});
    ASSERT_TRUE(read.read.ok) << read.read.error;
    EXPECT_EQ(read.report.named_faces, 12);
    std::set<std::string> const names(read.read.mesh.group_names.begin(),
                                      read.read.mesh.group_names.end());
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(read.read.mesh.group_names.front(), "wall (face 1)");
    EXPECT_EQ(vorn_analysis::PrepareFaces(read.read.mesh, 40.0).faces.count(), 12);
}

// ---- walls and entries -----------------------------------------------------------------------

struct WallCase {
    std::string name;
    std::function<TopoDS_Shape()> model;
    Format format;
    // The boxes pass 0, as their flat faces have no chord error to limit; the tubes pass 0.002 to
    // keep their facets close to the true cylinders.
    double deflection;  ///< mm
    /// The known wall at a node seen along its inward normal; negative where the node is too near
    /// an edge for one value.
    std::function<double(Vec3 const&, Vec3 const&)> wall;
    double tolerance;  ///< mm: the chord deflection on curved walls
};

std::ostream& operator<<(std::ostream& out, WallCase const& c) {
    return out << c.name;
}

class CadWalls : public testing::TestWithParam<WallCase> {};

// Runs the whole analysis with the cone method and compares each entry's thickness with the wall
// that the case's function computes from position and inward normal. Nodes for which that function
// returns a negative value are skipped.
TEST_P(CadWalls, AreTheModelsWallsAwayFromEdges) {
    WallCase const& c = GetParam();
    CadOptions options;
    options.deflection = c.deflection;
    CadOutcome const read = vorn_analysis::ReadCadPart(Write(c.model(), c.format, c.name), options);
    ASSERT_TRUE(read.read.ok) << read.read.error;
    vorn_analysis::AnalysisOptions analysis_options;
    analysis_options.thickness.method = vorn_analysis::ThicknessMethod::Cone;
    vorn_analysis::PartAnalysis const analysis =
        vorn_analysis::AnalysePart(read.read.mesh, analysis_options);
    int checked = 0;
    // Entries and results are parallel lists: result `e` belongs to entry `e`, whose node index
    // leads to the position in the analysed mesh.
    auto const& entries = analysis.entries.entries;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        Vec3 const& p = analysis.mesh.nodes[static_cast<std::size_t>(entries[e].node)];
        double const wall = c.wall(p, entries[e].inward);
        if (wall < 0.0) continue;
        ++checked;
        ASSERT_TRUE(analysis.results.entries[e].valid) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_NEAR(analysis.results.entries[e].thickness, wall, c.tolerance)
            << p[0] << " " << p[1] << " " << p[2];
    }
    // Without this the test would pass on a mesh where the wall function had turned down every
    // node.
    EXPECT_GT(checked, 0);
}

// The slack of 1e-9 counts a node lying on a limit as inside despite rounding in the file or the
// reader.
bool Within(double v, double low, double high) {
    return v >= low - 1e-9 && v <= high + 1e-9;
}

// On a flat face one coordinate is fixed at an outer or cavity plane, outside its range, so the
// other two must both be within theirs. Node (50, 30, 0) counts x and y and gives 5; node (5, 5,
// 20) on a cavity edge counts only z and gives -1. The limits stay 5 mm inside the cavity, as with
// 10 to 90 between its planes at 5 and 95.
double BoxWall(Vec3 const& p, Vec3 const& inward) {
    // The faces of the box away from their edges (a wall's width from them), seen straight on.
    bool const straight =
        std::abs(inward[0]) > 0.999 || std::abs(inward[1]) > 0.999 || std::abs(inward[2]) > 0.999;
    if (!straight) return -1.0;
    int inside = 0;
    inside += Within(p[0], 10, 90) ? 1 : 0;
    inside += Within(p[1], 10, 50) ? 1 : 0;
    inside += Within(p[2], 10, 30) ? 1 : 0;
    return inside >= 2 ? 5.0 : -1.0;
}

// The distance from the z axis tells whether the node is on one of the two cylinders. Seen from
// either, the wall is 2 mm, so the normal is not needed. Heights from 5 to 25 stay 5 mm clear of
// the rims at 0 and 30, which also leaves out the flat ends.
double TubeWall(Vec3 const& p, Vec3 const&) {
    double const r = std::hypot(p[0], p[1]);
    bool const on_wall = std::abs(r - 10.0) < 0.01 || std::abs(r - 8.0) < 0.01;
    return on_wall && Within(p[2], 5, 25) ? 2.0 : -1.0;
}

// Flat walls are held to 1e-4 mm. The tubes get 0.01 mm, five times their deflection, because
// facets stand slightly off both cylinders.
std::vector<WallCase> WallCases() {
    return {
        {"box_step", HollowBox, Format::Step, 0.0, BoxWall, 1e-4},
        {"box_iges", HollowBox, Format::Iges, 0.0, BoxWall, 1e-4},
        {"tube_step", CylinderShell, Format::Step, 0.002, TubeWall, 0.01},
        {"tube_brep", CylinderShell, Format::Brep, 0.002, TubeWall, 0.01},
    };
}

INSTANTIATE_TEST_SUITE_P(Models, CadWalls, testing::ValuesIn(WallCases()),
                         [](testing::TestParamInfo<WallCase> const& info) {
                             return info.param.name;
                         });

// The B-rep faces (by name) that hold an entry of the node at `p`.
std::set<std::string> FacesOfEntriesAt(vorn_analysis::PartAnalysis const& analysis, Vec3 const& p) {
    // A set of names, so its size is the number of different faces at the point, however many
    // entries each has there. The point is matched by summed coordinate differences, and must be
    // given exactly where a node lies.
    std::set<std::string> faces;
    for (vorn_analysis::NodeFaceEntry const& entry : analysis.entries.entries) {
        Vec3 const& q = analysis.mesh.nodes[static_cast<std::size_t>(entry.node)];
        if (std::abs(q[0] - p[0]) + std::abs(q[1] - p[1]) + std::abs(q[2] - p[2]) < 1e-9)
            faces.insert(analysis.faces.names[static_cast<std::size_t>(entry.face)]);
    }
    return faces;
}

TEST(CadEntries, ANodeOnAnEdgeHasOneEntryPerFace) {
    CadOutcome const box =
        vorn_analysis::ReadCadPart(Write(HollowBox(), Format::Step, "entries"), {});
    ASSERT_TRUE(box.read.ok) << box.read.error;
    vorn_analysis::PartAnalysis const analysis = vorn_analysis::AnalysePart(box.read.mesh, {});
    // The outer corner lies on three faces, the cavity's corner on three others.
    std::set<std::string> const corner = FacesOfEntriesAt(analysis, {0, 0, 0});
    std::set<std::string> const cavity = FacesOfEntriesAt(analysis, {5, 5, 5});
    EXPECT_EQ(corner.size(), 3u);
    EXPECT_EQ(cavity.size(), 3u);
    // The two corners are 5 mm apart in each direction but belong to different surfaces, so no
    // face may appear at both.
    for (std::string const& face : corner)
        EXPECT_EQ(cavity.count(face), 0u) << face;

    CadOutcome const tube =
        vorn_analysis::ReadCadPart(Write(CylinderShell(), Format::Step, "rim"), {});
    ASSERT_TRUE(tube.read.ok) << tube.read.error;
    vorn_analysis::PartAnalysis const rim = vorn_analysis::AnalysePart(tube.read.mesh, {});
    // Where the outer cylinder meets the top annulus (its seam's end, a node of both).
    std::set<std::string> const top = FacesOfEntriesAt(rim, {10, 0, 30});
    // The full names are compared, so this also fixes the order in which the reader numbers the
    // tube's faces: the outer cylinder first, the top ring second.
    EXPECT_EQ(top, (std::set<std::string>{"face 1 cylinder R 10.0", "face 2 plane"}))
        << *top.begin();
}

// ---- units -----------------------------------------------------------------------------------

struct UnitCase {
    std::string name;
    Format format;
    std::string file_unit;  ///< as written
    double given = 0.0;     ///< --unit, mm per unit; 0: none
    double length;          ///< mm along x, read
    bool warned;
};

std::ostream& operator<<(std::ostream& out, UnitCase const& c) {
    return out << c.name;
}

class CadUnits : public testing::TestWithParam<UnitCase> {};

// Writes the same 100 mm box in each unit and measures its extent along x after reading, which
// shows both the conversion and whether a given unit overrides the file's.
TEST_P(CadUnits, ComeOutInMillimetres) {
    UnitCase const& c = GetParam();
    CadOptions options;
    options.mm_per_unit = c.given;
    // Set in every case, also where mm_per_unit is 0 and no unit is given.
    options.unit = "in";
    CadOutcome const read = vorn_analysis::ReadCadPart(
        Write(BRepPrimAPI_MakeBox(100, 60, 40).Shape(), c.format, c.name, c.file_unit), options);
    ASSERT_TRUE(read.read.ok) << read.read.error;
    double low = 1e300, high = -1e300;
    for (Vec3 const& p : read.read.mesh.nodes) {
        low = std::min(low, p[0]);
        high = std::max(high, p[0]);
    }
    // The tolerance is relative, so 2540 mm is held to the same precision as 100 mm.
    EXPECT_NEAR(high - low, c.length, 1e-6 * c.length);
    EXPECT_EQ(!read.report.warnings.empty(), c.warned);
}

// The writer converts from mm, so the box is 100 / 25.4, about 3.937, in an inch file and comes
// back as 100 mm. Where the file's number is 100 and inches are given, the result is 100 * 25.4 =
// 2540 mm. BREP files state no unit that a given one could contradict, so no warning is expected
// there.
std::vector<UnitCase> UnitCases() {
    return {
        {"step_mm", Format::Step, "MM", 0.0, 100.0, false},
        {"step_m", Format::Step, "M", 0.0, 100.0, false},
        {"step_inch", Format::Step, "INCH", 0.0, 100.0, false},
        {"iges_m", Format::Iges, "M", 0.0, 100.0, false},
        {"iges_inch", Format::Iges, "INCH", 0.0, 100.0, false},
        // The file's own unit given again changes nothing.
        {"step_inch_given_inch", Format::Step, "INCH", 25.4, 100.0, false},
        // The file in mm said to be in inches: 100 of them, with a warning.
        {"step_mm_given_inch", Format::Step, "MM", 25.4, 2540.0, true},
        {"iges_mm_given_inch", Format::Iges, "MM", 25.4, 2540.0, true},
        {"brep", Format::Brep, "", 0.0, 100.0, false},
        {"brep_given_inch", Format::Brep, "", 25.4, 2540.0, false},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, CadUnits, testing::ValuesIn(UnitCases()),
                         [](testing::TestParamInfo<UnitCase> const& info) {
                             return info.param.name;
                         });

// ---- bad files -------------------------------------------------------------------------------

struct BadCase {
    std::string name;
    // A function and not a path, so that the file is written while its test runs. Written when the
    // list is built, the files would go to the "outside" folder.
    std::function<std::string()> file;
    std::string reason;  ///< a part of the error line
};

std::ostream& operator<<(std::ostream& out, BadCase const& c) {
    return out << c.name;
}

class CadRefusals : public testing::TestWithParam<BadCase> {};

TEST_P(CadRefusals, GiveOneLineNamingTheFile) {
    BadCase const& c = GetParam();
    std::string const path = c.file();
    CadOutcome const read = vorn_analysis::ReadCadPart(path, {});
    EXPECT_FALSE(read.read.ok);
    // rfind with position 0 matches only at the start, so the message must begin with the path
    // itself.
    EXPECT_EQ(read.read.error.rfind(path + ": ", 0), 0u) << read.read.error;
    EXPECT_NE(read.read.error.find(c.reason), std::string::npos) << read.read.error;
    EXPECT_EQ(read.read.error.find('\n'), std::string::npos);
    // A refused file must not leave part of a mesh behind for a caller to use.
    EXPECT_TRUE(read.read.mesh.triangles.empty());
}

std::vector<BadCase> BadCases() {
    // Two joined edges that form an L and bound no face: a valid shape that can be written to a
    // file, but one with nothing to mesh. The cases copy this lambda, because they are called
    // after this function has returned.
    auto wire = [] {
        BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)),
                                     BRepBuilderAPI_MakeEdge(gp_Pnt(10, 0, 0), gp_Pnt(10, 5, 0)));
        return wire.Wire();
    };
    return {
        {"missing", [] { return (TempFolder() / "missing.step").string(); }, "cannot be opened"},
        {"text_as_step", [] { return WriteText("text.step", "solid a\nendsolid a\n"); },
         "not a readable STEP file"},
        {"empty_iges", [] { return WriteText("empty.igs", ""); }, "is empty"},
        {"text_as_iges", [] { return WriteText("text.iges", "solid a\nendsolid a\n"); },
         "not a readable IGES file"},
        {"folder", [] { return TempFolder().string(); }, "is a folder"},
        {"garbage_brep", [] { return WriteText("garbage.brep", "\x01\x02 not a shape"); },
         "not a readable BREP file"},
        {"wire_step", [wire] { return Write(wire(), Format::Step, "wire"); }, "no face"},
        {"wire_brep", [wire] { return Write(wire(), Format::Brep, "wire"); }, "no face"},
        {"point_brep",
         [] {
             return Write(BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Shape(), Format::Brep,
                          "point");
         },
         "no face"},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, CadRefusals, testing::ValuesIn(BadCases()),
                         [](testing::TestParamInfo<BadCase> const& info) {
                             return info.param.name;
                         });

TEST(CadPaths, AreKnownByTheirEndingInAnyCase) {
    for (char const* path : {"a.step", "b.STP", "dir.x/c.Iges", "d.igs", "e.BREP"})
        EXPECT_TRUE(vorn_analysis::IsCadPath(path)) << path;
    // Only the last ending of the file name counts: "a.step.stl" is a mesh, "dir.step/part" has
    // its dot in a folder, "step" has no dot at all, and "x.brp" is not among the accepted
    // endings.
    for (char const* path : {"a.stl", "b.obj", "step", "dir.step/part", "a.step.stl", "x.brp"})
        EXPECT_FALSE(vorn_analysis::IsCadPath(path)) << path;
}

TEST(CadDeflection, IsAThousandthOfThePartButFineForItsShortestEdge) {
    // The values fit the smaller of a thousandth of the size and a twentieth of the shortest edge:
    // an edge of 4 gives 0.2, while one of 100 would allow 5 and leaves the limit at 1. An edge
    // length of 0 sets no limit.
    EXPECT_DOUBLE_EQ(vorn_analysis::DefaultDeflection(1000.0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(vorn_analysis::DefaultDeflection(1000.0, 100.0), 1.0);
    EXPECT_DOUBLE_EQ(vorn_analysis::DefaultDeflection(1000.0, 4.0), 0.2);
}

}  // namespace

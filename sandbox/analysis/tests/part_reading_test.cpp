// Reading parts from mesh files: every format gives the generated part back with its vertices
// joined and its groups kept; bad files get one line naming the file, and no part.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/part_analysis.h"
#include "analysis/part_reader.h"
#include "analysis/tests/hostile_part_files.h"
#include "parts/generated_parts.h"

namespace {

namespace fs = std::filesystem;
using vorn_analysis::PartMesh;

// A folder of its own for every test, removed afterwards.
class PartFileTest : public ::testing::Test {
protected:
    // The folder is named after the suite and the test, so tests that use the same file name, such
    // as part.stl, do not overwrite each other even when run at the same time.
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            // Names of parameterised tests contain slashes, which would be taken as subfolders:
            // Format/ReadFormatTest and GivesThePartBackJoined/obj become
            // Format_ReadFormatTest_GivesThePartBackJoined_obj.
            if (c == '/') c = '_';
        }
        folder_ = fs::path(::testing::TempDir()) / ("vorn_parts_" + name);
        // A run that was broken off leaves its folder behind. Clearing it first keeps old files
        // from being read in place of new ones.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string PathOf(std::string const& file) const { return (folder_ / file).string(); }

    std::string WriteBytes(std::string const& file, std::string const& bytes) const {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when the path is returned. Binary mode keeps line ends and raw bytes as given
        // on every platform.
        std::ofstream(PathOf(file), std::ios::binary) << bytes;
        return PathOf(file);
    }

    fs::path folder_;
};

struct FormatCase {
    std::string name;
    std::string file;
    // Writes the mesh to the path and returns false on failure. Writers that need a further
    // argument, as for the two STL forms, are wrapped in a lambda.
    std::function<bool(std::string const&, PartMesh const&)> write;
};

std::ostream& operator<<(std::ostream& out, FormatCase const& c) {
    return out << c.name;
}

class ReadFormatTest : public PartFileTest, public ::testing::WithParamInterface<FormatCase> {};

// Writes a generated part, reads it back and checks both the counts and the connections. Counts
// alone would not show two triangles joined at the wrong corners; that would leave open edges or
// change the number of faces.
TEST_P(ReadFormatTest, GivesThePartBackJoined) {
    PartMesh const part = vorn_analysis::MakeLBracket(2.0);
    std::string const path = PathOf(GetParam().file);
    ASSERT_TRUE(GetParam().write(path, part));

    vorn_analysis::ReadOutcome const read = vorn_analysis::ReadPart(path, 1.0);
    ASSERT_TRUE(read.ok) << read.error;
    // STL stores three corners for each triangle and no shared vertices. Without joining, the mesh
    // would come back with three times as many nodes as triangles.
    EXPECT_EQ(read.mesh.nodes.size(), part.nodes.size());
    EXPECT_EQ(read.mesh.triangles.size(), part.triangles.size());
    EXPECT_TRUE(read.mesh.group_names.empty());

    // Joined into one closed surface: no open edges, and the bracket's eight faces.
    vorn_analysis::PartAnalysis const analysis = vorn_analysis::PrepareFaces(read.mesh, 40.0);
    EXPECT_EQ(analysis.defects.open_edges, 0);
    EXPECT_EQ(analysis.defects.shells, 1);
    EXPECT_EQ(analysis.faces.count(), 8);
}

INSTANTIATE_TEST_SUITE_P(Format, ReadFormatTest,
                         ::testing::Values(FormatCase{"stl_binary", "part.stl",
                                                      [](std::string const& p, PartMesh const& m) {
                                                          return vorn_analysis::WriteStl(p, m,
                                                                                         true);
                                                      }},
                                           FormatCase{"stl_ascii", "part.stl",
                                                      [](std::string const& p, PartMesh const& m) {
                                                          return vorn_analysis::WriteStl(p, m,
                                                                                         false);
                                                      }},
                                           FormatCase{"obj", "part.obj", vorn_analysis::WriteObj},
                                           FormatCase{"off", "part.off", vorn_analysis::WriteOff},
                                           FormatCase{"ply", "part.ply", vorn_analysis::WritePly}),
                         [](auto const& info) { return info.param.name; });

// A part with two groups, written as an OBJ file (each group with vertices of its own once read)
// and as an ASCII STL file of two solids.
PartMesh TwoGroupPlate() {
    PartMesh part = vorn_analysis::MakePlate(20, 10, 2, 1.0);
    part.group_names = {"top", "rest"};
    for (std::size_t t = 0; t < part.triangles.size(); ++t) {
        // A triangle belongs to the top when all its corners are at z = 2. Triangles of the side
        // walls reach the top rim with one or two corners and therefore fall to the rest.
        bool top = true;
        for (int n : part.triangles[t])
            top = top && part.nodes[n][2] == 2.0;
        part.triangle_group.push_back(top ? 0 : 1);
    }
    return part;
}

TEST_F(PartFileTest, GroupsBecomeFacesWithTheirVerticesJoined) {
    PartMesh const part = TwoGroupPlate();
    // Declaring the loop variable as a string, not as a character pointer, makes the comparison
    // with "groups.obj" below compare the text.
    for (std::string const file : {"groups.obj", "solids.stl"}) {
        SCOPED_TRACE(file);
        std::string const path = PathOf(file);
        ASSERT_TRUE(file == "groups.obj" ? vorn_analysis::WriteObj(path, part)
                                         : vorn_analysis::WriteStl(path, part, false));
        vorn_analysis::ReadOutcome const read = vorn_analysis::ReadPart(path, 1.0);
        ASSERT_TRUE(read.ok) << read.error;
        // The nodes along the rim are used by both groups. They must be joined across the groups
        // too, or the two faces would be separated by open edges.
        EXPECT_EQ(read.mesh.nodes.size(), part.nodes.size());
        vorn_analysis::PartAnalysis const analysis = vorn_analysis::PrepareFaces(read.mesh, 40.0);
        EXPECT_EQ(analysis.defects.open_edges, 0);
        // The bottom and the four sides meet at right angles, well above 40 degrees, yet stay one
        // face: where the file has groups, they decide the faces and not the angle.
        ASSERT_EQ(analysis.faces.count(), 2);
        EXPECT_EQ(analysis.faces.names[0], "top");
        EXPECT_EQ(analysis.faces.names[1], "rest");
    }
}

// The file itself holds no unit, so the caller passes millimetres per unit. The plate of 4 x 2 x 1
// has a diagonal of about 4.583, which read as inches becomes about 116.4 mm.
TEST_F(PartFileTest, UnitsScaleToMillimetres) {
    PartMesh const part = vorn_analysis::MakePlate(4, 2, 1, 1.0);
    std::string const path = PathOf("part.off");
    ASSERT_TRUE(vorn_analysis::WriteOff(path, part));
    double scale = 0.0;
    ASSERT_TRUE(vorn_analysis::UnitScale("in", scale));
    vorn_analysis::ReadOutcome const read = vorn_analysis::ReadPart(path, scale);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_NEAR(vorn_analysis::BoundingDiagonal(read.mesh),
                25.4 * vorn_analysis::BoundingDiagonal(part), 1e-4);
    // An unknown unit is refused by the return value instead of being read with some default
    // scale.
    EXPECT_FALSE(vorn_analysis::UnitScale("ft", scale));
}

struct BadFileCase {
    std::string name;
    std::string file;
    std::string bytes;
    std::string says;  ///< a part of the expected message
};

std::ostream& operator<<(std::ostream& out, BadFileCase const& c) {
    return out << c.name;
}

// Builds a binary STL with an 80-byte header, the claimed count in 4 bytes and 50 zero bytes per
// triangle present. Claiming 100 with 10 present gives 80 + 4 + 500 = 584 bytes where the count
// calls for 5084.
std::string BinaryStlClaiming(std::uint32_t triangles, std::uint32_t present) {
    std::string bytes(80, 'x');
    // The count is copied in the byte order of the machine, which is the format's own order on
    // little-endian machines.
    bytes.append(reinterpret_cast<char const*>(&triangles), 4);
    bytes.append(50 * static_cast<std::size_t>(present), '\0');
    return bytes;
}

std::vector<BadFileCase> BadFiles() {
    std::string random;
    // A fixed start value makes the same bytes on every run, so a failure can be repeated. The
    // unsigned arithmetic wraps around by definition.
    std::uint32_t state = 12345;
    for (int i = 0; i < 4000; ++i) {
        state = state * 1664525u + 1013904223u;
        // The highest byte is used because the low bits of such a generator repeat after short
        // periods.
        random.push_back(static_cast<char>(state >> 24));
    }
    return {
        {"unknown_format", "part.xyz", "1 2 3\n4 5 6\n", ""},
        {"no_extension", "part", "solid\n", ""},
        {"empty_stl", "part.stl", "", ""},
        {"truncated_binary_stl", "part.stl", BinaryStlClaiming(100, 10), ""},
        {"random_bytes_stl", "part.stl", random, ""},
        {"text_garbage_obj", "part.obj", "this is not a mesh\nat all\n", ""},
        {"nan_coordinate_obj", "part.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "not a finite number"},
        {"infinite_coordinate_stl", "part.stl",
         "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex inf 0 0\nvertex 0 1 0\n"
         "endloop\nendfacet\nendsolid a\n",
         "not a finite number"},
        {"no_triangles_obj", "part.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\n", ""},
        {"no_triangles_off", "part.off", "OFF\n3 0 0\n0 0 0\n1 0 0\n0 1 0\n", ""},
        {"truncated_ply", "part.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0\n",
         ""},
    };
}

class BadFileTest : public PartFileTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, OneLineNamingTheFileAndNoPart) {
    BadFileCase const& c = GetParam();
    std::string const path = WriteBytes(c.file, c.bytes);
    vorn_analysis::ReadOutcome const read = vorn_analysis::ReadPart(path, 1.0);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.mesh.triangles.empty());
    // Searching backwards from position 0 can match at the start only, so this tests that the
    // message begins with the path and a colon.
    EXPECT_EQ(read.error.rfind(path + ": ", 0), 0u) << read.error;
    // The 2 stands for the colon and the space: a message that ends right after them would give no
    // reason.
    EXPECT_GT(read.error.size(), path.size() + 2) << "a reason follows the file";
    // The message has to fit on one line of output, so a text passed on from a library may not
    // bring its own line breaks along.
    EXPECT_EQ(read.error.find('\n'), std::string::npos) << read.error;
    EXPECT_NE(read.error.find(c.says), std::string::npos) << read.error;
}

INSTANTIATE_TEST_SUITE_P(File, BadFileTest, ::testing::ValuesIn(BadFiles()),
                         [](auto const& info) { return info.param.name; });

TEST_F(PartFileTest, AMissingFileCannotBeOpened) {
    // The folder is new and empty for this test, so the file cannot be left over from another one.
    vorn_analysis::ReadOutcome const read = vorn_analysis::ReadPart(PathOf("absent.stl"), 1.0);
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find("cannot be opened"), std::string::npos) << read.error;
}

using vorn_analysis_tests::HostilePartCase;

class HostilePartTest : public PartFileTest,
                        public ::testing::WithParamInterface<HostilePartCase> {};

// The same contract as for the bad files above: no part, and one line that starts with the path.
// In addition every case names a piece of the message, so a refusal for another reason does not
// pass.
TEST_P(HostilePartTest, IsRefusedWithOneLineBeforeTheReaderAllocates) {
    // The helper gets the folder and builds the file itself, returning an empty path where the
    // platform cannot have such a file. The test is then skipped, not passed.
    std::string const path = vorn_analysis_tests::MakeHostilePart(GetParam(), folder_);
    if (path.empty()) GTEST_SKIP() << "no such file on this platform";
    vorn_analysis::ReadOutcome const read = vorn_analysis::ReadPart(path, 1.0);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.mesh.triangles.empty());
    EXPECT_EQ(read.error.rfind(path + ": ", 0), 0u) << read.error;
    EXPECT_EQ(read.error.find('\n'), std::string::npos) << read.error;
    EXPECT_NE(read.error.find(GetParam().says), std::string::npos) << read.error;
}

INSTANTIATE_TEST_SUITE_P(File, HostilePartTest,
                         ::testing::ValuesIn(vorn_analysis_tests::HostilePartFiles()),
                         [](auto const& info) { return info.param.name; });

// Files the check must let through: the forms of each format that honest writers use.
struct AcceptedCase {
    std::string name;
    std::string file;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, AcceptedCase const& c) {
    return out << c.name;
}

// The cases share a small tetrahedron of four vertices and four faces, apart from the STL case
// with its single triangle. The reading test below depends on that split.
std::vector<AcceptedCase> AcceptedFiles() {
    using vorn_analysis_tests::kTetraFaces;
    using vorn_analysis_tests::kTetraVertices;
    std::string const obj_vertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n";
    std::string big_endian = vorn_analysis_tests::PlyHeader("binary_big_endian", 4, 4);
    // The little-endian file's data with every 4-byte value turned round.
    std::string const little = vorn_analysis_tests::BinaryPly(4, 4);
    // The header is text and must not be turned round, so it is cut off by its length and replaced
    // by one that declares the other byte order.
    std::string data =
        little.substr(vorn_analysis_tests::PlyHeader("binary_little_endian", 4, 4).size());
    // The vertices come first: 4 vertices of 3 floats of 4 bytes are 48 bytes. Each value is
    // reversed on its own; reversing a larger block would also swap the coordinates.
    for (std::size_t at = 0; at < 48; at += 4)
        std::reverse(data.begin() + static_cast<long>(at),
                     data.begin() + static_cast<long>(at) + 4);
    // A face takes 13 bytes, one for its corner count and three indices of 4. The count byte has
    // no order and is stepped over: for the face at 48 the indices begin at 49, 53 and 57. Four
    // faces end at byte 100.
    for (std::size_t at = 48; at < data.size(); at += 13)
        for (std::size_t k = at + 1; k < at + 13; k += 4)
            std::reverse(data.begin() + static_cast<long>(k),
                         data.begin() + static_cast<long>(k) + 4);
    big_endian += data;
    // In the OBJ case negative indices count back from the latest vertex: with four vertices -4,
    // -2 and -3 are vertices 1, 3 and 2. The same file mixes the forms with texture and normal
    // indices, whose parts must not be taken for corners.
    return {
        {"ply_binary_little_endian", "part.ply", vorn_analysis_tests::BinaryPly(4, 4)},
        {"ply_binary_big_endian", "part.ply", big_endian},
        {"ply_ascii_with_comments", "part.ply",
         "ply\nformat ascii 1.0\ncomment made by hand\nelement vertex 4\nproperty float x\n"
         "property float y\nproperty float z\nelement face 4\n"
         "property list uchar int vertex_index\nend_header\r\n" +
             kTetraVertices + kTetraFaces},
        {"obj_relative_and_slashed_indices", "part.obj",
         obj_vertices + "vt 0 0\nvn 0 0 1\n# faces\nf -4/1/1 -2/1/1 -3/1/1\nf 1//1 2//1 4//1\n"
                        "f 1/1 4/1 3/1\nf 2 3 4\n"},
        {"off_with_comments_and_counts_on_the_keyword_line", "part.off",
         "# a tetrahedron\nOFF 4 4 6\n" + kTetraVertices + kTetraFaces},
        {"off_coloured", "part.off",
         "COFF\n4 4 6\n0 0 0 1 0 0 1\n1 0 0 1 0 0 1\n0 1 0 1 0 0 1\n0 0 1 1 0 0 1\n" + kTetraFaces},
        {"stl_ascii_crlf", "part.stl",
         "solid t\r\nfacet normal 0 0 1\r\nouter loop\r\nvertex 0 0 0\r\nvertex 1 0 0\r\n"
         "vertex 0 1 0\r\nendloop\r\nendfacet\r\nendsolid t\r\n"},
    };
}

class AcceptedFileTest : public PartFileTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedFileTest, IsReadWithAllItsTriangles) {
    std::string const path = WriteBytes(GetParam().file, GetParam().bytes);
    vorn_analysis::ReadOutcome const read = vorn_analysis::ReadPart(path, 1.0);
    ASSERT_TRUE(read.ok) << read.error;
    // The file name is enough to tell the cases apart here: part.stl holds one triangle with three
    // nodes. A second STL case with more triangles would need an expected count of its own.
    std::size_t const expected = GetParam().file == "part.stl" ? 1u : 4u;
    EXPECT_EQ(read.mesh.triangles.size(), expected);
    EXPECT_EQ(read.mesh.nodes.size(), expected == 1u ? 3u : 4u);
}

INSTANTIATE_TEST_SUITE_P(File, AcceptedFileTest, ::testing::ValuesIn(AcceptedFiles()),
                         [](auto const& info) { return info.param.name; });

// The caller can hand in a check that sees the counts before the part is read. The file is well
// formed, so the refusal can come from that check alone.
TEST_F(PartFileTest, AHeaderAskingForMoreMemoryThanThereIsIsRefusedBeforeReading) {
    std::string const path =
        WriteBytes("part.off", "OFF\n4 4 0\n" + vorn_analysis_tests::kTetraVertices +
                                   vorn_analysis_tests::kTetraFaces);
    std::size_t asked_nodes = 0, asked_triangles = 0;
    vorn_analysis::ReadOutcome const read = vorn_analysis::ReadPart(
        path, 1.0, [&](std::size_t nodes, std::size_t triangles) -> std::string {
            asked_nodes = nodes;
            asked_triangles = triangles;
            // A text returned here refuses the file and becomes part of the error message. The
            // counts are stored first, so the test can see what the reader asked for.
            return "too large";
        });
    EXPECT_FALSE(read.ok);
    // Both numbers come from the header's "4 4 0": four vertices and four faces.
    EXPECT_EQ(asked_nodes, 4u);
    EXPECT_EQ(asked_triangles, 4u);
    EXPECT_NE(read.error.find("too large"), std::string::npos) << read.error;
}

}  // namespace

namespace {

// Binary STL files read directly against the importer: the same nodes in the same order, the
// same triangles, or the same refusal.
using Corner = std::array<float, 3>;
using Facet = std::array<Corner, 3>;

// Writes a complete binary STL: 80 bytes of header, the count, then 50 bytes per facet, made of 12
// for the normal, 36 for the corners and 2 for the attribute. A reader that looks at the first
// word alone would take it for text.
std::string BinaryStlOf(std::vector<Facet> const& facets, std::uint16_t attribute = 0) {
    std::string bytes = "solid but binary";  // a header may begin like a text file
    // Resizing fills up to exactly 80 bytes; the count has to start there whatever the length of
    // the text.
    bytes.resize(80, ' ');
    auto const count = static_cast<std::uint32_t>(facets.size());
    bytes.append(reinterpret_cast<char const*>(&count), 4);
    for (Facet const& f : facets) {
        // The same normal is written for all facets, whatever their corners, so it may not agree
        // with the winding. Both readers get the same bytes.
        float const normal[3] = {0, 0, 1};
        bytes.append(reinterpret_cast<char const*>(normal), sizeof normal);
        for (Corner const& c : f)
            bytes.append(reinterpret_cast<char const*>(c.data()), sizeof(float) * 3);
        // Two bytes, without padding. Writing a whole struct instead could add some and shift the
        // facets that follow.
        bytes.append(reinterpret_cast<char const*>(&attribute), 2);
    }
    return bytes;
}

// A strip of `n` squares, two triangles each, sharing their corners.
std::vector<Facet> Strip(int n, float y = 1.0f) {
    std::vector<Facet> facets;
    for (int i = 0; i < n; ++i) {
        // The right side of one square and the left side of the next come from the same product,
        // so shared corners are equal bit for bit. A strip of n squares has 2n triangles and 2(n +
        // 1) different corners: 50 squares give 100 and 102.
        float const x0 = 0.5f * i, x1 = 0.5f * (i + 1);
        facets.push_back({Corner{x0, 0, 0}, Corner{x1, 0, 0}, Corner{x1, y, 0}});
        facets.push_back({Corner{x0, 0, 0}, Corner{x1, y, 0}, Corner{x0, y, 0}});
    }
    return facets;
}

struct DirectStlCase {
    std::string name;
    std::vector<Facet> facets;
    double mm_per_unit = 1.0;
    // Goes into the two bytes after each facet, where some programs keep a colour. It must not
    // change the mesh that is read.
    std::uint16_t attribute = 0;
};

std::ostream& operator<<(std::ostream& out, DirectStlCase const& c) {
    return out << c.name;
}

std::vector<DirectStlCase> DirectStlCases() {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Facet> loose;  // no corner shared: more nodes than the table is first made for
    // Each triangle has its own x and no two corners coincide, so 3000 triangles give 9000 nodes
    // and the lookup table has to grow while its contents stay findable.
    for (int i = 0; i < 3000; ++i) {
        float const x = static_cast<float>(i);
        loose.push_back({Corner{x, 0, 0}, Corner{x + 0.5f, 0, 0}, Corner{x, 0.5f, 0.25f}});
    }
    std::vector<Facet> signed_zero = Strip(3);
    // -0.0 equals 0.0 in a comparison but has other bits, so a lookup that hashes the raw bits
    // would make a second node of this corner.
    signed_zero[1][0] = {-0.0f, 0, -0.0f};  // the same position as (0, 0, 0)
    std::vector<Facet> tiny_alone = Strip(3);
    // A coordinate very close to zero with no neighbour near it: it must come through as it is and
    // not be rounded to zero.
    tiny_alone.push_back({Corner{1e-15f, 5, 5}, Corner{1, 5, 5}, Corner{1, 6, 5}});
    std::vector<Facet> near_zero_beside_zero = tiny_alone;
    // Adds a corner at exactly zero beside the one at 1e-15. The squared distance, 1e-30, can
    // still be held in single precision, unlike in the cases that follow.
    near_zero_beside_zero.push_back({Corner{0, 5, 5}, Corner{1, 5, 6}, Corner{1, 6, 6}});
    // Positions so close that their squared distance underflows in single precision: the
    // importer joins them.
    std::vector<Facet> tiny_beside_zero = Strip(3);
    // Squared, 1e-25 becomes 1e-50, below the smallest single-precision number of about 1.4e-45,
    // so the distance to the corner at zero on the next line comes out as 0.
    tiny_beside_zero.push_back({Corner{1e-25f, 5, 5}, Corner{1, 5, 5}, Corner{1, 6, 5}});
    tiny_beside_zero.push_back({Corner{0, 5, 5}, Corner{1, 5, 6}, Corner{1, 6, 6}});
    std::vector<Facet> two_tiny = tiny_beside_zero;
    // A third position with the same effect and the opposite sign. It tests which of several
    // positions at distance zero the corner is joined to.
    two_tiny.push_back({Corner{-1e-30f, 5, 5}, Corner{2, 5, 6}, Corner{2, 6, 6}});
    std::vector<Facet> not_finite = Strip(2);
    // Facet 2 is the first triangle of the second square, so the bad number comes after valid
    // facets. Both ways of reading must refuse the whole file with the same message.
    not_finite[2][1] = {1, nan, 0};
    std::vector<Facet> degenerate = Strip(2);
    // Three equal corners become one node, and the triangle uses it three times. Whether such a
    // triangle is kept is settled by comparing both readers.
    degenerate.push_back({Corner{3, 3, 3}, Corner{3, 3, 3}, Corner{3, 3, 3}});
    return {
        {"shared_corners", Strip(50)},
        {"inches", Strip(20), 25.4},
        {"coloured_facets", Strip(10), 1.0, 0x8000 | 0x1234},
        {"loose_triangles", loose},
        {"signed_zero", signed_zero},
        {"tiny_coordinate_alone", tiny_alone},
        {"near_zero_beside_zero", near_zero_beside_zero},
        {"tiny_coordinate_beside_zero", tiny_beside_zero},
        {"two_tiny_coordinates", two_tiny},
        {"not_finite", not_finite},
        {"degenerate_triangle", degenerate},
    };
}

class DirectStlTest : public PartFileTest, public ::testing::WithParamInterface<DirectStlCase> {};

// Reads one file both ways and takes the importer as the reference. Refusals are compared as well:
// then the messages must match and both meshes must agree, empty or not.
TEST_P(DirectStlTest, GivesWhatTheImporterGives) {
    DirectStlCase const& c = GetParam();
    std::string const path = WriteBytes("part.stl", BinaryStlOf(c.facets, c.attribute));
    vorn_analysis::ReadOutcome const direct = vorn_analysis::ReadPart(path, c.mm_per_unit);
    vorn_analysis::ReadOutcome const imported =
        vorn_analysis::ReadPartThroughImporter(path, c.mm_per_unit);
    ASSERT_EQ(direct.ok, imported.ok) << direct.error << " / " << imported.error;
    EXPECT_EQ(direct.error, imported.error);
    // The loop below indexes both meshes, so a different number of nodes has to end the test here.
    ASSERT_EQ(direct.mesh.nodes.size(), imported.mesh.nodes.size());
    for (std::size_t n = 0; n < direct.mesh.nodes.size(); ++n) {
        for (int k = 0; k < 3; ++k) {
            double const a = direct.mesh.nodes[n][k], b = imported.mesh.nodes[n][k];
            // == alone would let -0.0 pass for 0.0, so the sign bits are compared too. No
            // tolerance is given, even for the case scaled by 25.4: the scaling must round in the
            // same way.
            EXPECT_TRUE(a == b && std::signbit(a) == std::signbit(b))
                << "node " << n << " coordinate " << k << ": " << a << " / " << b;
        }
    }
    // Triangles hold node indices, so equal lists require that both readers number the nodes in
    // the same order.
    EXPECT_EQ(direct.mesh.triangles, imported.mesh.triangles);
    EXPECT_EQ(direct.mesh.group_names, imported.mesh.group_names);
    EXPECT_EQ(direct.mesh.triangle_group, imported.mesh.triangle_group);
}

INSTANTIATE_TEST_SUITE_P(File, DirectStlTest, ::testing::ValuesIn(DirectStlCases()),
                         [](auto const& info) { return info.param.name; });

// Checks the numbering against values worked out by hand, independently of the importer. The first
// square gives nodes 0 to 3; the second begins at (0.5, 0), already node 1, and adds (1, 0) and
// (1, 1) as 4 and 5. Twelve corners become six nodes.
TEST_F(PartFileTest, ASharedCornerIsOneNodeInTheOrderItFirstAppears) {
    std::string const path = WriteBytes("part.stl", BinaryStlOf(Strip(2)));
    vorn_analysis::ReadOutcome const read = vorn_analysis::ReadPart(path, 1.0);
    ASSERT_TRUE(read.ok) << read.error;
    std::vector<vorn_analysis::Vec3> const nodes = {{0, 0, 0}, {0.5, 0, 0}, {0.5, 1, 0},
                                                    {0, 1, 0}, {1, 0, 0},   {1, 1, 0}};
    EXPECT_EQ(read.mesh.nodes, nodes);
    std::vector<std::array<int, 3>> const triangles = {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}};
    EXPECT_EQ(read.mesh.triangles, triangles);
}

}  // namespace

namespace {

// Parts made by others, where Debian's sample parts are installed (scripts/install-deps.sh all):
// every binary STL among them reads directly as through the importer.
TEST(SampleStlTest, EveryBinarySampleReadsDirectlyAsThroughTheImporter) {
    fs::path const folder = "/usr/share/opencascade/data/stl";
    std::error_code status;
    // With an error code the query does not throw, so a folder that is absent or cannot be
    // examined leads to a skip and not to a failure.
    if (!fs::is_directory(folder, status)) GTEST_SKIP() << "no sample parts in " << folder;
    int binary = 0;
    for (auto const& entry : fs::directory_iterator(folder)) {
        std::string const path = entry.path().string();
        // Files for which no binary triangle count is found are passed over, since the direct way
        // of reading applies to binary STL.
        if (vorn_analysis::DeclaredStlTriangles(path) == 0) continue;
        ++binary;
        vorn_analysis::ReadOutcome const direct = vorn_analysis::ReadPart(path, 1.0);
        vorn_analysis::ReadOutcome const imported =
            vorn_analysis::ReadPartThroughImporter(path, 1.0);
        // The first file on which the two disagree about success ends the walk, with its path and
        // both messages in the output.
        ASSERT_EQ(direct.ok, imported.ok) << path << ": " << direct.error << imported.error;
        // Comparing inside EXPECT_TRUE prints the path alone on failure. EXPECT_EQ would print the
        // contents of both lists as well, which is of little use for large parts.
        EXPECT_TRUE(direct.mesh.nodes == imported.mesh.nodes) << path;
        EXPECT_TRUE(direct.mesh.triangles == imported.mesh.triangles) << path;
    }
    // If the loop skipped all files the test would pass without comparing anything; this makes it
    // fail instead.
    EXPECT_GT(binary, 0) << "no binary STL among the samples";
}

}  // namespace

// Tests of the files for everyday viewers, thickness.glb and thickness.ply, read back field by
// field from a small scene: values below, on and above the legend's limits, element nodes without
// result (zero and NaN), a face of the table without a mesh, a filler quadrilateral and a range
// mesh element on no face mesh, which neither file holds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#if defined(VORN_TEST_ZLIB)
#include <zlib.h>
#endif

#include "plot/colour_bands.h"
#include "plot/plot_model.h"
#include "plot/writers/plot_writers.h"
#include "scene_building.h"

namespace {

using nlohmann::json;
using vorn_plot::MeshRole;
using vorn_plot::Rgb;
using vorn_plot_test::MeshOf;

double const kNan = std::numeric_limits<double>::quiet_NaN();

// Legend 1 to 3 mm in 4 bands of 0.5 mm: limits at 1.5, 2 and 2.5.
vorn_plot::PlotScene ViewerScene() {
    vorn_plot::PlotScene scene;
    // Face 13 has no mesh, so it can appear only in tables of faces. The comma in the second name
    // shows that names are taken over whole.
    scene.faces = {{11, "base"}, {12, "wall, left"}, {13, "hidden"}};
    scene.face_meshes.push_back(MeshOf(MeshRole::Face, "face 11 base", 11,
                                       {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}, {8, 0, 0}},
                                       {{{0, 1, 2}, {0.5, 2.0, 3.7}},
                                        {{1, 3, 2}, {1.2, 0.0, 2.2}},
                                        {{1, 4, 3}, {1.7, kNan, 2.6}}}));
    // The last value is the double just below the limit of 2 mm. As a float it rounds to 2, so a
    // writer that narrows it before choosing the band puts the node into the next band up.
    scene.face_meshes.push_back(MeshOf(MeshRole::Face, "face 12 wall, left", 12,
                                       {{4, 0, 0}, {4, 4, 0}, {4, 0, 3.5}},
                                       {{{0, 1, 2}, {1.25, 2.75, 1.9999999999999998}}}));
    scene.filler =
        MeshOf(MeshRole::Filler, "filler mesh", 0, {{0, 0, 0}, {0, -1, 0}, {4, -1, 0}, {4, 0, 0}},
               {{{0, 1, 2, 3}, {1.1, 1.1, 1.1, 1.1}}});
    // The first range element is face 11's first, the second one of its own on no face mesh.
    scene.range =
        MeshOf(MeshRole::Range, "range mesh", 11, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {9, 9, 9}},
               {{{0, 1, 2}, {0.5, 2.0, 3.7}}, {{0, 1, 3}, {1.0, 1.0, 1.0}}});
    // One entry per range element: the tag of the face element it came from, or 0 for an element
    // on no face mesh.
    scene.range_face_elements = {scene.face_meshes[0].elements[0].tag, 0};
    scene.legend = vorn_plot::MakeLegend(1.0, 3.0, 4);
    return scene;
}

// Writes `file` of `model` through the writers' table and returns its bytes.
std::string Written(char const* file, vorn_plot::PlotModel const& model) {
    // Each call writes into a folder of its own, so a file left by an earlier test can never be
    // read by mistake.
    std::string const folder = vorn_plot_test::FreshFolder("viewer-files");
    std::string error;
    vorn_plot::PlotText text;
    text.units = "mm";
    EXPECT_TRUE(
        vorn_plot::WritePlotFile(*vorn_plot::FindPlotWriter(file), model, text, folder, error))
        << error;
    return vorn_plot_test::Read(folder + "/" + file);
}

// Puts together four bytes stored lowest first, starting from the highest, whatever the host's own
// order: 02 00 00 00 gives 2. The cast to unsigned char keeps bytes above 7f from turning
// negative, and `at` throws when the file is too short.
std::uint32_t Le32(std::string const& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + k));
    return value;
}

// The same for bytes stored highest first, as PNG has them: 00 00 00 0d gives 13.
std::uint32_t Be32(std::string const& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + k));
    return value;
}

// A glTF binary file split into its JSON and its binary chunk, checked on the way.
struct Glb {
    json document;
    std::string binary;

    // The bytes of buffer view `view`.
    std::string View(std::size_t view) const {
        // The document is const here, so a missing key is not added but breaks nlohmann's
        // precondition. Each buffer view must therefore state its byteOffset and byteLength.
        json const& v = document["bufferViews"][view];
        return binary.substr(v["byteOffset"].get<std::size_t>(),
                             v["byteLength"].get<std::size_t>());
    }

    // The floats of accessor `index`, its components one after the other.
    std::vector<float> Floats(std::size_t index) const {
        json const& a = document["accessors"][index];
        // 5126 is glTF's code for a 32-bit float.
        EXPECT_EQ(a["componentType"], 5126);
        int const components = a["type"] == "VEC3" ? 3 : a["type"] == "VEC2" ? 2 : 1;
        json const& v = document["bufferViews"][a["bufferView"].get<std::size_t>()];
        // Without a byteStride the items follow each other closely, 12 bytes apart for a VEC3.
        // With one, item i starts i strides on, so interleaved attributes are read correctly too.
        std::size_t const stride = v.value("byteStride", components * sizeof(float));
        // The view's offset in the buffer and the accessor's offset in the view add up. glTF lets
        // the accessor leave its own out, which then counts as 0.
        std::size_t const start =
            v["byteOffset"].get<std::size_t>() + a.value("byteOffset", std::size_t{0});
        std::vector<float> out;
        for (std::size_t i = 0; i < a["count"].get<std::size_t>(); ++i) {
            for (int k = 0; k < components; ++k) {
                float f = 0;
                // Copied byte by byte because the position in the string need not be aligned for a
                // float. The bytes are taken in the host's order, so this relies on a
                // little-endian host, glTF being little-endian.
                std::memcpy(&f, &binary.at(start + i * stride + k * sizeof(float)), sizeof f);
                out.push_back(f);
            }
        }
        return out;
    }

    std::vector<std::uint32_t> Indices(std::size_t index) const {
        json const& a = document["accessors"][index];
        // 5125 stands for 32-bit and 5123 for 16-bit unsigned indices. A writer may use the short
        // form for small meshes, so both are accepted.
        std::size_t const size = a["componentType"] == 5125 ? 4 : 2;
        EXPECT_TRUE(a["componentType"] == 5125 || a["componentType"] == 5123);
        json const& v = document["bufferViews"][a["bufferView"].get<std::size_t>()];
        std::size_t const start =
            v["byteOffset"].get<std::size_t>() + a.value("byteOffset", std::size_t{0});
        std::vector<std::uint32_t> out;
        for (std::size_t i = 0; i < a["count"].get<std::size_t>(); ++i) {
            // Has to start at zero: with 16-bit indices the copy fills only the lower two bytes.
            std::uint32_t value = 0;
            std::memcpy(&value, &binary.at(start + i * size), size);
            out.push_back(value);
        }
        return out;
    }
};

// A GLB file has a 12-byte header, then two chunks, each with its length, a four-letter type and
// its data. The JSON text thus starts at byte 20. If it is 400 bytes long, the binary chunk's
// length is at 420 and its data at 428.
Glb ParseGlb(std::string const& file) {
    Glb glb;
    EXPECT_EQ(file.substr(0, 4), "glTF");
    EXPECT_EQ(Le32(file, 4), 2u) << "version";
    EXPECT_EQ(Le32(file, 8), file.size()) << "length";
    std::uint32_t const json_size = Le32(file, 12);
    EXPECT_EQ(file.substr(16, 4), "JSON");
    // glTF wants chunks to start and end on multiples of 4 bytes, so the JSON has to be padded up
    // to one.
    EXPECT_EQ(json_size % 4, 0u);
    glb.document = json::parse(file.substr(20, json_size));
    std::size_t const bin_at = 20 + json_size;
    std::uint32_t const bin_size = Le32(file, bin_at);
    // The length is given because the type ends in a zero byte, at which a plain C string would
    // stop.
    EXPECT_EQ(file.substr(bin_at + 4, 4), std::string("BIN\0", 4));
    EXPECT_EQ(bin_size % 4, 0u);
    // Nothing may follow the binary chunk.
    EXPECT_EQ(bin_at + 8 + bin_size, file.size());
    glb.binary = file.substr(bin_at + 8, bin_size);
    // glTF would let the chunk be up to 3 padding bytes longer than the buffer; this test asks for
    // equal sizes.
    EXPECT_EQ(glb.document["buffers"][0]["byteLength"], bin_size);
    return glb;
}

// The texture's pixels, row by row, as decoded from its PNG (CRCs checked), or empty where the
// build has no zlib to decode it with.
struct Texture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels.at(static_cast<std::size_t>(y * width + x)); }
};

Texture DecodePng(std::string const& png) {
    Texture texture;
#if defined(VORN_TEST_ZLIB)
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::string idat;
    // Each chunk has 12 bytes around its data: length, type and CRC. The loop therefore ends once
    // fewer than 12 bytes are left.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        std::uint32_t const length = Be32(png, at);
        std::string const type = png.substr(at + 4, 4);
        std::string const data = png.substr(at + 8, length);
        // A PNG chunk's CRC covers the type and the data but not the length, so it starts 4 bytes
        // into the chunk and takes in 4 bytes more than the data.
        uLong crc = crc32(0, reinterpret_cast<Bytef const*>(png.data() + at + 4), length + 4);
        EXPECT_EQ(crc, Be32(png, at + 8 + length)) << type << "'s CRC";
        if (type == "IHDR") {
            texture.width = static_cast<int>(Be32(data, 0));
            texture.height = static_cast<int>(Be32(data, 4));
            // The five bytes are 8 bits a channel, colour type 2 for RGB, then the only
            // compression and filter methods there are, and no interlacing. The reading of rows
            // below works for this layout alone.
            EXPECT_EQ(data.substr(8), std::string("\x08\x02\x00\x00\x00", 5)) << "8-bit RGB";
        }
        // All IDAT chunks together hold one zlib stream, so they are joined first and unpacked
        // once.
        if (type == "IDAT") idat += data;
        at += 12 + length;
    }
    // Each row is one filter byte and three bytes a pixel: 8 x 2 pixels take 2 * (1 + 24) = 50
    // bytes. zlib reads `size` as the room there is and sets it to what it wrote, which is checked
    // below.
    uLongf size = static_cast<uLongf>(texture.height * (1 + 3 * texture.width));
    std::string raw(size, '\0');
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&raw[0]), &size,
                         reinterpret_cast<Bytef const*>(idat.data()), idat.size()),
              Z_OK);
    EXPECT_EQ(size, raw.size());
    for (int y = 0; y < texture.height; ++y) {
        std::size_t const row = static_cast<std::size_t>(y * (1 + 3 * texture.width));
        // With filter 0 the bytes of a row are the colours themselves. With any other they would
        // be differences from neighbouring pixels.
        EXPECT_EQ(raw[row], '\0') << "filter None";
        for (int x = 0; x < texture.width; ++x) {
            auto byte = [&](int k) { return static_cast<unsigned char>(raw[row + 1 + 3 * x + k]); };
            texture.pixels.push_back({byte(0), byte(1), byte(2)});
        }
    }
#else
    (void)png;
#endif
    return texture;
}

// The texel that nearest filtering with clamping to the edge samples at (u, v).
std::array<int, 2> TexelAt(Texture const& t, float u, float v) {
    // For 8 texels 0.3 gives texel 2, -0.1 gives 0 and 1.0 gives 7. The clamping is done on the
    // float, because converting a number outside the range of int is undefined.
    auto texel = [](float c, int size) {
        float const at = std::floor(c * static_cast<float>(size));
        return at < 0 ? 0 : at >= static_cast<float>(size) ? size - 1 : static_cast<int>(at);
    };
    return {texel(u, t.width), texel(v, t.height)};
}

// What a viewer shows at an element node of the scene, as the pictures colour it.
Rgb ExpectedColour(vorn_plot::DisplayElement const& e, int node, vorn_plot::Legend const& legend) {
    // One node without a value turns the whole element grey. In the element with 1.2, 0.0 and 2.2
    // the two valid nodes are expected grey as well.
    if (!vorn_plot::AllValuesValid(e)) return vorn_plot::NoResultColour();
    return vorn_plot::BandColour(vorn_plot::BandOf(legend, e.values[node]), legend.bands);
}

// The meshes as the viewer files hold them: the face meshes, then the filler.
std::vector<vorn_plot::DisplayMesh const*> ViewerMeshes(vorn_plot::PlotScene const& scene) {
    return vorn_plot::PartMeshes(scene);
}

class GlbFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The model is kept beside the parsed file so that the tests can compare what was written
        // with the scene it came from.
        model_ = vorn_plot::MakePlotModel(ViewerScene());
        glb_ = ParseGlb(Written("thickness.glb", *model_));
    }
    std::unique_ptr<vorn_plot::PlotModel> model_;
    Glb glb_;
};

TEST_F(GlbFileTest, HoldsOneNamedMeshPerFaceMeshAndTheFillerWithAVertexPerElementNode) {
    auto const meshes = ViewerMeshes(model_->scene);
    json const& document = glb_.document;
    ASSERT_EQ(document["meshes"].size(), meshes.size()) << "no mesh for the range element";
    // The first scene names one root node, whose children each carry one mesh. They must come in
    // the order of the meshes, since child m is compared with mesh m below.
    json const& root = document["nodes"][document["scenes"][0]["nodes"][0].get<std::size_t>()];
    ASSERT_EQ(root["children"].size(), meshes.size());
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        SCOPED_TRACE(meshes[m]->name);
        json const& mesh = document["meshes"][m];
        json const& node = document["nodes"][root["children"][m].get<std::size_t>()];
        EXPECT_EQ(mesh["name"], meshes[m]->name);
        EXPECT_EQ(node["name"], meshes[m]->name);
        EXPECT_EQ(node["mesh"], m);
        ASSERT_EQ(mesh["primitives"].size(), 1u);
        json const& primitive = mesh["primitives"][0];
        // glTF takes a missing mode as 4, triangles, so leaving it out is fine.
        EXPECT_EQ(primitive.value("mode", 4), 4) << "triangles";
        std::size_t nodes = 0, triangles = 0;
        for (auto const& e : meshes[m]->elements) {
            nodes += static_cast<std::size_t>(e.node_count);
            // A quadrilateral has no primitive of its own in glTF and is split into two triangles.
            triangles += e.node_count == 4 ? 2 : 1;
        }
        std::size_t const position = primitive["attributes"]["POSITION"];
        std::size_t const texcoord = primitive["attributes"]["TEXCOORD_0"];
        // Nodes are not shared between elements, because colour belongs to an element's node and
        // not to a point. Face 11 has 5 points but 3 x 3 = 9 vertices; the filler's one
        // quadrilateral has 4 vertices and 6 indices.
        EXPECT_EQ(document["accessors"][position]["count"], nodes);
        EXPECT_EQ(document["accessors"][texcoord]["count"], nodes);
        std::vector<std::uint32_t> const indices = glb_.Indices(primitive["indices"]);
        EXPECT_EQ(indices.size(), 3 * triangles);

        // Positions are the element nodes' in order, their bounds those the accessor gives.
        std::vector<float> const p = glb_.Floats(position);
        std::size_t vertex = 0;
        std::array<float, 3> low{}, high{};
        // Starting from the infinities lets the first coordinate replace both bounds.
        low.fill(std::numeric_limits<float>::infinity());
        high.fill(-std::numeric_limits<float>::infinity());
        for (auto const& e : meshes[m]->elements) {
            for (int j = 0; j < e.node_count; ++j, ++vertex) {
                for (int k = 0; k < 3; ++k) {
                    // The scene's double is narrowed the way the file stores it, so the comparison
                    // can be exact. The bounds are taken from the narrowed numbers too, as they
                    // must match the stored positions.
                    float const c = static_cast<float>(
                        meshes[m]->points[static_cast<std::size_t>(e.corners[j])][k]);
                    EXPECT_EQ(p[3 * vertex + k], c);
                    low[k] = std::min(low[k], c);
                    high[k] = std::max(high[k], c);
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(document["accessors"][position]["min"][k].get<float>(), low[k]);
            EXPECT_EQ(document["accessors"][position]["max"][k].get<float>(), high[k]);
        }
        for (std::uint32_t index : indices)
            EXPECT_LT(index, nodes);
    }
    // The face meshes come first and the filler last, so the first mesh belongs to face 11 and the
    // last one is the filler's.
    EXPECT_EQ(document["meshes"][0]["extras"]["faceTag"], 11);
    EXPECT_EQ(document["meshes"].back()["extras"]["role"], "filler");
}

TEST_F(GlbFileTest, EachElementNodeSamplesItsBandsTexelAndAnElementWithAGapTheGreyAtEveryCorner) {
    json const& document = glb_.document;
    std::size_t const image = document["images"][0]["bufferView"];
    EXPECT_EQ(document["images"][0]["mimeType"], "image/png");
    Texture const texture = DecodePng(glb_.View(image));
    if (texture.pixels.empty()) GTEST_SKIP() << "no zlib in this build to decode the texture";
    vorn_plot::Legend const& legend = model_->scene.legend;
    auto const meshes = ViewerMeshes(model_->scene);
    std::size_t grey = 0, banded = 0;
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        std::vector<float> const uv =
            glb_.Floats(document["meshes"][m]["primitives"][0]["attributes"]["TEXCOORD_0"]);
        std::size_t vertex = 0;
        for (auto const& e : meshes[m]->elements) {
            for (int j = 0; j < e.node_count; ++j, ++vertex) {
                SCOPED_TRACE(meshes[m]->name + ", element " + std::to_string(e.label) + ", node " +
                             std::to_string(j) + ", value " + std::to_string(e.values[j]));
                auto const [x, y] = TexelAt(texture, uv[2 * vertex], uv[2 * vertex + 1]);
                Rgb const shown = texture.At(x, y);
                Rgb const expected = ExpectedColour(e, j, legend);
                EXPECT_TRUE(shown == expected)
                    << "texel " << x << "," << y << " is " << int(shown.r) << " " << int(shown.g)
                    << " " << int(shown.b);
                // An element with a gap points at the grey row, so its u says nothing about a
                // value and the check below would not hold for it.
                if (!vorn_plot::AllValuesValid(e)) {
                    ++grey;
                    continue;
                }
                ++banded;
                // u is linear in the value, one texel a band, so the interpolated value's band
                // is sampled everywhere inside the triangle.
                double const texels = (e.values[j] - legend.min) / vorn_plot::BandWidth(legend);
                EXPECT_NEAR(uv[2 * vertex] * texture.width, texels, 1e-5);
            }
        }
    }
    EXPECT_EQ(grey, 6u) << "both elements with a gap, every corner";
    // The first element of face 11, the one of face 12 and the filler's quadrilateral. With the
    // counts fixed, the loop cannot pass by having looked at too few nodes.
    EXPECT_EQ(banded, 3u + 3u + 4u);
    // Row 0 from the thinnest band up, the texels beyond the thickest repeating it; row 1 grey.
    for (int x = 0; x < texture.width; ++x) {
        // Texels run from thin to thick but bands from thick to thin, hence the reversal. With 4
        // bands, x = 0 is band 3, x = 3 is band 0, and so is each x beyond it.
        int const band = legend.bands - 1 - std::min(x, legend.bands - 1);
        EXPECT_TRUE(texture.At(x, 0) == vorn_plot::BandColour(band, legend.bands)) << x;
        EXPECT_TRUE(texture.At(x, 1) == vorn_plot::NoResultColour()) << x;
    }
}

TEST_F(GlbFileTest, TheMaterialIsUnlitDoubleSidedAndSampledNearestAndClamped) {
    json const& document = glb_.document;
    EXPECT_EQ(document["asset"]["version"], "2.0");
    // Unlit, since shading would change the colours and they could no longer be read against the
    // legend. Double-sided, as otherwise a viewer may hide a face seen from behind.
    EXPECT_EQ(document["extensionsUsed"], json::array({"KHR_materials_unlit"}));
    json const& material = document["materials"][0];
    EXPECT_TRUE(material["extensions"].contains("KHR_materials_unlit"));
    EXPECT_EQ(material["doubleSided"], true);
    json const& texture =
        document["textures"]
                [material["pbrMetallicRoughness"]["baseColorTexture"]["index"].get<std::size_t>()];
    json const& sampler = document["samplers"][texture["sampler"].get<std::size_t>()];
    // 9728 is nearest filtering. Blending neighbouring texels would draw colours between the bands
    // that the legend does not have.
    EXPECT_EQ(sampler["magFilter"], 9728);
    EXPECT_EQ(sampler["minFilter"], 9728);
    // 33071 clamps to the edge. Thin values have a u below 0, and with repeating they would come
    // round to the colour of the thickest walls.
    EXPECT_EQ(sampler["wrapS"], 33071);
    EXPECT_EQ(sampler["wrapT"], 33071);
    for (json const& mesh : document["meshes"])
        EXPECT_EQ(mesh["primitives"][0]["material"], 0);
}

TEST_F(GlbFileTest, TheAssetsExtrasHoldTheLegendAndTheFaceTable) {
    json const& extras = glb_.document["asset"]["extras"];
    vorn_plot::Legend const& legend = model_->scene.legend;
    EXPECT_EQ(extras["units"], "mm");
    EXPECT_EQ(extras["legend"]["min"], legend.min);
    EXPECT_EQ(extras["legend"]["max"], legend.max);
    EXPECT_EQ(extras["legend"]["bands"], legend.bands);
    ASSERT_EQ(extras["legend"]["colours"].size(), 4u);
    // Band 0 is the thickest, so the list of colours runs from thick to thin, against the order of
    // the texels.
    Rgb const thickest = vorn_plot::BandColour(0, 4);
    EXPECT_EQ(extras["legend"]["colours"][0], json::array({thickest.r, thickest.g, thickest.b}));
    // The 0.0 and the NaN on face 11 do not count, or its minimum would not be 0.5. A face without
    // a mesh keeps its row, with null for both ends.
    json const expected_faces = json::parse(R"([
        {"tag": 11, "name": "base", "min": 0.5, "max": 3.7},
        {"tag": 12, "name": "wall, left", "min": 1.25, "max": 2.75},
        {"tag": 13, "name": "hidden", "min": null, "max": null}])");
    EXPECT_EQ(extras["faces"], expected_faces);
}

TEST(GlbFileEdgeTest, APartWithoutMeshesIsAnEmptySceneStillWhole) {
    vorn_plot::PlotScene scene;
    scene.faces = {{5, "lonely"}};
    scene.legend = vorn_plot::MakeLegend(1.0, 2.0);
    auto const model = vorn_plot::MakePlotModel(scene);
    Glb const glb = ParseGlb(Written("thickness.glb", *model));
    // glTF does not allow empty arrays here, so the keys have to be left out altogether. Only the
    // root node remains, and ParseGlb still checks the chunks and their sizes.
    EXPECT_FALSE(glb.document.contains("meshes"));
    EXPECT_FALSE(glb.document.contains("accessors"));
    EXPECT_EQ(glb.document["nodes"].size(), 1u);
    EXPECT_EQ(glb.document["asset"]["extras"]["faces"][0]["min"], nullptr);
}

TEST(GlbFileEdgeTest, ValuesFarBeyondTheLegendSampleItsEndBands) {
    vorn_plot::PlotScene scene;
    scene.faces = {{1, "far"}};
    // 1e300 is far beyond the largest float, about 3.4e38, and would be stored as infinity if it
    // were narrowed as it is. The 1.75 shows that an ordinary node of the same triangle keeps its
    // place.
    scene.face_meshes.push_back(MeshOf(MeshRole::Face, "face 1 far", 1,
                                       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                       {{{0, 1, 2}, {1e300, -1e300, 1.75}}}));
    scene.legend = vorn_plot::MakeLegend(1.0, 3.0, 4);
    auto const model = vorn_plot::MakePlotModel(scene);
    Glb const glb = ParseGlb(Written("thickness.glb", *model));
    Texture const texture = DecodePng(glb.View(glb.document["images"][0]["bufferView"]));
    if (texture.pixels.empty()) GTEST_SKIP() << "no zlib in this build to decode the texture";
    std::vector<float> const uv =
        glb.Floats(glb.document["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"]);
    ASSERT_EQ(uv.size(), 6u);
    // 1.75 mm is (1.75 - 1) / 0.5 = 1.5 texels along, so texel 1, which is band 4 - 1 - 1 = 2.
    std::array<int, 3> const bands = {0, 3, 2};  // the thickest, the thinnest, 1.5 to 2 mm
    for (int j = 0; j < 3; ++j) {
        // Checked before the lookup because a NaN passes both comparisons in TexelAt and would
        // reach the conversion to int.
        ASSERT_TRUE(std::isfinite(uv[2 * j])) << j;
        auto const [x, y] = TexelAt(texture, uv[2 * j], uv[2 * j + 1]);
        EXPECT_TRUE(texture.At(x, y) == vorn_plot::BandColour(bands[j], 4)) << j;
    }
}

// A PLY file's header lines and the bytes after it.
struct Ply {
    std::vector<std::string> header;
    std::string body;
};

// Splits the file after the end_header line, whose 11 characters include the line break. That line
// itself is not kept in `header`, and the body may hold any bytes.
Ply ParsePly(std::string const& file) {
    Ply ply;
    std::size_t const end = file.find("end_header\n");
    EXPECT_NE(end, std::string::npos);
    std::size_t at = 0;
    while (at < end) {
        std::size_t const line_end = file.find('\n', at);
        ply.header.push_back(file.substr(at, line_end - at));
        at = line_end + 1;
    }
    ply.body = file.substr(end + 11);
    return ply;
}

TEST(PlyFileTest, HoldsEveryElementNodeWithItsPositionThicknessAndBandColour) {
    auto const model = vorn_plot::MakePlotModel(ViewerScene());
    Ply const ply = ParsePly(Written("thickness.ply", *model));
    auto const meshes = ViewerMeshes(model->scene);
    std::size_t nodes = 0, elements = 0, face_bytes = 0;
    for (auto const* mesh : meshes) {
        for (auto const& e : mesh->elements) {
            nodes += static_cast<std::size_t>(e.node_count);
            // A face is stored as one byte for its number of nodes and 4 bytes an index, so 13
            // bytes for a triangle and 17 for a quadrilateral.
            face_bytes += 1 + 4 * static_cast<std::size_t>(e.node_count);
            ++elements;
        }
    }
    // The order of the properties fixes the layout of a vertex: four floats make 16 bytes and
    // three colour bytes bring it to 19. The offsets used below depend on it.
    std::vector<std::string> const expected = {
        "ply",
        "format binary_little_endian 1.0",
        "element vertex " + std::to_string(nodes),
        "property float x",
        "property float y",
        "property float z",
        "property float thickness",
        "property uchar red",
        "property uchar green",
        "property uchar blue",
        "element face " + std::to_string(elements),
        "property list uchar int vertex_indices",
    };
    std::vector<std::string> lines;
    std::string comments;
    for (std::string const& line : ply.header) {
        // Comments are set aside so that the other lines can be compared as an exact list,
        // wherever the comments stand.
        if (line.rfind("comment ", 0) == 0)
            comments += line + "\n";
        else
            lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
    EXPECT_NE(comments.find("legend 1 to 3 mm in 4 bands"), std::string::npos) << comments;
    // This scene has 16 vertices, four triangles and one quadrilateral: 16 * 19 + 4 * 13 + 17 =
    // 373 bytes. The size must be right before the loops below index into the body, hence an
    // ASSERT.
    ASSERT_EQ(ply.body.size(), nodes * 19 + face_bytes);

    vorn_plot::Legend const& legend = model->scene.legend;
    std::size_t vertex = 0;
    // The faces follow straight after the vertices. As their sizes differ, this offset is moved on
    // face by face and cannot be computed from a face's number.
    std::size_t face_at = nodes * 19;
    for (auto const* mesh : meshes) {
        for (auto const& e : mesh->elements) {
            ASSERT_EQ(static_cast<int>(ply.body[face_at]), e.node_count);
            for (int j = 0; j < e.node_count; ++j, ++vertex) {
                SCOPED_TRACE(mesh->name + ", element " + std::to_string(e.label) + ", node " +
                             std::to_string(j));
                char const* v = &ply.body[vertex * 19];
                float fields[4];
                std::memcpy(fields, v, sizeof fields);
                auto const& p = mesh->points[static_cast<std::size_t>(e.corners[j])];
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(fields[k], static_cast<float>(p[k]));
                // Thickness is stored node by node while the colour goes by the whole element. The
                // element with 1.2, 0.0 and 2.2 keeps 1.2 and 2.2, gets NaN in the middle, and is
                // grey at all three.
                if (vorn_plot::HasValue(e.values[j]))
                    EXPECT_EQ(fields[3], static_cast<float>(e.values[j]));
                else
                    EXPECT_TRUE(std::isnan(fields[3])) << fields[3];
                Rgb const colour{static_cast<unsigned char>(v[16]),
                                 static_cast<unsigned char>(v[17]),
                                 static_cast<unsigned char>(v[18])};
                EXPECT_TRUE(colour == ExpectedColour(e, j, legend));
                std::int32_t index = -1;
                std::memcpy(&index, &ply.body[face_at + 1 + 4 * j], 4);
                // Vertices are written element by element without sharing, so the indices simply
                // count up through the whole file and across meshes.
                EXPECT_EQ(index, static_cast<std::int32_t>(vertex));
            }
            face_at += 1 + 4 * static_cast<std::size_t>(e.node_count);
        }
    }
}

TEST(PlyFileTest, UnitsWithALineBreakCannotBreakTheHeader) {
    auto const model = vorn_plot::MakePlotModel(ViewerScene());
    std::string const folder = vorn_plot_test::FreshFolder("viewer-files");
    vorn_plot::PlotText text;
    // If the break were copied into the header's comment as it is, the rest would become a header
    // line of its own and declare a second, empty list of vertices.
    text.units = "mm\nelement vertex 0";
    std::string error;
    ASSERT_TRUE(vorn_plot::WritePlotFile(*vorn_plot::FindPlotWriter("thickness.ply"), *model, text,
                                         folder, error))
        << error;
    Ply const ply = ParsePly(vorn_plot_test::Read(folder + "/thickness.ply"));
    for (std::string const& line : ply.header)
        EXPECT_NE(line, "element vertex 0");
}

}  // namespace

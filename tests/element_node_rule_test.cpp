// Tests of the element-node thickness rule: the values with their sign rule in both variants, as
// plain functions and through the colour data slot of one element, and the fill of one face's
// colour data into `plot_result`.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "krv_system.h"
#include "no/ind/color_data.h"
#include "no/ind/element_node_rule.h"
#include "no/ind/face_meshes.h"
#include "test_support.h"

namespace {

using vorn_cae::SignOptions;
using vorn_sandbox::ElementDesc;
using vorn_sandbox::EntryDesc;
using vorn_sandbox::RecordDesc;
using vorn_sandbox::ResultDesc;
using vorn_test::SameBits;

// Negating it changes only the sign bit, which the table uses: `kNan` and `-kNan` are different
// expectations under `SameBits`.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

SignOptions const kRuleOff{};
// In order: `sign_enabled`, `sign_mode` and `calc_mode`. Both switches have to be exactly 1 and
// the mode 0 or 1 for the flip to happen.
SignOptions const kRuleOn{1, 1, 0u};

// What a slot holds before the rule runs, so that untouched slots can be told from written ones.
constexpr unsigned int kStaleElemTag = 0xDEADu;
// Negative, like the other stale labels and counts, while the labels the tests expect are
// positive, so a written field cannot pass for a stale one.
constexpr int kStaleElemLabel = -7;
constexpr int kStaleNodeCount = -1;
constexpr unsigned int kStaleNodeTag = 0xBEEFu;
constexpr int kStaleNodeLabel = -9;
// Exactly representable in binary, so it can be compared by bits, and not a result of any row in
// the table.
constexpr double kStaleValue = 77.25;

/// The value with its sign bit spelled out, since -0.0 and +0.0 print alike.
std::string Show(double value) {
    std::ostringstream out;
    // 17 significant digits tell any two different doubles apart, so values next to the 1e-10
    // threshold do not print alike.
    out << std::setprecision(17) << value;
    if (std::signbit(value)) out << " (sign bit set)";
    return out.str();
}

/// Allocates `plot_result` for `slots` slots of 3 nodes, in the layout the thickness-analysis
/// library releases, and marks every slot stale. The record's release frees it with
/// `plot_capacity`.
void AllocateStalePlotResult(QX_THICKNESS_data_s* record, int slots) {
    // The layout is a set of parallel arrays indexed by slot. Three of them hold plain items;
    // `node_tags`, `node_labels` and `values` hold pointers to rows of 3 that are allocated one by
    // one.
    ZD_SF_mesh_elem_node_result_s& result = record->plot_result;
    auto const n = static_cast<unsigned long long>(slots);
    result.elem_tags = static_cast<unsigned int*>(SM_calloc(n, sizeof(unsigned int)));
    result.elem_labels = static_cast<int*>(SM_calloc(n, sizeof(int)));
    result.node_counts = static_cast<int*>(SM_calloc(n, sizeof(int)));
    result.node_tags = static_cast<unsigned int**>(SM_calloc(n, sizeof(unsigned int*)));
    result.node_labels = static_cast<int**>(SM_calloc(n, sizeof(int*)));
    result.values = static_cast<double**>(SM_calloc(n, sizeof(double*)));
    for (int i = 0; i < slots; ++i) {
        result.node_tags[i] = static_cast<unsigned int*>(SM_calloc(3, sizeof(unsigned int)));
        result.node_labels[i] = static_cast<int*>(SM_calloc(3, sizeof(int)));
        result.values[i] = static_cast<double*>(SM_calloc(3, sizeof(double)));
        result.elem_tags[i] = kStaleElemTag;
        result.elem_labels[i] = kStaleElemLabel;
        result.node_counts[i] = kStaleNodeCount;
        for (int j = 0; j < 3; ++j) {
            result.node_tags[i][j] = kStaleNodeTag;
            result.node_labels[i][j] = kStaleNodeLabel;
            result.values[i][j] = kStaleValue;
        }
    }
    // The two fields outside the slots get marks too, so that a refused fill can be told from one
    // that wrote only the header.
    result.mesh_tag = 0x99u;
    result.elem_count = 55;
    // Has to match the number of rows allocated above, since the fill compares a face's element
    // count with it and the release relies on it. `ExpectUntouched` also takes its loop bound from
    // here.
    record->plot_capacity = slots;
}

/// Expects slot `i` to hold only what `AllocateStalePlotResult` put there.
void ExpectStaleSlot(ZD_SF_mesh_elem_node_result_s const& result, int i) {
    SCOPED_TRACE("slot " + std::to_string(i));
    EXPECT_EQ(result.elem_tags[i], kStaleElemTag);
    EXPECT_EQ(result.elem_labels[i], kStaleElemLabel);
    EXPECT_EQ(result.node_counts[i], kStaleNodeCount);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(result.node_tags[i][j], kStaleNodeTag) << "node " << j;
        EXPECT_EQ(result.node_labels[i][j], kStaleNodeLabel) << "node " << j;
        // Compared by bits, so that even a change of sign or a NaN in the slot is noticed.
        EXPECT_TRUE(SameBits(result.values[i][j], kStaleValue)) << "node " << j;
    }
}

/// Expects the whole of `plot_result` as `AllocateStalePlotResult` left it.
void ExpectUntouched(QX_THICKNESS_data_s const* record) {
    EXPECT_EQ(record->plot_result.mesh_tag, 0x99u);
    EXPECT_EQ(record->plot_result.elem_count, 55);
    for (int i = 0; i < record->plot_capacity; ++i)
        ExpectStaleSlot(record->plot_result, i);
}

// ---------------------------------------------------------------------------------------------
// The rule as a table

/// One node of the element under test: whether it has a node face entry on the face, and that
/// entry's flags and result.
struct NodeCase {
    bool has_entry = true;
    unsigned int flags = 0;
    // An id of -1 marks a result as invalid. Other ids count as valid, negative ones included, as
    // the row with -2, 0 and 7 shows.
    int result_id = 3;
    double thickness = 0.0;
};

NodeCase Valid(double thickness, unsigned int flags = 0) {
    return {true, flags, 3, thickness};
}
// The thickness still matters in an invalid result. The face variant uses it if it is above -1, so
// 0.7 is shown as it is, while -1.0 or NaN sends the rule on to the element's result.
NodeCase Invalid(double thickness, unsigned int flags = 0) {
    return {true, flags, -1, thickness};
}
NodeCase WithId(int id, double thickness) {
    return {true, 0, id, thickness};
}
// The remaining fields are placeholders, since the tests look at `has_entry` first and then leave
// the node out.
NodeCase NoEntry() {
    return {false, 0, 0, 0.0};
}

// Most rows hold for both variants. They part on an invalid entry result: the face variant may
// still use its thickness, while the range variant goes straight to the element's result.
enum class Variants { Face, Range, Both };

// Stands for "no value expected". The plain test skips such a node, and the slot test demands that
// its tag, label and value are still the stale ones.
std::optional<double> const kKept = std::nullopt;

struct RuleCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    char const* name;
    Variants variants;
    SignOptions options;
    std::array<NodeCase, 3> nodes;
    // Bit 0x200000 exempts the element from the flip, whatever its entries say. The marking bits
    // 0x200 and 0x400 have no effect here; they count only in an entry's flags.
    unsigned int element_flags;
    // The fallback for nodes whose entry gives no usable thickness. It is used only if its id is
    // not -1, but its thickness is not tested: -4.0 is taken and then shown as 4.0.
    std::optional<ResultDesc> element_result;
    /// Per node the value shown; none where the node's slots keep what they held.
    std::array<std::optional<double>, 3> expected;
};

// clang-format off
RuleCase const kRuleCases[] = {
    {"ValidEntryResultRuleOff", Variants::Both, kRuleOff,
     {{Valid(1.8), Valid(2.2), Valid(0.4)}}, 0, ResultDesc{3, 9.0}, {{1.8, 2.2, 0.4}}},
    {"IdOtherThanMinusOneIsValid", Variants::Both, kRuleOff,
     {{WithId(-2, 1.5), WithId(0, 2.5), WithId(7, 3.5)}}, 0, ResultDesc{3, 9.0}, {{1.5, 2.5, 3.5}}},
    {"InvalidEntryAboveMinusOneFaceUsesIt", Variants::Face, kRuleOff,
     {{Invalid(0.7), Invalid(0.7), Invalid(0.7)}}, 0, std::nullopt, {{0.7, 0.7, 0.7}}},
    {"InvalidEntryAboveMinusOneFaceBeatsElement", Variants::Face, kRuleOff,
     {{Invalid(0.7), Invalid(0.7), Invalid(0.7)}}, 0, ResultDesc{3, 2.5}, {{0.7, 0.7, 0.7}}},
    {"InvalidEntryRangeTakesElement", Variants::Range, kRuleOff,
     {{Invalid(0.7), Invalid(5.0), Invalid(-0.2)}}, 0, ResultDesc{3, 2.5}, {{2.5, 2.5, 2.5}}},
    {"InvalidEntryRangeWithoutElementZero", Variants::Range, kRuleOff,
     {{Invalid(0.7), Invalid(0.7), Invalid(0.7)}}, 0, std::nullopt, {{-0.0, -0.0, -0.0}}},
    {"InvalidEntryMinusOneTakesElement", Variants::Both, kRuleOff,
     {{Invalid(-1.0), Invalid(-1.0), Invalid(-1.0)}}, 0, ResultDesc{3, 2.0}, {{2.0, 2.0, 2.0}}},
    {"InvalidEntryNanTakesElement", Variants::Face, kRuleOff,
     {{Invalid(kNan), Invalid(kNan), Invalid(kNan)}}, 0, ResultDesc{3, 2.0}, {{2.0, 2.0, 2.0}}},
    {"InvalidEntryMinusHalfInverted", Variants::Face, kRuleOff,
     {{Invalid(-0.5), Invalid(-0.5), Invalid(-0.5)}}, 0, std::nullopt, {{0.5, 0.5, 0.5}}},
    {"ElementThicknessNotTested", Variants::Range, kRuleOff,
     {{Invalid(0.7), Invalid(0.7), Invalid(0.7)}}, 0, ResultDesc{0, -4.0}, {{4.0, 4.0, 4.0}}},
    {"NegativeValidRuleOffInverted", Variants::Both, kRuleOff,
     {{Valid(-0.3), Valid(-0.3), Valid(-0.3)}}, 0, std::nullopt, {{0.3, 0.3, 0.3}}},
    {"NegativeValidMarkedKeepsSign", Variants::Both, kRuleOn,
     {{Valid(-0.3, 0x400), Valid(-0.3), Valid(-0.3)}}, 0, std::nullopt, {{-0.3, -0.3, -0.3}}},
    {"NothingValidNegativeZero", Variants::Both, kRuleOff,
     {{Invalid(-2.0), Invalid(-1.0), Invalid(-3.0)}}, 0, std::nullopt, {{-0.0, -0.0, -0.0}}},
    {"InvalidElementResultNotUsed", Variants::Both, kRuleOff,
     {{Invalid(-2.0), Invalid(-2.0), Invalid(-2.0)}}, 0, ResultDesc{-1, 5.0}, {{-0.0, -0.0, -0.0}}},
    {"NothingValidMarkedPositiveZero", Variants::Both, kRuleOn,
     {{Invalid(-2.0, 0x200), Invalid(-2.0), Invalid(-2.0)}}, 0, std::nullopt, {{0.0, 0.0, 0.0}}},
    {"InversionBelowThresholdOnly", Variants::Both, kRuleOff,
     {{Valid(1e-10), Valid(9.9e-11), Valid(-2.5)}}, 0, std::nullopt, {{1e-10, -9.9e-11, 2.5}}},
    {"ZeroAndTinyInverted", Variants::Both, kRuleOff,
     {{Valid(0.0), Valid(5e-11), Valid(-5e-11)}}, 0, std::nullopt, {{-0.0, -5e-11, 5e-11}}},
    {"NanStays", Variants::Both, kRuleOff,
     {{Valid(kNan), Valid(1.0), Valid(kNan)}}, 0, std::nullopt, {{kNan, 1.0, kNan}}},
    {"NanMarkedSignBitFlipped", Variants::Both, kRuleOn,
     {{Valid(kNan, 0x400), Valid(1.0), Valid(2.0)}}, 0, std::nullopt, {{-kNan, -1.0, -2.0}}},
    {"OneNodeFlaggedFlipsAll", Variants::Both, kRuleOn,
     {{Valid(1.5), Valid(2.0, 0x400), Valid(3.0)}}, 0, std::nullopt, {{-1.5, -2.0, -3.0}}},
    {"Flag200FlipsAll", Variants::Both, kRuleOn,
     {{Valid(1.5), Valid(2.0), Valid(-3.0, 0x200)}}, 0, std::nullopt, {{-1.5, -2.0, -3.0}}},
    {"ExemptElementNotFlipped", Variants::Both, kRuleOn,
     {{Valid(1.5, 0x400), Valid(2.0, 0x200), Valid(-3.0)}}, 0x200000, std::nullopt,
     {{1.5, 2.0, 3.0}}},
    {"OtherElementBitsDoNotExempt", Variants::Both, kRuleOn,
     {{Valid(1.5, 0x400), Valid(2.0), Valid(3.0)}}, 0x5FFFFFu, std::nullopt, {{-1.5, -2.0, -3.0}}},
    {"ElementFlagsDoNotMark", Variants::Both, kRuleOn,
     {{Valid(1.5), Valid(2.0), Valid(3.0)}}, 0x600, std::nullopt, {{1.5, 2.0, 3.0}}},
    {"OtherEntryBitsDoNotMark", Variants::Both, kRuleOn,
     {{Valid(1.5, 0x100), Valid(2.0, 0x800), Valid(3.0, 0x200000)}}, 0, std::nullopt,
     {{1.5, 2.0, 3.0}}},
    {"CalcModeOneFlips", Variants::Both, SignOptions{1, 1, 1u},
     {{Valid(1.5, 0x400), Valid(2.0), Valid(3.0)}}, 0, std::nullopt, {{-1.5, -2.0, -3.0}}},
    {"CalcModeTwoNoFlip", Variants::Both, SignOptions{1, 1, 2u},
     {{Valid(1.5, 0x400), Valid(2.0), Valid(3.0)}}, 0, std::nullopt, {{1.5, 2.0, 3.0}}},
    {"CalcModeMinusOneNoFlip", Variants::Both, SignOptions{1, 1, 0xFFFFFFFFu},
     {{Valid(1.5, 0x400), Valid(2.0), Valid(3.0)}}, 0, std::nullopt, {{1.5, 2.0, 3.0}}},
    {"SignModeZeroNeverFlips", Variants::Both, SignOptions{1, 0, 0u},
     {{Valid(1.5, 0x600), Valid(2.0, 0x400), Valid(-3.0, 0x200)}}, 0, std::nullopt,
     {{1.5, 2.0, 3.0}}},
    {"SignModeTwoNeverFlips", Variants::Both, SignOptions{1, 2, 0u},
     {{Valid(1.5, 0x400), Valid(2.0), Valid(3.0)}}, 0, std::nullopt, {{1.5, 2.0, 3.0}}},
    {"SignDisabledNeverFlips", Variants::Both, SignOptions{0, 1, 0u},
     {{Valid(1.5, 0x400), Valid(2.0), Valid(3.0)}}, 0, std::nullopt, {{1.5, 2.0, 3.0}}},
    {"SignEnabledTwoNeverFlips", Variants::Both, SignOptions{2, 1, 0u},
     {{Valid(1.5, 0x400), Valid(2.0), Valid(3.0)}}, 0, std::nullopt, {{1.5, 2.0, 3.0}}},
    {"NodeWithoutEntryKeepsSlots", Variants::Face, kRuleOff,
     {{Valid(1.5), NoEntry(), Valid(2.5)}}, 0, ResultDesc{3, 9.0}, {{1.5, kKept, 2.5}}},
    {"NodeWithoutEntryDoesNotMark", Variants::Face, kRuleOn,
     {{Valid(1.5), NoEntry(), Valid(2.5)}}, 0, std::nullopt, {{1.5, kKept, 2.5}}},
    {"NodeWithoutEntryOthersMarked", Variants::Face, kRuleOn,
     {{NoEntry(), Valid(1.5), Valid(2.5, 0x400)}}, 0, std::nullopt, {{kKept, -1.5, -2.5}}},
};
// clang-format on

enum class RuleVariant { Face, Range };

// Points into `kRuleCases`, which lives as long as the program, so the parameters stay valid after
// `RuleParams` has returned.
struct RuleParam {
    RuleCase const* row;
    RuleVariant variant;
};

// By name: printed as bytes, the parameter would show its padding.
void PrintTo(RuleParam const& param, std::ostream* out) {
    *out << param.row->name << (param.variant == RuleVariant::Face ? " (face)" : " (range)");
}

std::vector<RuleParam> RuleParams() {
    std::vector<RuleParam> params;
    for (RuleCase const& row : kRuleCases) {
        // Two separate tests, not an either-or: a row marked `Both` passes each of them and yields
        // two parameters, while the others yield one.
        if (row.variants != Variants::Range) params.push_back({&row, RuleVariant::Face});
        if (row.variants != Variants::Face) params.push_back({&row, RuleVariant::Range});
    }
    return params;
}

// The suffix keeps the names unique, since a row marked `Both` would otherwise register the same
// name twice.
std::string RuleParamName(::testing::TestParamInfo<RuleParam> const& info) {
    return std::string(info.param.row->name) +
           (info.param.variant == RuleVariant::Face ? "_Face" : "_Range");
}

// Where the element under test sits: its position differs from its id and its slot from both, so
// labels and slots show which of them was used.
constexpr int kPosition = 5;
// If labels were made from the id, the face label would be 41. Made from the position, as
// expected, it is 6.
constexpr int kId = 40;
constexpr int kSlot = 2;
// One more than needed to reach `kSlot`, so slot 3 shows whether anything is written past the
// target.
constexpr int kSlots = 4;
constexpr unsigned int kFaceElemTag = 0x4141u;
// Differs from the face's display element, so the tag found in the slot tells which source the
// fill has read.
constexpr unsigned int kRangeElemTag = 0x5151u;
constexpr int kNodeLabelBase = 300;
// The range fill adds its bases to the labels. The element at position 5 gets 500 + 1 + 5 = 506,
// and a node whose entry has label 12 gets 300 + 12 = 312.
constexpr int kElemLabelBase = 500;

int EntryLabel(int node) {
    return 12 + node;
}
unsigned int FaceNodeTag(int node) {
    return 0x100u + static_cast<unsigned int>(node);
}
unsigned int RangeNodeTag(int node) {
    return 0x200u + static_cast<unsigned int>(node);
}

/// Writes the slot of `elements[k]` in the variant's way, through the fills of the face and range
/// colours: the list holds indices outside `elements` before `slot`, which leave their slots as
/// they were.
void WriteSlot(QX_THICKNESS_data_s* record, RuleVariant variant, int k, int slot,
               unsigned int face_tag, unsigned int range_elem_tag) {
    // For slot 2 and element 5 the list is -1, -1, 5. An index outside the table still uses up its
    // slot, so the element lands at its own place in the list and not in the first free slot.
    std::vector<int> elems(static_cast<std::size_t>(slot) + 1, -1);
    elems.back() = k;
    std::vector<unsigned int> elem_tags(elems.size(), 0u);
    elem_tags.back() = range_elem_tag;
    // The sign switches are read from the record and not passed in, so the caller has to set them
    // before it gets here.
    vorn_cae::ColorFill const fill = vorn_cae::StartColorFill(record);
    int const count = static_cast<int>(elems.size());
    if (variant == RuleVariant::Face) {
        // The face fill finds the display element in the record itself, so `range_elem_tag` plays
        // no part in this branch.
        vorn_cae::FillFaceSlots(fill, elems.data(), count, face_tag);
        return;
    }
    vorn_cae::FillRangeSlots(fill, elems.data(), elem_tags.data(), count, kNodeLabelBase,
                             kElemLabelBase);
}

// The rule alone: plain records in memory, no host and no thickness-analysis library.
class ElementNodeRuleTest : public ::testing::TestWithParam<RuleParam> {};

// The same rows through the record's colour data.
class ElementNodeSlotTest : public vorn_test::SandboxTest,
                            public ::testing::WithParamInterface<RuleParam> {
protected:
    /// A record whose element at `kPosition` is the row's element, on one face, with the row's
    /// node face entries; the entries' display-node tags and the element's display element are
    /// set, and `plot_result` holds stale slots.
    QX_THICKNESS_data_s* BuildRowRecord(RuleCase const& row) {
        face_ = vorn_sandbox::AddObject(vorn_sandbox::Kind::Face);
        RecordDesc desc;
        desc.nodes = {{{0.0, 0.0, 0.0}}, {{1.0, 0.0, 0.0}}, {{0.0, 1.0, 0.0}}};
        // Elements 0 to 4 only push the tested one to position 5. They share its three nodes and
        // have ids equal to their positions.
        for (int p = 0; p <= kPosition; ++p) {
            ElementDesc element;
            element.id = p == kPosition ? kId : p;
            element.face = face_;
            for (int j = 0; j < 3; ++j)
                element.nodes[j] = j;
            if (p == kPosition) {
                element.flags = row.element_flags;
                element.result = row.element_result;
            }
            desc.elements.push_back(element);
        }
        // Maps a node to the index of its entry, which differ as soon as a node is left out. With
        // no entry for node 0 the map is -1, 0, 1.
        std::vector<int> entry_of_node(3, -1);
        for (int j = 0; j < 3; ++j) {
            NodeCase const& node = row.nodes[j];
            if (!node.has_entry) continue;
            EntryDesc entry;
            entry.node = j;
            entry.face = face_;
            entry.label = EntryLabel(j);
            entry.flags = node.flags;
            entry.result = ResultDesc{node.result_id, node.thickness};
            entry_of_node[j] = static_cast<int>(desc.entries.size());
            desc.entries.push_back(entry);
        }
        // The display tags can be set only now, because they are written to the built record and
        // not to its description.
        QX_THICKNESS_data_s* record = Build(desc);
        record->elements[kPosition].face_elem_tag = kFaceElemTag;
        for (int j = 0; j < 3; ++j) {
            if (entry_of_node[j] < 0) continue;
            QX_NODE_FACE_ENTRY_s* entry = vorn_sandbox::EntryAt(record, entry_of_node[j]);
            // The two tags of an entry differ, so the slot shows whether the face or the range tag
            // was taken.
            entry->face_node_tag = FaceNodeTag(j);
            entry->range_node_tag = RangeNodeTag(j);
        }
        AllocateStalePlotResult(record, kSlots);
        return record;
    }

    unsigned int face_ = 0;
};

// The three entries in, the three values out, the marking included.
TEST_P(ElementNodeRuleTest, Values) {
    // Calls the value functions directly on zeroed structs, so a failure here points to the rule
    // itself, while a failure only in `SlotWrites` points to the reading of the record or the
    // writing of the slot.
    RuleCase const& row = *GetParam().row;
    QX_THICKNESS_RESULT_s results[3] = {};
    QX_NODE_FACE_ENTRY_s entries[3] = {};
    QX_THICKNESS_RESULT_s element_result = {};
    QX_ELEMENT_s element = {};
    element.id = kId;
    element.flags = row.element_flags;
    // Without an element result the pointer stays null, and the rule then has to fall back to 0.
    if (row.element_result) {
        element_result.id = row.element_result->id;
        element_result.thickness = row.element_result->thickness;
        element.result = &element_result;
    }
    // Position j belongs to node j of the element. A null pointer means that the node has no entry
    // on the face, and the rule must accept it.
    vorn_cae::NodeEntries listed = {nullptr, nullptr, nullptr};
    for (int j = 0; j < 3; ++j) {
        NodeCase const& node = row.nodes[j];
        if (!node.has_entry) continue;
        results[j].id = node.result_id;
        results[j].thickness = node.thickness;
        entries[j].flags = node.flags;
        entries[j].label = EntryLabel(j);
        entries[j].result = &results[j];
        listed[j] = &entries[j];
    }
    vorn_cae::NodeValues const values =
        GetParam().variant == RuleVariant::Face
            ? vorn_cae::FaceNodeValues(element, listed, row.options)
            : vorn_cae::RangeNodeValues(element, listed, row.options);
    for (int j = 0; j < 3; ++j) {
        // Without an entry there is no value to compare; what the function returns for such a node
        // is left open.
        if (!row.expected[j]) continue;
        EXPECT_TRUE(SameBits(values[j], *row.expected[j]))
            << "node " << j << ": " << Show(values[j]) << ", expected " << Show(*row.expected[j]);
    }
}

INSTANTIATE_TEST_SUITE_P(Rule, ElementNodeRuleTest, ::testing::ValuesIn(RuleParams()),
                         RuleParamName);

// The same rows through the record: the slot's identities and values, and nothing outside it.
TEST_P(ElementNodeSlotTest, SlotWrites) {
    // Repeats the row through the record: the rule now has to find the element, its entries and
    // the switches itself, and to put the outcome into the right slot.
    RuleCase const& row = *GetParam().row;
    RuleVariant const variant = GetParam().variant;
    QX_THICKNESS_data_s* record = BuildRowRecord(row);
    // Has to come before `WriteSlot`, which starts the fill from what the record holds.
    record->sign_enabled = row.options.sign_enabled;
    record->sign_mode = row.options.sign_mode;
    record->calc_mode = row.options.calc_mode;

    WriteSlot(record, variant, kPosition, kSlot, face_, kRangeElemTag);

    ZD_SF_mesh_elem_node_result_s const& result = record->plot_result;
    bool const face = variant == RuleVariant::Face;
    EXPECT_EQ(result.elem_tags[kSlot], face ? kFaceElemTag : kRangeElemTag);
    // Both labels count from 1 and come from the position: 6 for the face and 506 for the range.
    EXPECT_EQ(result.elem_labels[kSlot], face ? kPosition + 1 : kElemLabelBase + 1 + kPosition);
    // Stays 3 even if a node has no entry. Such a node keeps its place in the row, and the others
    // are not moved up.
    EXPECT_EQ(result.node_counts[kSlot], 3);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE("node " + std::to_string(j));
        if (!row.expected[j]) {
            EXPECT_EQ(result.node_tags[kSlot][j], kStaleNodeTag);
            EXPECT_EQ(result.node_labels[kSlot][j], kStaleNodeLabel);
            EXPECT_TRUE(SameBits(result.values[kSlot][j], kStaleValue))
                << Show(result.values[kSlot][j]);
            continue;
        }
        EXPECT_EQ(result.node_tags[kSlot][j], face ? FaceNodeTag(j) : RangeNodeTag(j));
        EXPECT_EQ(result.node_labels[kSlot][j],
                  face ? EntryLabel(j) : kNodeLabelBase + EntryLabel(j));
        EXPECT_TRUE(SameBits(result.values[kSlot][j], *row.expected[j]))
            << Show(result.values[kSlot][j]) << ", expected " << Show(*row.expected[j]);
    }
    // Covers slots 0 and 1, which belong to the -1 indices in the list, as well as slot 3 behind
    // its end.
    for (int i = 0; i < kSlots; ++i) {
        if (i != kSlot) ExpectStaleSlot(result, i);
    }
}

INSTANTIATE_TEST_SUITE_P(Rule, ElementNodeSlotTest, ::testing::ValuesIn(RuleParams()),
                         RuleParamName);

// ---------------------------------------------------------------------------------------------
// The switches of the rule

TEST(SignRuleTest, OnOnlyWithBothSwitchesAndALowCalcMode) {
    // The switches are tested for being exactly 1, so 2 and -1 leave the rule off just like 0.
    // `calc_mode` is unsigned: 0 and 1 are accepted, and 0xFFFFFFFF is a large number, not
    // something below 2.
    struct Case {
        SignOptions options;
        bool on;
    };
    Case const cases[] = {
        {{1, 1, 0u}, true},           {{1, 1, 1u}, true},  {{1, 1, 2u}, false},
        {{1, 1, 0xFFFFFFFFu}, false}, {{0, 1, 0u}, false}, {{2, 1, 0u}, false},
        {{-1, 1, 0u}, false},         {{1, 0, 0u}, false}, {{1, 2, 0u}, false},
        {{1, -1, 1u}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "sign_enabled " << c.options.sign_enabled << ", sign_mode "
                     << c.options.sign_mode << ", calc_mode " << c.options.calc_mode);
        EXPECT_EQ(vorn_cae::SignRuleOn(c.options), c.on);
    }
}

// Marking is looser than flipping: under `sign_mode` 0 a flagged entry marks its element although
// no sign is changed afterwards. One of the two bits is enough, and neighbouring bits such as
// 0x100 and 0x800 do not count.
TEST(SignRuleTest, EntryMarksWithEitherFlagUnderEitherSignMode) {
    struct Case {
        unsigned int flags;
        SignOptions options;
        bool marks;
    };
    // The marking pass accepts sign_mode 0 as well as 1; only the flip itself needs 1.
    Case const cases[] = {
        {0x400u, {1, 1, 0u}, true},  {0x200u, {1, 1, 1u}, true},
        {0x600u, {1, 1, 0u}, true},  {0x400u, {1, 0, 0u}, true},
        {0x0u, {1, 1, 0u}, false},   {0x100u | 0x800u | 0x200000u, {1, 1, 0u}, false},
        {0x400u, {1, 2, 0u}, false}, {0x400u, {0, 1, 0u}, false},
        {0x400u, {1, 1, 2u}, false}, {0x200u, {1, 1, 0xFFFFFFFFu}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "flags 0x" << std::hex << c.flags << std::dec << ", sign_enabled "
                     << c.options.sign_enabled << ", sign_mode " << c.options.sign_mode
                     << ", calc_mode " << c.options.calc_mode);
        QX_THICKNESS_RESULT_s result = {3, 1, 1.0};
        QX_NODE_FACE_ENTRY_s entry = {};
        entry.flags = c.flags;
        entry.result = &result;
        EXPECT_EQ(vorn_cae::EntryMarksElement(&entry, c.options), c.marks);
    }
    // The nodes of an element are passed on without a check for a missing entry, so null has to be
    // answered with false here.
    EXPECT_FALSE(vorn_cae::EntryMarksElement(nullptr, kRuleOn)) << "a missing entry marks nothing";
}

// ---------------------------------------------------------------------------------------------
// Which face's entries the variants read

class RuleFaceTest : public vorn_test::SandboxTest {};

// Both variants fill the same element, whose nodes have entries on two faces. The face fill is
// told to use the other face and must show 2.0, 2.1, 2.2; the range fill gets no face and must use
// the element's own, with 1.0, 1.1, 1.2.
TEST_F(RuleFaceTest, FaceVariantReadsTheFilledFaceRangeVariantTheElementsOwn) {
    unsigned int const own_face = vorn_sandbox::AddObject(vorn_sandbox::Kind::Face);
    unsigned int const other_face = vorn_sandbox::AddObject(vorn_sandbox::Kind::Face);
    RecordDesc desc;
    desc.nodes = {{{0.0, 0.0, 0.0}}, {{1.0, 0.0, 0.0}}, {{0.0, 1.0, 0.0}}};
    ElementDesc element;
    element.face = own_face;
    element.nodes[0] = 0;
    element.nodes[1] = 1;
    element.nodes[2] = 2;
    desc.elements.push_back(element);
    // The nodes lie on the edge between the two faces: one entry per face, each with its own
    // value, label and display nodes.
    for (int j = 0; j < 3; ++j) {
        // The entries alternate, so node j has its own-face entry at index 2j and its other-face
        // entry at 2j + 1. The loop that sets the display tags depends on this order.
        desc.entries.push_back({j, own_face, 1 + j, 0u, ResultDesc{3, 1.0 + 0.1 * j}});
        desc.entries.push_back({j, other_face, 21 + j, 0u, ResultDesc{3, 2.0 + 0.1 * j}});
    }
    QX_THICKNESS_data_s* record = Build(desc);
    for (int j = 0; j < 3; ++j) {
        // Four groups of tags, one per face and variant, so a wrong tag in a slot names both the
        // face and the field it came from.
        vorn_sandbox::EntryAt(record, 2 * j)->face_node_tag = 0x110u + j;
        vorn_sandbox::EntryAt(record, 2 * j)->range_node_tag = 0x120u + j;
        vorn_sandbox::EntryAt(record, 2 * j + 1)->face_node_tag = 0x210u + j;
        vorn_sandbox::EntryAt(record, 2 * j + 1)->range_node_tag = 0x220u + j;
    }
    AllocateStalePlotResult(record, 2);

    vorn_cae::ColorFill const fill = vorn_cae::StartColorFill(record);
    int const face_list[] = {0};
    // The -1 makes the range fill skip slot 0, which keeps what the face fill wrote there. The two
    // results then stand side by side in slots 0 and 1.
    int const range_list[] = {-1, 0};
    unsigned int const range_elem_tags[] = {0u, 0x77u};
    vorn_cae::FillFaceSlots(fill, face_list, 1, other_face);
    // With both label bases 0, the node labels in the slot are the entries' own.
    vorn_cae::FillRangeSlots(fill, range_list, range_elem_tags, 2, 0, 0);

    ZD_SF_mesh_elem_node_result_s const& result = record->plot_result;
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE("node " + std::to_string(j));
        // Equality is exact on purpose: the rule passes an unmarked value above its threshold
        // through without arithmetic, and both sides are computed by the same expression.
        EXPECT_EQ(result.values[0][j], 2.0 + 0.1 * j) << "face variant: the face being filled";
        EXPECT_EQ(result.node_labels[0][j], 21 + j);
        EXPECT_EQ(result.node_tags[0][j], 0x210u + j);
        EXPECT_EQ(result.values[1][j], 1.0 + 0.1 * j) << "range variant: the element's own face";
        EXPECT_EQ(result.node_labels[1][j], 1 + j);
        EXPECT_EQ(result.node_tags[1][j], 0x120u + j);
    }
}

// ---------------------------------------------------------------------------------------------
// The face fill

class FaceFillTest : public vorn_test::SandboxTest {
protected:
    // Set by hand on the face's record, as the fill only copies the tag and compares it with 0.
    static constexpr unsigned int kMeshTag = 0x3131u;

    /// Four elements on one face, each with three nodes of its own; element e has id 20 + e,
    /// display element 500 + e, and node j of it the value 10 e + j + 0.5, label 100 + 3e + j and
    /// display node 1000 + 3e + j. The face lists its elements as `face_elems` and has a mesh tag.
    QX_THICKNESS_data_s* BuildFaceRecord(std::vector<int> const& face_elems, int slots) {
        face_ = vorn_sandbox::AddObject(vorn_sandbox::Kind::Face);
        unmapped_face_ = vorn_sandbox::AddObject(vorn_sandbox::Kind::Face);
        RecordDesc desc;
        for (int e = 0; e < 4; ++e) {
            ElementDesc element;
            element.id = 20 + e;
            element.face = face_;
            for (int j = 0; j < 3; ++j) {
                int const node = 3 * e + j;
                desc.nodes.push_back({{1.0 * node, 0.0, 0.0}});
                element.nodes[j] = node;
                // Element 2 has 20.5, 21.5 and 22.5, so a value alone tells which element and
                // which node it belongs to.
                desc.entries.push_back(
                    {node, face_, 100 + node, 0u, ResultDesc{3, 10.0 * e + j + 0.5}});
            }
            desc.elements.push_back(element);
        }
        desc.faces = std::vector<unsigned int>{face_, unmapped_face_};
        // The order given here is the order of the slots, which need not be that of the element
        // table.
        desc.face_elements[face_] = face_elems;
        // This face is in the face list but has no face information, unlike `face_`, which is
        // mapped.
        desc.unmapped_faces = {unmapped_face_};
        QX_THICKNESS_data_s* record = Build(desc);
        for (int e = 0; e < 4; ++e) {
            record->elements[e].face_elem_tag = 500u + e;
            for (int j = 0; j < 3; ++j)
                vorn_sandbox::EntryAt(record, 3 * e + j)->face_node_tag = 1000u + 3 * e + j;
        }
        // Without a mesh tag the fill refuses the face, so it is set after `Build` for the tests
        // that expect success.
        vorn_sandbox::FaceInfo(record, face_)->mesh_tag = kMeshTag;
        AllocateStalePlotResult(record, slots);
        return record;
    }

    unsigned int face_ = 0;
    unsigned int unmapped_face_ = 0;
};

// With the list 3, 1 the first slot gets element 3: display element 503, label 4, node labels 109
// to 111 and values 30.5, 31.5 and 32.5. Slots 2 and 3 are beyond the face's two elements and are
// not cleared, so a reader has to go by `elem_count`.
TEST_F(FaceFillTest, WritesTheFacesElementsInFaceOrderAndLeavesLaterSlots) {
    QX_THICKNESS_data_s* record = BuildFaceRecord({3, 1}, 4);

    EXPECT_TRUE(vorn_cae::FillFaceColorData(record, face_));

    ZD_SF_mesh_elem_node_result_s const& result = record->plot_result;
    EXPECT_EQ(result.mesh_tag, kMeshTag);
    EXPECT_EQ(result.elem_count, 2);
    int const elements_in_slots[] = {3, 1};
    for (int i = 0; i < 2; ++i) {
        int const e = elements_in_slots[i];
        SCOPED_TRACE("slot " + std::to_string(i) + ", element " + std::to_string(e));
        EXPECT_EQ(result.elem_tags[i], 500u + e);
        EXPECT_EQ(result.elem_labels[i], e + 1) << "labelled from the position, not the id";
        EXPECT_EQ(result.node_counts[i], 3);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(result.node_tags[i][j], 1000u + 3 * e + j);
            EXPECT_EQ(result.node_labels[i][j], 100 + 3 * e + j);
            EXPECT_EQ(result.values[i][j], 10.0 * e + j + 0.5);
        }
    }
    ExpectStaleSlot(result, 2);
    ExpectStaleSlot(result, 3);
}

TEST_F(FaceFillTest, ChangesNothingForAFaceItCannotFill) {
    // One record serves all the cases, since each refusal has to leave it as it was. The case that
    // clears the mesh tag comes last because it spoils `face_` for later fills.
    QX_THICKNESS_data_s* record = BuildFaceRecord({0, 1, 2}, 4);
    {
        SCOPED_TRACE("unmapped face");
        EXPECT_FALSE(vorn_cae::FillFaceColorData(record, unmapped_face_));
        ExpectUntouched(record);
    }
    {
        SCOPED_TRACE("face tag 0");
        EXPECT_FALSE(vorn_cae::FillFaceColorData(record, 0));
        ExpectUntouched(record);
    }
    {
        SCOPED_TRACE("face without a mesh");
        vorn_sandbox::FaceInfo(record, face_)->mesh_tag = 0;
        EXPECT_FALSE(vorn_cae::FillFaceColorData(record, face_));
        ExpectUntouched(record);
    }
    // A missing record is answered with false as well, before anything is read from it.
    EXPECT_FALSE(vorn_cae::FillFaceColorData(nullptr, face_));
}

// The limit is the element count against `plot_capacity`: 3 elements in 2 slots are refused as a
// whole, not filled in part, and 3 in 3 are accepted.
TEST_F(FaceFillTest, SkipsAFaceWithMoreElementsThanPlotSlots) {
    {
        SCOPED_TRACE("three elements, two slots");
        QX_THICKNESS_data_s* record = BuildFaceRecord({0, 1, 2}, 2);
        EXPECT_FALSE(vorn_cae::FillFaceColorData(record, face_));
        ExpectUntouched(record);
    }
    {
        SCOPED_TRACE("three elements, three slots");
        // This call makes new faces and stores them in `face_` again, so the fill below refers to
        // the second record.
        QX_THICKNESS_data_s* record = BuildFaceRecord({0, 1, 2}, 3);
        EXPECT_TRUE(vorn_cae::FillFaceColorData(record, face_));
        EXPECT_EQ(record->plot_result.elem_count, 3);
        EXPECT_EQ(record->plot_result.mesh_tag, kMeshTag);
        EXPECT_EQ(record->plot_result.elem_labels[2], 3);
        // The last node of the last slot: 10 * 2 + 2 + 0.5 = 22.5, which shows that the fill goes
        // right up to the capacity.
        EXPECT_EQ(record->plot_result.values[2][2], 22.5);
    }
}

}  // namespace

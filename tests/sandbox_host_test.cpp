// Tests of the host stand-in: trace and fault injection, tags and factories, the update, the
// memory account, decorations, errors and registries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "krv_caefem.h"
#include "krv_display.h"
#include "krv_part.h"
#include "krv_system.h"
#include "qx_thickness.h"
#include "test_support.h"

namespace vorn_test {
namespace {

using KRV::CaeFem::TransElem;
using KRV::CaeFem::TransMesh;
using KRV::CaeFem::TransNode;
using KRV::CaeFemDisp::ColorByElNodeDecor;
using vorn_sandbox::Kind;

/// A fresh sandbox with helpers that make display objects on the work part.
class HostTest : public SandboxTest {
protected:
    // Looks the work part up afresh on each call. The lookup is itself a host operation, so with
    // tracing on it adds a TAG_ask_pointer_of_tag entry, and it uses up one call of a countdown
    // fault. Tests that compare whole traces call it once and keep the pointer.
    KRV::OM::Object* Owner() const {
        return static_cast<KRV::OM::Object*>(TAG_ask_pointer_of_tag(work_part_));
    }

    // The same type is passed for both type arguments. The factory can answer null when the
    // configuration asks for it, so the result is not checked here but left to the test.
    static TransMesh* Mesh(KRV::OM::Object* owner) {
        return KRV::CaeFem::TransMeshFactory::object(owner, SFOM_neutral_elm_tri3,
                                                     SFOM_neutral_elm_tri3);
    }

    // The coordinates live in a local array that is gone once this returns; the views read later
    // still show them, so the node holds its own copy. Each call makes two host calls, the owner
    // lookup and the factory, which matters wherever calls are counted.
    TransNode* Node(int label, double x = 0, double y = 0, double z = 0) const {
        double xyz[3] = {x, y, z};
        return KRV::CaeFem::TransNodeFactory::object(Owner(), label, xyz);
    }

    // Makes three new nodes, labelled 1 to 3, on each call, so two triangles never share a node
    // even though the labels repeat. The nodes are created before the element and take the lower
    // tags. In host calls that is 2 for each node and 2 for the element, eight in total.
    TransElem* Triangle(int label) const {
        TransNode* nodes[3] = {Node(1), Node(2), Node(3)};
        return KRV::CaeFem::TransElemFactory::object(Owner(), label, SFOM_neutral_elm_tri3, 3,
                                                     nodes);
    }

    // This is a traced operation as well. While tracing is on, asking for a tag makes the trace
    // longer, so tests check the size of the trace before they call it.
    static unsigned int Tag(void const* object) { return OM_ask_object_tag(object); }
};

// ---------------------------------------------------------------------------------------------
// Trace

TEST_F(HostTest, TraceRecordsCallsInOrderWithTagsAsArguments) {
    // Tracing starts before the owner is looked up, which makes that lookup the first of the six
    // entries expected below.
    StartTrace();
    KRV::OM::Object* owner = Owner();
    TransMesh* mesh = Mesh(owner);
    double xyz[3] = {1.5, -2.0, 3.25};
    TransNode* node = KRV::CaeFem::TransNodeFactory::object(owner, 7, xyz);
    // One node is given twice and the last place is null, so the traced list has to show a
    // repeated tag and a 0 instead of dropping or merging entries.
    TransNode* nodes[3] = {node, node, nullptr};
    KRV::CaeFem::TransElemFactory::object(nullptr, 9, SFOM_neutral_elm_tri3, 3, nodes);
    // The argument is evaluated first, so the allocation comes before the release in the trace.
    SM_free(SM_calloc(3, 4));

    EXPECT_EQ(Ops(),
              (std::vector<std::string>{"TAG_ask_pointer_of_tag", "TransMeshFactory::object",
                                        "TransNodeFactory::object", "TransElemFactory::object",
                                        "SM_calloc", "SM_free"}));
    auto const& trace = vorn_sandbox::Trace();
    // Fatal on purpose: the lines below index the trace up to entry 4 and would read past its end
    // if calls were missing. It also has to run before the tag lookup further down, which appends
    // an entry.
    ASSERT_EQ(trace.size(), 6u);
    EXPECT_EQ(IntArg(trace[0], "tag"), work_part_);
    EXPECT_EQ(IntArg(trace[1], "owner"), work_part_);
    EXPECT_EQ(IntArg(trace[1], "type"), SFOM_neutral_elm_tri3);
    EXPECT_EQ(IntArg(trace[2], "label"), 7);
    EXPECT_EQ(std::get<std::vector<double>>(trace[2].args.at(2).second),
              (std::vector<double>{1.5, -2.0, 3.25}));
    EXPECT_EQ(IntArg(trace[3], "owner"), 0) << "a null owner is traced as tag 0";
    std::int64_t node_tag = Tag(node);
    EXPECT_EQ(std::get<std::vector<std::int64_t>>(trace[3].args.at(3).second),
              (std::vector<std::int64_t>{node_tag, node_tag, 0}));
    EXPECT_EQ(IntArg(trace[4], "count"), 3);
    EXPECT_EQ(IntArg(trace[4], "size"), 4);
    EXPECT_NE(mesh, nullptr);
}

// One mesh is made before tracing starts and the other work is done after it is switched off
// again. Switching tracing must leave no entry of its own either, as the trace is expected to be
// empty.
TEST_F(HostTest, NothingIsRecordedWhileTracingIsOff) {
    Mesh(Owner());
    StartTrace();
    vorn_sandbox::SetTracing(false);
    Mesh(Owner());
    SM_free(SM_calloc(1, 8));
    EXPECT_TRUE(vorn_sandbox::Trace().empty());
    EXPECT_FALSE(vorn_sandbox::Tracing());
}

/// One call of an operation, as the plug-in makes it, and the name the trace must give it.
struct NamedCall {
    // Has to match the first entry of the trace exactly. The names follow no single pattern:
    // SetLocation is traced as "Exception", and SetDecor and SetValue carry no class name.
    std::string op;
    // Captures the test's locals by reference, so it may run only while that test is active. It
    // may make further host calls after the named one, for instance to release what it allocated.
    std::function<void()> call;
};

// The objects are made up front because only the first trace entry of each call is compared. A
// lambda that used Owner() or built its own decoration would put the lookup or the factory in
// front of the operation it is meant to show.
TEST_F(HostTest, EveryOperationIsTracedUnderItsName) {
    TransMesh* mesh = Mesh(Owner());
    KRV::CaeFem::RendMesh* render = mesh->GetRendMesh();
    ASSERT_NE(render, nullptr);
    TransElem* elem = Triangle(1);
    unsigned int elem_tag = Tag(elem);
    int three = 3;
    double values[3] = {1, 2, 3};
    unsigned int node_tags[3] = {0, 0, 0};
    unsigned int* node_lists[1] = {node_tags};
    double* value_lists[1] = {values};
    ColorByElNodeDecor* decor = KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(
        Owner(), 1, &elem_tag, &three, node_lists, value_lists, 1.0);
    double point[3] = {0, 0, 0};
    KRV::Error::Exception error("x");
    std::runtime_error standard("y");
    bool found = false;

    // Each row must reach its operation before any other traced one. That is why the
    // IsDesignInContext row constructs a RootPartContext directly: fetching it through
    // GetCoreRootPartContext would trace that name first.
    std::vector<NamedCall> const calls = {
        {"TAG_ask_pointer_of_tag", [&] { TAG_ask_pointer_of_tag(1); }},
        {"OM_ask_object_tag", [&] { OM_ask_object_tag(mesh); }},
        {"SM_calloc", [&] { SM_free(SM_calloc(1, 1)); }},
        {"Object::CheckShortAttributeValue",
         [&] { render->CheckShortAttributeValue(KRV::CaeFem::RendMesh::shrink_percentAttId, 0); }},
        {"Object::ThrowAttributeOutOfRange",
         [&] { EXPECT_ANY_THROW(render->ThrowAttributeOutOfRange()); }},
        {"OM__log", [&] { KRV::OM::OM__log(render); }},
        {"CppMemory::allocate",
         [&] { KRV::Memory::CppMemory::deallocate(KRV::Memory::CppMemory::allocate(8)); }},
        {"Exception", [&] { error.SetLocation("f", 1, 0); }},
        {"Exception::Report", [&] { error.Report(); }},
        {"Exception::Acknowledge", [&] { error.Acknowledge(0); }},
        {"Severe::Severe", [&] { KRV::Error::Severe severe; }},
        {"Severe::Convert", [&] { KRV::Error::Severe::Convert(standard); }},
        {"GetCoreRootPartContext", [&] { KRV::Part::Context::GetCoreRootPartContext(); }},
        {"RootPartContext::IsDesignInContext",
         [&] { KRV::Part::Context::RootPartContext().IsDesignInContext(); }},
        {"GetCoreWorkPartTag", [&] { KRV::Part::Context::GetCoreWorkPartTag(); }},
        {"GetCoreRootPartTag", [&] { KRV::Part::Context::GetCoreRootPartTag(); }},
        {"PART_ask_rm_part_of_part", [&] { PART_ask_rm_part_of_part(1); }},
        {"PART_ask_part_of_object", [&] { PART_ask_part_of_object(1); }},
        {"PART_set_modified", [&] { PART_set_modified(1); }},
        {"UPDATE_log_entity_to_delete", [&] { UPDATE_log_entity_to_delete(0); }},
        {"CONTEXT_adjust_point",
         [&] {
             CONTEXT_adjust_point(CONTEXT_geometry_root_part, point, CONTEXT_geometry_work_part,
                                  point);
         }},
        {"GetWorkPartEmphasis", [&] { KRV::Display::Emphasis::GetWorkPartEmphasis(); }},
        {"SetWorkPartEmphasis", [&] { KRV::Display::Emphasis::SetWorkPartEmphasis(false); }},
        {"TransMesh::AddElements", [&] { mesh->AddElements(1, &elem); }},
        {"TransMesh::GetRendMesh", [&] { mesh->GetRendMesh(); }},
        {"RendMesh::SetColor", [&] { render->SetColor(1); }},
        {"RendMesh::GetDecor", [&] { render->GetDecor(); }},
        {"RendMesh::GetAuxDecor", [&] { render->GetAuxDecor(); }},
        {"SetDecor", [&] { render->SetDecor(decor); }},
        {"RendMesh::SetShadeMode", [&] { render->SetShadeMode(0); }},
        {"RendMesh::SetEdgeDisplay", [&] { render->SetEdgeDisplay(1); }},
        {"ColorByElNodeDecor::GetValue", [&] { decor->GetValue(elem, 0, &found); }},
        {"SetValue", [&] { decor->SetValue(elem, 0, 1.0); }},
        {"ColorByElNodeDecorFactory::Object",
         [&] {
             KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(nullptr, 0, nullptr, nullptr,
                                                                nullptr, nullptr, 1.0);
         }},
    };
    for (NamedCall const& named : calls) {
        SCOPED_TRACE(named.op);
        // Starts an empty trace for each row; otherwise the first entry would stay that of the
        // first row throughout the loop.
        StartTrace();
        named.call();
        vorn_sandbox::SetTracing(false);
        // Fatal because taking the front of an empty trace is undefined behaviour.
        ASSERT_FALSE(vorn_sandbox::Trace().empty());
        EXPECT_EQ(vorn_sandbox::Trace().front().op, named.op);
    }
}

TEST_F(HostTest, TraceArgumentsNameTheObjectsByTag) {
    TransMesh* mesh = Mesh(Owner());
    KRV::CaeFem::RendMesh* render = mesh->GetRendMesh();
    TransElem* elem = Triangle(4);
    // Read before tracing starts, so that the lookup adds no entry to the nine counted below.
    unsigned int elem_tag = Tag(elem);
    int three = 3;
    ColorByElNodeDecor* decor = KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(
        Owner(), 1, &elem_tag, &three, nullptr, nullptr, 2.5);
    KRV::Error::Exception error("x");
    double point[3] = {0, 0, 0};

    StartTrace();
    OM_ask_object_tag(mesh);
    render->SetDecor(decor);
    bool found = false;
    decor->GetValue(elem, 2, &found);
    decor->SetValue(elem, 1, 0.5);
    error.SetLocation("file.cpp", 412, 0);
    error.Acknowledge(0);
    CONTEXT_adjust_point(CONTEXT_geometry_root_part, point, CONTEXT_geometry_work_part, point);
    KRV::Display::Emphasis::SetWorkPartEmphasis(true);
    render->CheckShortAttributeValue(KRV::CaeFem::RendMesh::shrink_percentAttId, 7);

    auto const& trace = vorn_sandbox::Trace();
    // Nine statements between the start of the trace and here make one entry each, so index n
    // below belongs to the n-th of them, counted from 0. The tag lookups in the comparisons add
    // entries at the end and leave these positions alone.
    ASSERT_EQ(trace.size(), 9u);
    EXPECT_EQ(IntArg(trace[0], "tag"), Tag(mesh));
    EXPECT_EQ(IntArg(trace[1], "decor"), Tag(decor));
    EXPECT_EQ(IntArg(trace[2], "decor"), Tag(decor));
    EXPECT_EQ(IntArg(trace[2], "elem"), elem_tag);
    EXPECT_EQ(IntArg(trace[2], "node"), 2);
    EXPECT_EQ(IntArg(trace[3], "node"), 1);
    EXPECT_EQ(RealArg(trace[3], "value"), 0.5);
    // Read by position and as a string, since the file name is no number that IntArg could return.
    EXPECT_EQ(std::get<std::string>(trace[4].args.at(0).second), "file.cpp");
    EXPECT_EQ(IntArg(trace[4], "line"), 412);
    EXPECT_EQ(IntArg(trace[5], "flags"), 0);
    // Enumerators are traced by their numeric value: the call passed the root part constant first,
    // which shows up as 4, then the work part constant as 3.
    EXPECT_EQ(IntArg(trace[6], "from"), 4);
    EXPECT_EQ(IntArg(trace[6], "to"), 3);
    EXPECT_EQ(IntArg(trace[7], "on"), 1);
    EXPECT_EQ(IntArg(trace[8], "value"), 7);
}

// A pending deletion and a result with an allocated tag array are prepared first, so that the
// update and the free call have something to work on. Each may leave its own name in the trace but
// nothing for what it does inside.
TEST_F(HostTest, InternalWorkOfTheStandInsIsNotTraced) {
    TransMesh* mesh = Mesh(Owner());
    UPDATE_log_entity_to_delete(Tag(mesh));
    ZD_SF_mesh_elem_node_result_s result{};
    result.elem_tags = static_cast<unsigned int*>(SM_calloc(1, 4));

    StartTrace();
    QX_UPDATE_do_update();
    QX_free_fringe_plot_thickness_data(0, &result);
    vorn_sandbox::ReleaseRecord(vorn_sandbox::BuildRecord(RecordDesc()));
    // The sandbox's own entry to the update leaves no entry, while the host-side
    // QX_UPDATE_do_update above leaves one. Building and releasing a record is silent too.
    vorn_sandbox::DoUpdate();
    EXPECT_EQ(Ops(), (std::vector<std::string>{"QX_UPDATE_do_update",
                                               "QX_free_fringe_plot_thickness_data"}));
}

// Compares two independent tallies of the same calls, the counter and the length of the trace, and
// then shows that the counter also works without a trace.
TEST_F(HostTest, CallCountingCountsWhatTheTraceRecordsAndStopsAtReset) {
    TransMesh* mesh = Mesh(Owner());
    UPDATE_log_entity_to_delete(Tag(mesh));
    // Switched on after the mesh was made and logged, and right before the trace starts, so that
    // both tallies cover the same calls.
    vorn_sandbox::SetCallCounting(true);
    StartTrace();
    Triangle(4);
    { KRV::Error::Severe severe; }
    QX_UPDATE_do_update();  // its deletions are internal: neither traced nor counted
    vorn_sandbox::ReleaseRecord(vorn_sandbox::BuildRecord(RecordDesc()));
    // Keeps the equality below from holding trivially with both sides at zero. The triangle alone
    // accounts for eight entries.
    ASSERT_GT(vorn_sandbox::Trace().size(), 5u);
    // The trace holds the Severe destructor too, so the counter includes it. The countdown of
    // FailAtCall differs here: it leaves destructors out.
    EXPECT_EQ(vorn_sandbox::CallCount(), vorn_sandbox::Trace().size());

    vorn_sandbox::Reset();
    // Taken as a baseline, because the point is that the number stands still after a reset,
    // whatever it is.
    std::uint64_t const after_reset = vorn_sandbox::CallCount();
    SM_free(SM_calloc(1, 8));
    EXPECT_EQ(vorn_sandbox::CallCount(), after_reset) << "counting is off after a reset";
    // Switching counting on starts from 0, so the allocation and release that follow give exactly
    // 2.
    vorn_sandbox::SetCallCounting(true);
    EXPECT_EQ(vorn_sandbox::CallCount(), 0u);
    SM_free(SM_calloc(1, 8));
    EXPECT_EQ(vorn_sandbox::CallCount(), 2u) << "counted without tracing";
    vorn_sandbox::SetCallCounting(false);
}

// ---------------------------------------------------------------------------------------------
// Fault injection

class HostFaultTest : public HostTest,
                      public ::testing::WithParamInterface<vorn_sandbox::FaultKind> {};

// Runs once for each kind of exception. The count starts at arming and covers the named operation
// alone: Node(1) is call one, Node(2) is call two and throws, and the two calls after that go
// through.
TEST_P(HostFaultTest, TheNthCallFromArmingThrowsOnceAtEntry) {
    TAG_ask_pointer_of_tag(work_part_);  // before arming: not counted
    vorn_sandbox::InjectFault("TransNodeFactory::object", 2, GetParam());
    Mesh(Owner());  // another operation: not counted
    Node(1);
    // A node that had been created would have used up this tag, so finding it unchanged afterwards
    // proves that the throw came before any work was done.
    unsigned int next = vorn_sandbox::NextTag();
    // Started after the first node, so the trace holds a single factory call, the one that throws.
    // Starting a trace does not disturb the armed fault.
    StartTrace();
    try {
        // The owner lookup inside Node() runs normally first, because the fault names the factory
        // and not the lookup.
        Node(2);
        FAIL() << "the second node did not throw";
    } catch (std::exception const& caught) {
        EXPECT_STREQ(caught.what(), vorn_sandbox::InjectedFaultMessage());
        // Casting a pointer gives null on a mismatch instead of throwing. Both kinds arrive
        // through std::exception and carry the same message, so only the dynamic type tells them
        // apart.
        bool host_kind = dynamic_cast<KRV::Error::Exception const*>(&caught) != nullptr;
        EXPECT_EQ(host_kind, GetParam() == vorn_sandbox::FaultKind::Host);
    }
    EXPECT_EQ(vorn_sandbox::NextTag(), next) << "the operation ran before throwing";
    EXPECT_EQ(Calls("TransNodeFactory::object").size(), 1u) << "the throwing call is traced";
    EXPECT_TRUE(vorn_sandbox::FaultFired());
    // Two more calls pass, which shows that the fault is spent and does not come back on each
    // second call.
    EXPECT_NO_THROW(Node(3));
    EXPECT_NO_THROW(Node(4));
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostFaultTest,
                         ::testing::Values(vorn_sandbox::FaultKind::Std,
                                           vorn_sandbox::FaultKind::Host),
                         [](auto const& info) {
                             // The returned text becomes part of the test's name, so it has to be
                             // unique within the suite and free of spaces and punctuation.
                             return info.param == vorn_sandbox::FaultKind::Std ? "Std" : "Host";
                         });

// The first arming is used up halfway, by one of its two calls, and then replaced. Had the old
// count carried on, the very next allocation would have been the second and thrown.
TEST_F(HostTest, FaultsCountWithoutTracingAndRearmingStartsAgain) {
    vorn_sandbox::InjectFault("SM_calloc", 2, vorn_sandbox::FaultKind::Std);
    SM_free(SM_calloc(1, 1));
    vorn_sandbox::InjectFault("SM_calloc", 2, vorn_sandbox::FaultKind::Std);
    EXPECT_NO_THROW(SM_free(SM_calloc(1, 1)));
    EXPECT_THROW(SM_calloc(1, 1), std::exception);
    EXPECT_TRUE(vorn_sandbox::Trace().empty());
    // The allocation that threw left no block on the account, so there is nothing to release for
    // it.
    EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u);
}

TEST_F(HostTest, CountdownLetsThatManyCallsOfAnyOperationPassThenFailsOnce) {
    // Four calls may pass: the tag lookup, the Severe constructor, the allocation and the release.
    // The fifth, QX_find_key, throws. The destructor shows in the trace but uses up none of the
    // four.
    vorn_sandbox::FailAtCall(4, vorn_sandbox::FaultKind::Host);
    StartTrace();
    TAG_ask_pointer_of_tag(work_part_);
    { KRV::Error::Severe severe; }  // its destructor is not counted
    SM_free(SM_calloc(1, 4));
    EXPECT_FALSE(vorn_sandbox::FaultFired());
    EXPECT_THROW(QX_find_key(nullptr, nullptr, nullptr), KRV::Error::Exception)
        << "the thickness library's calls count as well";
    EXPECT_TRUE(vorn_sandbox::FaultFired());
    EXPECT_EQ(Ops(),
              (std::vector<std::string>{"TAG_ask_pointer_of_tag", "Severe::Severe",
                                        "Severe::~Severe", "SM_calloc", "SM_free", "QX_find_key"}))
        << "the call that throws is the fifth of those counted";
    EXPECT_NO_THROW(QX_find_key(nullptr, nullptr, nullptr)) << "it fails once";
}

TEST_F(HostTest, CountdownOfZeroFailsTheNextCallAndANegativeOneNothing) {
    vorn_sandbox::FailAtCall(0, vorn_sandbox::FaultKind::Std);
    EXPECT_THROW(TAG_ask_pointer_of_tag(work_part_), std::exception);
    // Arming again also clears the fired flag that the first countdown had set, otherwise the last
    // check of this test would fail.
    vorn_sandbox::FailAtCall(-1, vorn_sandbox::FaultKind::Std);
    // Each node makes two host calls, so two hundred calls pass without a fault.
    for (int i = 0; i < 100; ++i)
        ASSERT_NO_THROW(Node(i));
    EXPECT_FALSE(vorn_sandbox::FaultFired());
}

// An exception leaving a destructor would end the program, as destructors are noexcept by default.
// A fault armed on one therefore stays unfired, although the call is recorded.
TEST_F(HostTest, DestructorsAreTracedButNeverThrow) {
    vorn_sandbox::InjectFault("Severe::~Severe", 1, vorn_sandbox::FaultKind::Host);
    StartTrace();
    EXPECT_NO_THROW({ KRV::Error::Severe severe; });
    EXPECT_EQ(Ops(), (std::vector<std::string>{"Severe::Severe", "Severe::~Severe"}));
    EXPECT_FALSE(vorn_sandbox::FaultFired());
}

// ---------------------------------------------------------------------------------------------
// Tags and objects

TEST_F(HostTest, TagsAreConsecutiveAndNeverReused) {
    // The tag the next object will get. The checks below are relative to it, so they do not depend
    // on how many objects the fixture has made.
    unsigned int first = vorn_sandbox::NextTag();
    TransMesh* mesh = Mesh(Owner());
    TransNode* node = Node(1);
    EXPECT_EQ(Tag(mesh), first);
    // Directly after the mesh's tag: with the default settings neither the mesh's render mesh nor
    // the owner lookup takes a tag in between.
    EXPECT_EQ(Tag(node), first + 1);
    EXPECT_EQ(TAG_ask_pointer_of_tag(first), static_cast<void*>(mesh));
    EXPECT_EQ(static_cast<TransNode*>(TAG_ask_pointer_of_tag(first + 1)), node);

    // Explicit tags may be given in any order, and 40 is accepted after 50. The next automatic tag
    // is one above the highest, 51, and is not pulled back by the lower one. Both 50 and 40 must
    // lie above what the fixture has used.
    EXPECT_TRUE(vorn_sandbox::AddObjectWithTag(50, Kind::Face));
    EXPECT_TRUE(vorn_sandbox::AddObjectWithTag(40, Kind::Object)) << "a tag never given";
    EXPECT_FALSE(vorn_sandbox::AddObjectWithTag(50, Kind::Face));
    // Tag 0 stands for "no object", so it can never be given to one.
    EXPECT_FALSE(vorn_sandbox::AddObjectWithTag(0, Kind::Part));
    EXPECT_EQ(vorn_sandbox::NextTag(), 51u);

    vorn_sandbox::DeleteNow(first);
    EXPECT_FALSE(vorn_sandbox::AddObjectWithTag(first, Kind::Part)) << "a deleted tag is taken";
    // The refused requests in between used up nothing, so the new node gets exactly the tag
    // announced before the deletion.
    EXPECT_EQ(Tag(Node(2)), 51u);
}

TEST_F(HostTest, ObjectTagIsZeroForWhatTheDatabaseDoesNotHold) {
    TransMesh* mesh = Mesh(Owner());
    int local = 0;
    EXPECT_EQ(Tag(nullptr), 0u);
    EXPECT_EQ(Tag(&local), 0u);
    EXPECT_EQ(Tag(mesh->GetRendMesh()), 0u) << "a render mesh is no database object";
    // Kept before the deletion, because afterwards the pointer answers only 0 and the tag could no
    // longer be found out.
    unsigned int tag = Tag(mesh);
    vorn_sandbox::DeleteNow(tag);
    EXPECT_EQ(Tag(mesh), 0u);
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag), nullptr);
    EXPECT_EQ(TAG_ask_pointer_of_tag(0), nullptr);
    EXPECT_EQ(TAG_ask_pointer_of_tag(1000000), nullptr);
}

TEST_F(HostTest, ObjectsRecordOwnerKindAndWhatTheyWereMadeWith) {
    // The null owner must come back as owner 0 in the view, while the objects made below carry the
    // work part's tag.
    TransMesh* mesh = KRV::CaeFem::TransMeshFactory::object(nullptr, SFOM_neutral_elm_quad4,
                                                            SFOM_neutral_elm_quad4);
    TransNode* nodes[4] = {Node(11, 1, 2, 3), Node(12), Node(13), Node(14)};
    TransElem* quad =
        KRV::CaeFem::TransElemFactory::object(Owner(), 21, SFOM_neutral_elm_quad4, 4, nodes);
    mesh->AddElements(1, &quad);

    // A view is an optional, empty for a tag without a live object, so it is checked before its
    // fields are read.
    auto mesh_view = vorn_sandbox::View(Tag(mesh));
    ASSERT_TRUE(mesh_view);
    EXPECT_EQ(mesh_view->kind, Kind::Mesh);
    EXPECT_EQ(mesh_view->owner, 0u);
    EXPECT_EQ(mesh_view->type, SFOM_neutral_elm_quad4);
    EXPECT_EQ(mesh_view->elements, std::vector<unsigned int>{Tag(quad)});
    auto node_view = vorn_sandbox::View(Tag(nodes[0]));
    EXPECT_EQ(node_view->owner, work_part_);
    EXPECT_EQ(node_view->label, 11);
    EXPECT_EQ(node_view->xyz[2], 3.0);
    auto quad_view = vorn_sandbox::View(Tag(quad));
    EXPECT_EQ(quad_view->kind, Kind::Element);
    EXPECT_EQ(quad_view->label, 21);
    // The order of the nodes counts: it is the element's connectivity, and the view must give it
    // back as it was passed.
    EXPECT_EQ(quad_view->nodes, (std::vector<unsigned int>{Tag(nodes[0]), Tag(nodes[1]),
                                                           Tag(nodes[2]), Tag(nodes[3])}));
    // Counts nodes over the whole sandbox, so it also shows that making the mesh and the element
    // created none.
    EXPECT_EQ(vorn_sandbox::CountLive(Kind::Node), 4u);
}

TEST_F(HostTest, NewRenderMeshStartsBlankAndFollowsTheSwitches) {
    // Returns the render part by value. The view is a temporary that ends with the expression, so
    // a reference into it would dangle. An empty result means that the mesh has no render mesh.
    auto render_of = [&](TransMesh* mesh) { return vorn_sandbox::View(Tag(mesh))->render; };

    auto blank = render_of(Mesh(Owner()));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->color, 0);
    EXPECT_EQ(blank->shrink_percent, 0);
    EXPECT_EQ(blank->edge_display, 0);
    EXPECT_EQ(blank->decor, 0u);
    EXPECT_EQ(blank->aux_decor, 0u);
    EXPECT_EQ(blank->om_flags, 0);

    // These switches have to be set before the mesh is made: the second decoration is created
    // along with it and takes the tag right after the mesh's own.
    vorn_sandbox::Config().render_flag4 = true;
    vorn_sandbox::Config().render_aux_decor = true;
    TransMesh* mesh = Mesh(Owner());
    auto flagged = render_of(mesh);
    // Masked, so that just this bit is checked and other flags may be set as well.
    EXPECT_EQ(flagged->om_flags & 4, 4);
    EXPECT_EQ(flagged->aux_decor, Tag(mesh) + 1) << "the second decoration is made right after";
    EXPECT_EQ(mesh->GetRendMesh()->GetAuxDecor(), TAG_ask_pointer_of_tag(Tag(mesh) + 1));
    EXPECT_EQ(vorn_sandbox::View(flagged->aux_decor)->kind, Kind::Decoration);

    // The mesh itself is still made and has a tag; only its render mesh is missing. Code that uses
    // GetRendMesh() has to be ready for null.
    vorn_sandbox::Config().render_mesh = false;
    TransMesh* bare = Mesh(Owner());
    EXPECT_EQ(bare->GetRendMesh(), nullptr);
    EXPECT_FALSE(render_of(bare));

    vorn_sandbox::Config().mesh_factory_null = true;
    // Shows that a factory answering null makes no hidden object: the next tag stays the same.
    unsigned int next = vorn_sandbox::NextTag();
    EXPECT_EQ(Mesh(Owner()), nullptr);
    EXPECT_EQ(vorn_sandbox::NextTag(), next);
}

// Covers both ways of writing, through the setters and straight into the two edge colour fields,
// which the view has to pick up from the object itself.
TEST_F(HostTest, RenderMeshSettingsAndChangeLogAreKept) {
    TransMesh* mesh = Mesh(Owner());
    KRV::CaeFem::RendMesh* render = mesh->GetRendMesh();
    render->SetColor(115);
    render->edge_color = 108;
    render->free_edge_color = 101;
    render->SetShadeMode(2);
    render->SetEdgeDisplay(1);
    // Logged twice to show that the count adds up per render mesh instead of being a mere flag.
    // Logging the owner afterwards must not raise it.
    KRV::OM::OM__log(render);
    KRV::OM::OM__log(render);
    KRV::OM::OM__log(Owner());  // another object: counted nowhere

    auto view = vorn_sandbox::View(Tag(mesh))->render;
    ASSERT_TRUE(view);
    EXPECT_EQ(view->color, 115);
    EXPECT_EQ(view->edge_color, 108);
    EXPECT_EQ(view->free_edge_color, 101);
    EXPECT_EQ(view->shade_mode, 2);
    EXPECT_EQ(view->edge_display, 1);
    EXPECT_EQ(view->log_count, 2);
}

// New objects belong to the work part or, while design in context is on, to the root part. The
// part is fixed at creation and does not follow later changes of the configuration.
TEST_F(HostTest, PartOfObjectIsThePartCurrentWhenItWasMade) {
    unsigned int face = vorn_sandbox::AddObject(Kind::Face);
    unsigned int in_work = Tag(Node(1));
    vorn_sandbox::Config().design_in_context = true;
    unsigned int in_root = Tag(Node(2));
    vorn_sandbox::Config().design_in_context = false;
    // Makes the root part current before asking. If the answer were worked out at the time of the
    // question, the node and the face made in the work part would now report the root part.
    vorn_sandbox::Config().work_part = root_part_;

    EXPECT_EQ(PART_ask_part_of_object(in_work), work_part_);
    EXPECT_EQ(PART_ask_part_of_object(in_root), root_part_);
    EXPECT_EQ(PART_ask_part_of_object(face), work_part_);
    EXPECT_EQ(PART_ask_part_of_object(work_part_), work_part_) << "a part answers itself";
    EXPECT_EQ(PART_ask_part_of_object(0), 0u);
}

TEST_F(HostTest, PartContextAnswersFromTheConfiguration) {
    unsigned int rm = vorn_sandbox::AddObject(Kind::Part);
    vorn_sandbox::SetRmPart(work_part_, rm);
    vorn_sandbox::Config().design_in_context = true;
    // Only x and z get an offset: {1, 2, 3} becomes {1 + 10, 2, 3 - 1} = {11, 2, 2}, so the
    // unchanged y shows that the offsets are not mixed up between axes.
    vorn_sandbox::Config().adjust_offset[0] = 10;
    vorn_sandbox::Config().adjust_offset[2] = -1;

    EXPECT_TRUE(KRV::Part::Context::GetCoreRootPartContext().IsDesignInContext());
    EXPECT_EQ(KRV::Part::Context::GetCoreWorkPartTag(), work_part_);
    EXPECT_EQ(KRV::Part::Context::GetCoreRootPartTag(), root_part_);
    EXPECT_EQ(PART_ask_rm_part_of_part(work_part_), rm);
    EXPECT_EQ(PART_ask_rm_part_of_part(root_part_), 0u);
    // Setting 0 takes the entry back, after which the part answers like one that never had any.
    vorn_sandbox::SetRmPart(work_part_, 0);
    EXPECT_EQ(PART_ask_rm_part_of_part(work_part_), 0u);

    double from[3] = {1, 2, 3};
    double to[3] = {0, 0, 0};
    CONTEXT_adjust_point(CONTEXT_geometry_root_part, from, CONTEXT_geometry_work_part, to);
    EXPECT_EQ(to[0], 11.0);
    EXPECT_EQ(to[1], 2.0);
    EXPECT_EQ(to[2], 2.0);

    PART_set_modified(work_part_);
    PART_set_modified(work_part_);
    // The list keeps one entry per call, repeats included, so a test can tell a single
    // notification from a double one.
    EXPECT_EQ(vorn_sandbox::ModifiedParts(), (std::vector<unsigned int>{work_part_, work_part_}));

    // The host call and the sandbox call work on one shared setting: written through one side, it
    // is read through the other, in both directions.
    KRV::Display::Emphasis::SetWorkPartEmphasis(true);
    EXPECT_TRUE(vorn_sandbox::Emphasis());
    vorn_sandbox::SetEmphasis(false);
    EXPECT_FALSE(KRV::Display::Emphasis::GetWorkPartEmphasis());
}

// The shrink percentage accepts 0 to 100, and a configuration switch can also refuse 0. Other
// attributes are not limited, as -500 shows, and the switch has no effect on them.
TEST_F(HostTest, ShortAttributeChecks) {
    KRV::CaeFem::RendMesh* render = Mesh(Owner())->GetRendMesh();
    KRV::OM::AttributeId const shrink = KRV::CaeFem::RendMesh::shrink_percentAttId;
    // Same class, next attribute number: it differs from the shrink attribute in one part of the
    // identifier, so a check that compared the class alone would wrongly limit it.
    KRV::OM::AttributeId const other = {shrink.class_id, shrink.attribute + 1};
    struct Case {
        char const* name;
        KRV::OM::AttributeId id;
        short value;
        bool refuse_zero;
        bool allowed;
    };
    Case const cases[] = {
        {"shrink 0", shrink, 0, false, true},       {"shrink 0 refused", shrink, 0, true, false},
        {"shrink 100", shrink, 100, true, true},    {"shrink 101", shrink, 101, false, false},
        {"shrink -1", shrink, -1, false, false},    {"other -500", other, -500, true, true},
        {"other 0 refusing", other, 0, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each round, including back to false, so that no case inherits the switch from the
        // one before.
        vorn_sandbox::Config().refuse_shrink_zero = c.refuse_zero;
        EXPECT_EQ(render->CheckShortAttributeValue(c.id, c.value), c.allowed);
    }
    // Written as a try block because the message is checked too, which EXPECT_THROW does not
    // allow.
    try {
        render->ThrowAttributeOutOfRange();
        FAIL() << "did not throw";
    } catch (KRV::Error::Exception const& error) {
        EXPECT_STREQ(error.what(), "attribute out of range");
    }
}

// ---------------------------------------------------------------------------------------------
// Deletion and the update

TEST_F(HostTest, UpdateDeletesExactlyTheLoggedObjectsOnceInLoggingOrder) {
    TransMesh* mesh = Mesh(Owner());
    TransElem* elem = Triangle(1);
    mesh->AddElements(1, &elem);
    unsigned int elem_tag = Tag(elem);
    int three = 3;
    ColorByElNodeDecor* decor = KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(
        Owner(), 1, &elem_tag, &three, nullptr, nullptr, 1.0);
    mesh->GetRendMesh()->SetDecor(decor);
    // Never attached to a mesh, so deleting it touches nothing else, while the decoration set
    // above must outlive the deletion of its mesh.
    ColorByElNodeDecor* old_decor = KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(
        Owner(), 0, nullptr, nullptr, nullptr, nullptr, 1.0);
    // Both tags are read while the objects live; a deleted object's pointer would give 0.
    unsigned int mesh_tag = Tag(mesh);
    unsigned int old_tag = Tag(old_decor);
    std::size_t live_before = vorn_sandbox::LiveTags().size();

    StartTrace();
    // Five calls are made but two objects end up in the log: the old decoration and the mesh. The
    // repeat, the tag 0 and the tag 9999, which no object has, are dropped. The repeat does not
    // change the order either.
    UPDATE_log_entity_to_delete(old_tag);
    UPDATE_log_entity_to_delete(mesh_tag);
    UPDATE_log_entity_to_delete(old_tag);
    UPDATE_log_entity_to_delete(0);
    UPDATE_log_entity_to_delete(9999);
    EXPECT_EQ(Calls("UPDATE_log_entity_to_delete").size(), 5u) << "ignored calls are traced";
    EXPECT_EQ(vorn_sandbox::PendingDeletion(), (std::vector<unsigned int>{old_tag, mesh_tag}));

    // The return value is the number of objects deleted, not the number of logging calls.
    EXPECT_EQ(vorn_sandbox::DoUpdate(), 2);
    EXPECT_EQ(vorn_sandbox::Deleted(), (std::vector<unsigned int>{old_tag, mesh_tag}));
    EXPECT_TRUE(vorn_sandbox::PendingDeletion().empty());
    EXPECT_EQ(TAG_ask_pointer_of_tag(mesh_tag), nullptr);
    EXPECT_EQ(TAG_ask_pointer_of_tag(old_tag), nullptr);
    EXPECT_EQ(vorn_sandbox::LiveTags().size(), live_before - 2);
    EXPECT_TRUE(vorn_sandbox::IsLive(elem_tag)) << "a mesh's elements stay";
    EXPECT_TRUE(vorn_sandbox::IsLive(Tag(decor))) << "its decoration stays";
    EXPECT_EQ(vorn_sandbox::CountLive(Kind::Node), 3u) << "its nodes stay";

    // The tag is dead by now, so logging it has no effect and the next update reports 0.
    UPDATE_log_entity_to_delete(mesh_tag);
    EXPECT_EQ(QX_UPDATE_do_update(), 0);
    EXPECT_EQ(vorn_sandbox::Deleted().size(), 2u) << "a dead tag is never deleted again";
}

// An immediate deletion bypasses the update altogether: the node leaves the pending list, the
// update counts one object instead of two, and the list of deleted objects holds what the update
// removed, not the node.
TEST_F(HostTest, DeleteNowTakesAPendingObjectOutOfTheLog) {
    unsigned int node = Tag(Node(1));
    unsigned int other = Tag(Node(2));
    UPDATE_log_entity_to_delete(node);
    UPDATE_log_entity_to_delete(other);
    vorn_sandbox::DeleteNow(node);
    EXPECT_EQ(vorn_sandbox::PendingDeletion(), std::vector<unsigned int>{other});
    EXPECT_EQ(vorn_sandbox::DoUpdate(), 1);
    EXPECT_EQ(vorn_sandbox::Deleted(), std::vector<unsigned int>{other});
}

// ---------------------------------------------------------------------------------------------
// Memory

TEST_F(HostTest, CallocZeroFillsReusedBlocksAndKeepsTheAccount) {
    // Filled with a non-zero pattern and released, then asked for again in the same size. If the
    // allocator hands out the old block, leftover bytes would show in the loop below.
    auto* first = static_cast<unsigned char*>(SM_calloc(3, 8));
    std::memset(first, 0xAB, 24);
    SM_free(first);
    auto* again = static_cast<unsigned char*>(SM_calloc(3, 8));
    auto* large = static_cast<double*>(SM_calloc(1000, sizeof(double)));
    for (int i = 0; i < 24; ++i)
        ASSERT_EQ(again[i], 0) << "byte " << i;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(large[i], 0.0);

    vorn_sandbox::MemoryAccount account = vorn_sandbox::Memory();
    EXPECT_EQ(account.allocations, 3u);
    EXPECT_EQ(account.releases, 1u);
    EXPECT_EQ(account.outstanding, 2u);
    // The second small block of 24 bytes and the large one of 1000 * 8 bytes are held; the first
    // was released.
    EXPECT_EQ(account.outstanding_bytes, 24u + 8000u);
    SM_free(again);
    SM_free(large);
    // Releasing null is allowed and not counted, so the releases stay at 3: the three real blocks.
    SM_free(nullptr);
    account = vorn_sandbox::Memory();
    EXPECT_EQ(account.outstanding, 0u);
    EXPECT_EQ(account.outstanding_bytes, 0u);
    EXPECT_EQ(account.releases, 3u);
    // The highest level held at one time. The first block was gone before the others were made, so
    // it is 24 + 8000 = 8024 and not 8048.
    EXPECT_EQ(account.peak_bytes, 8024u);
}

// Blocks of 12 bytes, smaller than two doubles, would show a pool that packs them too tightly or
// off a double's alignment.
TEST_F(HostTest, ManySmallBlocksAreDistinctAndAligned) {
    std::vector<void*> blocks;
    std::set<std::uintptr_t> starts;
    for (int i = 0; i < 20000; ++i) {
        blocks.push_back(SM_calloc(3, 4));
        auto start = reinterpret_cast<std::uintptr_t>(blocks.back());
        ASSERT_EQ(start % alignof(double), 0u);
        starts.insert(start);
    }
    // The set drops duplicates, so equal sizes mean that no address was handed out twice.
    ASSERT_EQ(starts.size(), blocks.size());
    // The set is sorted, so comparing direct neighbours is enough to rule out an overlap between
    // any two blocks. It is not empty here, which the step to the second element relies on.
    for (auto a = starts.begin(), b = std::next(a); b != starts.end(); ++a, ++b)
        ASSERT_GE(*b - *a, 12u) << "blocks overlap";
    for (void* block : blocks)
        SM_free(block);
    EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u);
}

// A block may be released after the reset that forgot it. The account then holds one new block,
// and the late release must neither lower that number nor count as a release.
TEST_F(HostTest, ResetForgetsOutstandingBlocksAndTheirLateRelease) {
    void* old_block = SM_calloc(2, 4);
    vorn_sandbox::Reset();
    EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u);
    void* block = SM_calloc(1, 4);
    SM_free(old_block);
    vorn_sandbox::MemoryAccount account = vorn_sandbox::Memory();
    EXPECT_EQ(account.outstanding, 1u);
    EXPECT_EQ(account.releases, 0u);
    SM_free(block);
}

TEST_F(HostTest, StandInArraysCountAsOutstandingButNotAsAllocations) {
    RecordDesc desc;
    desc.nodes.resize(3);
    desc.elements.resize(1);
    Build(desc);
    EXPECT_EQ(vorn_sandbox::Memory().allocations, 0u);
    EXPECT_GT(vorn_sandbox::Memory().outstanding, 0u);
}

/// A request of `count` entries of `size` bytes with `held` bytes already outstanding, under a
/// budget of `budget` bytes.
struct BudgetCase {
    // Used as the test's name suffix, so it must be unique and consist of letters and digits.
    char const* name;
    // Zero means no limit, not a limit of zero bytes.
    std::size_t budget;
    // Taken in one block before the request is made. With 0 no such block is allocated at all.
    unsigned long long held;
    unsigned long long count;
    unsigned long long size;
    bool throws;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages instead of
// the raw bytes of the struct, so it must stay in the struct's namespace.
void PrintTo(BudgetCase const& c, std::ostream* out) {
    *out << c.name;
}

class HostBudgetTest : public HostTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(HostBudgetTest, CallocThrowsTheHostsOutOfMemoryErrorInsteadOfGivingNull) {
    BudgetCase const& c = GetParam();
    // Set before the first block is taken, since that block is subject to the budget as well. One
    // that fills it exactly is still granted.
    vorn_sandbox::Config().allocation_budget = c.budget;
    void* held = c.held > 0 ? SM_calloc(c.held, 1) : nullptr;
    vorn_sandbox::MemoryAccount const before = vorn_sandbox::Memory();
    // Stays null when the request throws, because the assignment is never reached, so the common
    // release below is valid on both paths.
    void* block = nullptr;
    if (c.throws) {
        // A refusal comes as std::bad_alloc and leaves the account untouched, so callers have to
        // handle an exception and not a null result.
        EXPECT_THROW(block = SM_calloc(c.count, c.size), std::bad_alloc);
        vorn_sandbox::MemoryAccount const after = vorn_sandbox::Memory();
        EXPECT_EQ(after.outstanding, before.outstanding) << "a refused block was counted";
        EXPECT_EQ(after.outstanding_bytes, before.outstanding_bytes);
        EXPECT_EQ(after.allocations, before.allocations);
    } else {
        block = SM_calloc(c.count, c.size);
        // Holds for the request of zero bytes too: it gets a block of its own even when the budget
        // is used up.
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(vorn_sandbox::Memory().outstanding_bytes, c.held + c.count * c.size);
    }
    SM_free(block);
    SM_free(held);
    EXPECT_EQ(vorn_sandbox::Memory().outstanding_bytes, 0u);
}

// The largest unsigned long long. With 64 bits, half of it times 4 exceeds the type, which must be
// refused and not wrapped; a sixteenth of it times 1 does not overflow but is far more than can be
// allocated.
constexpr unsigned long long kHuge = ~0ull;

// The limit is inclusive: 200 held plus 100 * 8 asked makes 1000 under a budget of 1000 and
// passes, while 201 held makes 1001 and throws. The last two cases run without a budget, so their
// refusal does not come from it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostBudgetTest,
    ::testing::Values(BudgetCase{"NoBudget", 0, 0, 1000, 8, false},
                      BudgetCase{"UpToTheBudget", 1000, 200, 100, 8, false},
                      BudgetCase{"OneByteBeyond", 1000, 201, 100, 8, true},
                      BudgetCase{"OneByteUnderAFullBudget", 100, 100, 1, 1, true},
                      BudgetCase{"NothingAskedUnderAFullBudget", 100, 100, 0, 8, false},
                      BudgetCase{"SizeOverflows", 0, 0, kHuge / 2, 4, true},
                      BudgetCase{"MoreThanTheMachineHas", 0, 0, kHuge / 16, 1, true}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(HostTest, ReleasedBlocksGiveTheirBudgetBackAndStandInArraysIgnoreIt) {
    // One block of 8 * 8 bytes uses the budget up completely, so a single further byte is refused
    // until that block is released.
    vorn_sandbox::Config().allocation_budget = 64;
    void* block = SM_calloc(8, 8);
    EXPECT_THROW(SM_calloc(1, 1), std::bad_alloc);
    SM_free(block);
    EXPECT_NO_THROW(SM_free(SM_calloc(8, 8)));
    RecordDesc desc;
    desc.nodes.resize(30);
    EXPECT_NO_THROW(Build(desc)) << "the record's own arrays are not the host's to refuse";
    // Checks that the record was really larger than the budget; otherwise its being built would
    // prove nothing.
    EXPECT_GT(vorn_sandbox::Memory().outstanding_bytes, 64u);
}

// This allocator has an account apart from SM_calloc's and answers null instead of throwing. A
// request that got null is still recorded: two allocations with sizes 8 and 16, but one
// deallocation.
TEST_F(HostTest, CppAllocatorRecordsSizesAndCanGiveNothing) {
    void* storage = KRV::Memory::CppMemory::allocate(8);
    ASSERT_NE(storage, nullptr);
    std::memset(storage, 1, 8);
    KRV::Memory::CppMemory::deallocate(storage);
    vorn_sandbox::Config().allocator_null = true;
    EXPECT_EQ(KRV::Memory::CppMemory::allocate(16), nullptr);
    vorn_sandbox::CppMemoryAccount account = vorn_sandbox::CppMemoryStats();
    EXPECT_EQ(account.allocations, 2u);
    EXPECT_EQ(account.deallocations, 1u);
    EXPECT_EQ(account.sizes, (std::vector<unsigned long long>{8, 16}));
}

// ---------------------------------------------------------------------------------------------
// Decorations

TEST_F(HostTest, DecorationKeepsItsOwnCopyAndFindsTheFirstEntryOfAnElement) {
    TransElem* a = Triangle(1);
    TransElem* b = Triangle(2);
    TransElem* unknown = Triangle(3);
    // Element a fills slots 0 and 2 and b lies between them, so a lookup that took the last match
    // would return values from the wrong slot.
    unsigned int elem_tags[3] = {Tag(a), Tag(b), Tag(a)};
    int nodes_per[3] = {3, 4, 3};
    // Rows have room for four, but the two triangle rows use three; their trailing 0 is padding
    // that the counts above must keep out of the decoration.
    unsigned int tags[3][4] = {{1, 2, 3, 0}, {4, 5, 6, 7}, {8, 9, 10, 0}};
    double values[3][4] = {{0.1, 0.2, 0.3, 0}, {1, 2, 3, 4}, {-1, -2, -3, 0}};
    unsigned int* tag_lists[3] = {tags[0], tags[1], tags[2]};
    double* value_lists[3] = {values[0], values[1], values[2]};
    ColorByElNodeDecor* decor = KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(
        Owner(), 3, elem_tags, nodes_per, tag_lists, value_lists, 0.5);
    values[0][0] = 99;  // the caller's arrays may change or go once the decoration exists
    tags[1][3] = 99;
    elem_tags[1] = 0;

    auto view = vorn_sandbox::View(Tag(decor));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->scale, 0.5);
    ASSERT_EQ(view->entries.size(), 3u) << "one entry per slot, duplicates included";
    EXPECT_EQ(view->entries[1].elem, Tag(b));
    EXPECT_EQ(view->entries[1].nodes, (std::vector<unsigned int>{4, 5, 6, 7}));
    EXPECT_EQ(view->entries[0].values, (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(view->entries[2].elem, Tag(a));

    bool found = false;
    // Slot 0 gives 0.3; the later slot of the same element would have given -3.
    EXPECT_EQ(decor->GetValue(a, 2, &found), 0.3);
    EXPECT_TRUE(found);
    EXPECT_EQ(decor->GetValue(b, 3, &found), 4.0);
    EXPECT_TRUE(found);
    // Position 3 exists in the caller's array as padding, but the entry has three nodes, so valid
    // positions are 0 to 2.
    decor->GetValue(a, 3, &found);
    EXPECT_FALSE(found) << "node beyond the entry's three";
    decor->GetValue(a, -1, &found);
    EXPECT_FALSE(found);
    // A miss returns 0.0, which could also be a real value, so callers have to look at the flag
    // and not at the number.
    EXPECT_EQ(decor->GetValue(unknown, 0, &found), 0.0);
    EXPECT_FALSE(found);

    decor->SetValue(a, 0, 7.5);
    // This write and the next one miss, one by element and one by position. Both are ignored
    // without an error and add no entry.
    decor->SetValue(unknown, 0, 1.0);
    decor->SetValue(a, 5, 1.0);
    // Taken again because a view is a copy from the time of the call; the earlier one still holds
    // the old values.
    view = vorn_sandbox::View(Tag(decor));
    EXPECT_EQ(view->entries[0].values, (std::vector<double>{7.5, 0.2, 0.3}));
    EXPECT_EQ(view->entries[2].values, (std::vector<double>{-1, -2, -3})) << "first match only";
}

// Goes over each live object twice, once through the copying view and once through the reads that
// give access in place, and expects the same content from both.
TEST_F(HostTest, ReadingInPlaceGivesWhatTheViewCopiesForEveryObject) {
    TransMesh* mesh = Mesh(Owner());
    TransNode* nodes[4] = {Node(11, 1, 2, 3), Node(12, -4, 5, 6), Node(13), Node(14)};
    TransElem* quad =
        KRV::CaeFem::TransElemFactory::object(Owner(), 21, SFOM_neutral_elm_quad4, 4, nodes);
    // Brings three nodes of its own besides the four made above, and gives the mesh a second
    // element type.
    TransElem* triangle = Triangle(22);
    TransElem* both[2] = {quad, triangle};
    mesh->AddElements(2, both);
    unsigned int elem_tags[3] = {Tag(quad), Tag(triangle), Tag(quad)};
    // Different counts give the slots runs of different lengths, so a reader that assumed a fixed
    // stride would land in the wrong place. The last slot repeats the quad with just two nodes.
    int nodes_per[3] = {4, 3, 2};
    unsigned int tags[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 0}, {8, 9, 0, 0}};
    double values[3][4] = {{0.5, 1.5, 2.5, 3.5}, {-1, -2, -3, 0}, {7, 8, 0, 0}};
    unsigned int* tag_lists[3] = {tags[0], tags[1], tags[2]};
    double* value_lists[3] = {values[0], values[1], values[2]};
    ColorByElNodeDecor* decor = KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(
        Owner(), 3, elem_tags, nodes_per, tag_lists, value_lists, 0.25);
    mesh->GetRendMesh()->SetDecor(decor);
    decor->SetValue(triangle, 1, 9.5);  // read where it lies: the change is seen
    vorn_sandbox::Config().render_mesh = false;
    // Made after the switch was turned off and so without a render mesh, while the first mesh
    // keeps its own. The loop below meets both sorts.
    TransMesh* bare_mesh = Mesh(Owner());

    int checked = 0;
    for (unsigned int tag : vorn_sandbox::LiveTags()) {
        SCOPED_TRACE("tag " + std::to_string(tag));
        auto const view = vorn_sandbox::View(tag);
        ASSERT_TRUE(view);
        vorn_sandbox::MeshRead mesh_read;
        vorn_sandbox::NodeRead node_read;
        vorn_sandbox::ElementRead element_read;
        vorn_sandbox::DecorRead decor_read;
        // All four reads are tried on each object, and each must succeed for its own kind and
        // refuse the others.
        ASSERT_EQ(vorn_sandbox::ReadMesh(tag, mesh_read), view->kind == Kind::Mesh);
        ASSERT_EQ(vorn_sandbox::ReadNode(tag, node_read), view->kind == Kind::Node);
        ASSERT_EQ(vorn_sandbox::ReadElement(tag, element_read), view->kind == Kind::Element);
        ASSERT_EQ(vorn_sandbox::ReadDecoration(tag, decor_read), view->kind == Kind::Decoration);
        if (view->kind == Kind::Mesh) {
            EXPECT_EQ(mesh_read.type, view->type);
            EXPECT_EQ(
                std::vector<unsigned int>(mesh_read.elements.begin(), mesh_read.elements.end()),
                view->elements);
            EXPECT_EQ(mesh_read.render, view->render.has_value());
            // A mesh without a render mesh reads as decoration 0, the same as one whose render
            // mesh has no decoration. The render flag tells the two apart.
            EXPECT_EQ(mesh_read.decor, view->render ? view->render->decor : 0u);
        } else if (view->kind == Kind::Node) {
            EXPECT_EQ(node_read.label, view->label);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(node_read.xyz[k], view->xyz[k]);
        } else if (view->kind == Kind::Element) {
            EXPECT_EQ(element_read.label, view->label);
            EXPECT_EQ(element_read.type, view->type);
            EXPECT_EQ(
                std::vector<unsigned int>(element_read.nodes.begin(), element_read.nodes.end()),
                view->nodes);
        } else if (view->kind == Kind::Decoration) {
            EXPECT_EQ(decor_read.scale, view->scale);
            // Fatal, because the loop indexes the slots by the number of entries in the view.
            ASSERT_EQ(decor_read.slots.size, view->entries.size());
            for (std::size_t e = 0; e < view->entries.size(); ++e) {
                // A slot describes a run in two flat arrays shared by the whole decoration:
                // `count` items from position `first`, in the node tags and the values alike.
                vorn_sandbox::DecorSlot const& slot = decor_read.slots[e];
                EXPECT_EQ(slot.elem, view->entries[e].elem);
                // The end of the run is checked before iterators are formed from it, since going
                // beyond the array would be undefined behaviour.
                ASSERT_LE(slot.first + static_cast<std::size_t>(slot.count),
                          decor_read.values.size);
                EXPECT_EQ(std::vector<unsigned int>(
                              decor_read.node_tags.begin() + slot.first,
                              decor_read.node_tags.begin() + slot.first + slot.count),
                          view->entries[e].nodes);
                EXPECT_EQ(std::vector<double>(decor_read.values.begin() + slot.first,
                                              decor_read.values.begin() + slot.first + slot.count),
                          view->entries[e].values);
            }
        }
        ++checked;
    }
    // Guards against a loop that passes because it had next to nothing to visit.
    EXPECT_GE(checked, 11);  // two meshes, eight nodes, two elements, the decoration and more

    vorn_sandbox::MeshRead bare;
    ASSERT_TRUE(vorn_sandbox::ReadMesh(Tag(bare_mesh), bare));
    EXPECT_FALSE(bare.render);
    EXPECT_EQ(bare.decor, 0u);
    vorn_sandbox::DecorRead read;
    ASSERT_TRUE(vorn_sandbox::ReadDecoration(Tag(decor), read));
    // Slot 1 is the triangle's, and adding 1 to its start gives the position that SetValue changed
    // before the read.
    EXPECT_EQ(read.values[read.slots[1].first + 1], 9.5);

    // Nothing, a deleted object or an object of another kind: false, and `out` as it was.
    vorn_sandbox::NodeRead kept;
    // A marker value: a failed read that cleared or filled the structure would change it.
    kept.label = 77;
    unsigned int const gone = Tag(nodes[3]);
    vorn_sandbox::DeleteNow(gone);
    // In this order: no object, a deleted node, a live element, and a tag beyond those given so
    // far.
    for (unsigned int tag : {0u, gone, Tag(quad), vorn_sandbox::NextTag() + 5}) {
        EXPECT_FALSE(vorn_sandbox::ReadNode(tag, kept)) << "tag " << tag;
        EXPECT_EQ(kept.label, 77);
    }
}

// With 3000 elements a lookup has many chances to mix entries up. Each element has its own values,
// so a wrong hit shows as a wrong number; quarters and halves are exact in binary, which allows
// comparing for equality.
TEST_F(HostTest, DecorationLookupHoldsAcrossManyElements) {
    std::vector<TransElem*> elems;
    std::vector<unsigned int> elem_tags;
    for (int i = 0; i < 3000; ++i) {
        elems.push_back(Triangle(i + 1));
        elem_tags.push_back(Tag(elems.back()));
    }
    std::vector<int> nodes_per(elems.size(), 3);
    std::vector<std::vector<double>> values(elems.size());
    std::vector<double*> value_lists;
    for (std::size_t i = 0; i < elems.size(); ++i) {
        values[i] = {double(i), double(i) + 0.25, double(i) + 0.5};
        // Keeps a pointer into the inner vector. That works because the outer vector got its full
        // size before the loop and no inner one changes after its pointer is taken.
        value_lists.push_back(values[i].data());
    }
    // The node tag lists are null here: the values can be looked up without them, by element and
    // position.
    ColorByElNodeDecor* decor = KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(
        Owner(), static_cast<int>(elems.size()), elem_tags.data(), nodes_per.data(), nullptr,
        value_lists.data(), 1.0);
    bool found = false;
    for (std::size_t i = 0; i < elems.size(); ++i) {
        ASSERT_EQ(decor->GetValue(elems[i], 1, &found), double(i) + 0.25) << "element " << i;
        ASSERT_TRUE(found);
    }
}

// ---------------------------------------------------------------------------------------------
// Errors

TEST_F(HostTest, ExceptionOperationsFillOneRecordEach) {
    std::runtime_error standard("disk on fire");
    // Turns a standard exception into the host's kind with the same text. The three calls below
    // act on that one object and must end up in one record.
    KRV::Error::Exception const& converted = KRV::Error::Severe::Convert(standard);
    EXPECT_STREQ(converted.what(), "disk on fire");
    converted.SetLocation("vorn_cae\\no\\ind\\qx_thickness_cae", 223, 0);
    converted.Report();
    converted.Acknowledge(0);
    // Given a location but never reported or acknowledged, so its record shows the initial state:
    // not reported, and acknowledge flags of -1, which cannot be confused with the 0 passed above.
    KRV::Error::Exception("second").SetLocation("other", 7, 0);

    auto const& errors = vorn_sandbox::Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message, "disk on fire");
    EXPECT_EQ(errors[0].file, "vorn_cae\\no\\ind\\qx_thickness_cae");
    EXPECT_EQ(errors[0].line, 223);
    EXPECT_EQ(errors[0].location_flags, 0);
    EXPECT_TRUE(errors[0].reported);
    EXPECT_EQ(errors[0].acknowledge_flags, 0);
    EXPECT_EQ(errors[1].message, "second");
    EXPECT_FALSE(errors[1].reported);
    EXPECT_EQ(errors[1].acknowledge_flags, -1);

    std::string long_message(300, 'x');
    std::runtime_error wordy(long_message);
    // Messages are cut at 127 characters, so 300 come back shortened and a longer text must not be
    // expected whole.
    EXPECT_EQ(std::strlen(KRV::Error::Severe::Convert(wordy).what()), 127u);
}

// ---------------------------------------------------------------------------------------------
// Registries

TEST_F(HostTest, RegistrantsAddAndWithdrawTheirEntriesAndSurviveReset) {
    // Baselines, because these counters and the registry are not cleared by a reset and may
    // already hold entries from elsewhere in the program. The checks below use differences.
    int constructed = vorn_sandbox::RegistrantConstructions();
    int destroyed = vorn_sandbox::RegistrantDestructions();
    std::size_t entries = vorn_sandbox::Registry().size();
    int object = 0;
    std::string key = "sandbox.test.key";
    bool found = false;
    {
        // The inner block sets the registrants' lifetime: each adds its entry when constructed and
        // withdraws it when destroyed at the closing brace.
        KRV::System::LibraryCallbackRegistrant with_object(key.c_str(), &object);
        KRV::System::LibraryCallbackRegistrant with_null("sandbox.test.null", nullptr);
        key[0] = 'X';  // the registry keeps its own copy of the key
        // Done while both registrants are alive. Their entries must survive, since nothing would
        // add them again.
        vorn_sandbox::Reset();
        EXPECT_EQ(KRV::System::FindLibraryCallback("sandbox.test.key", &found), &object);
        EXPECT_TRUE(found);
        EXPECT_EQ(KRV::System::FindLibraryCallback("sandbox.test.null", &found), nullptr);
        EXPECT_TRUE(found) << "a null object is registered all the same";
        EXPECT_EQ(vorn_sandbox::Registry().size(), entries + 2);
        // New entries go to the end, so the last one belongs to the registrant constructed last.
        EXPECT_EQ(vorn_sandbox::Registry().back().key, "sandbox.test.null");
        EXPECT_EQ(vorn_sandbox::RegistrantConstructions(), constructed + 2);
    }
    EXPECT_EQ(KRV::System::FindLibraryCallback("sandbox.test.key", &found), nullptr);
    // The flag is what separates this case from the null object above: the returned pointer is
    // null in both.
    EXPECT_FALSE(found);
    EXPECT_EQ(vorn_sandbox::Registry().size(), entries);
    EXPECT_EQ(vorn_sandbox::RegistrantDestructions(), destroyed + 2);

    int localisation_destroyed = vorn_sandbox::LocalisationDestructions();
    { KRV::System::L10N::LibraryRegistrant announced("sandbox_test_library"); }
    // Read after the registrant is gone: unlike registry entries, the name of an announced library
    // stays in the list.
    EXPECT_EQ(vorn_sandbox::LocalisedLibraries().back(), "sandbox_test_library");
    EXPECT_EQ(vorn_sandbox::LocalisationDestructions(), localisation_destroyed + 1);
}

}  // namespace
}  // namespace vorn_test

// The fixture every test starts from: a fresh sandbox with a work part and a root part, a record
// built from a description and released at the end, and small helpers to read the call trace.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "host/sandbox_host.h"
#include "krv_system.h"
#include "krv_tooling_create_mesh.h"
#include "loader/plugin_loader.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_test {

using vorn_sandbox::RecordDesc;
using vorn_sandbox::TraceEntry;

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        vorn_sandbox::Reset();
        work_part_ = vorn_sandbox::AddObject(vorn_sandbox::Kind::Part);
        root_part_ = vorn_sandbox::AddObject(vorn_sandbox::Kind::Part);
        vorn_sandbox::Config().work_part = work_part_;
        vorn_sandbox::Config().root_part = root_part_;
    }

    void TearDown() override {
        vorn_sandbox::SetTracing(false);
        vorn_sandbox::ClearFault();
        vorn_sandbox::ReleaseRecord(record_);
        record_ = nullptr;
        EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u) << "allocations left after the release";
    }

    /// Builds the record under test; the fixture releases it.
    QX_THICKNESS_data_s* Build(RecordDesc const& desc) {
        vorn_sandbox::ReleaseRecord(record_);
        record_ = vorn_sandbox::BuildRecord(desc);
        return record_;
    }

    /// Starts a fresh trace.
    static void StartTrace() {
        vorn_sandbox::ClearTrace();
        vorn_sandbox::SetTracing(true);
    }

    /// The traced calls of `op`, in order.
    static std::vector<TraceEntry> Calls(std::string const& op) {
        std::vector<TraceEntry> calls;
        for (TraceEntry const& entry : vorn_sandbox::Trace()) {
            if (entry.op == op) calls.push_back(entry);
        }
        return calls;
    }

    /// The names of the traced calls, in order.
    static std::vector<std::string> Ops() {
        std::vector<std::string> ops;
        for (TraceEntry const& entry : vorn_sandbox::Trace())
            ops.push_back(entry.op);
        return ops;
    }

    /// An integer argument of a traced call.
    static std::int64_t IntArg(TraceEntry const& entry, std::string const& name) {
        for (auto const& arg : entry.args) {
            if (arg.first == name) return std::get<std::int64_t>(arg.second);
        }
        ADD_FAILURE() << entry.op << " has no argument " << name;
        return 0;
    }

    /// A real argument of a traced call.
    static double RealArg(TraceEntry const& entry, std::string const& name) {
        for (auto const& arg : entry.args) {
            if (arg.first == name) return std::get<double>(arg.second);
        }
        ADD_FAILURE() << entry.op << " has no argument " << name;
        return 0;
    }

    unsigned int work_part_ = 0;
    unsigned int root_part_ = 0;
    QX_THICKNESS_data_s* record_ = nullptr;
};

/// A fresh sandbox with the shipped plug-in loaded at run time, as the host loads it, and the
/// interface object it registered. Derived fixtures return from their `SetUp` when this one failed
/// (`HasFatalFailure()`).
class LoadedPluginTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        ASSERT_TRUE(library_.Load(VORN_CAE_PLUGIN_PATH)) << library_.Error();
        bool found = false;
        void* object =
            KRV::System::FindLibraryCallback(typeid(KRV::Tooling::ICreateMesh).name(), &found);
        ASSERT_TRUE(found) << "nothing registered under "
                           << typeid(KRV::Tooling::ICreateMesh).name();
        ASSERT_NE(object, nullptr);
        create_mesh_ = static_cast<KRV::Tooling::ICreateMesh*>(object);
    }

    void TearDown() override {
        SandboxTest::TearDown();
        library_.Unload();
    }

    vorn_sandbox::PluginLibrary library_;
    KRV::Tooling::ICreateMesh* create_mesh_ = nullptr;
};

/// The source file the library stamps on an exception it caught while building a mesh.
constexpr char kSourceFile[] = R"(vorn_cae\no\ind\qx_thickness_cae)";
static_assert(sizeof(kSourceFile) == 33, "32 characters, three of them backslashes, no newline");

/// True when the two doubles are the same bits: tells -0.0 from +0.0 and matches NaN with NaN.
inline bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace vorn_test

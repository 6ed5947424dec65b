// The fixture every test starts from: a fresh sandbox with a work part and a root part, a record
// built from a description and released at the end; the call trace is read with trace_reading.h.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/sandbox_host.h"
#include "loader/loaded_plugin.h"
#include "thickness/thickness_stand_in.h"
#include "trace_reading.h"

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
        std::string detail;
        ASSERT_EQ(plugin_.Load(VORN_CAE_PLUGIN_PATH, detail), vorn_sandbox::LoadFailure::None)
            << detail;
        ASSERT_TRUE(plugin_.interface_registered)
            << "nothing registered under " << vorn_sandbox::InterfaceKey();
        ASSERT_NE(plugin_.create_mesh, nullptr);
    }

    void TearDown() override {
        SandboxTest::TearDown();
        plugin_.Unload();
    }

    vorn_sandbox::LoadedPlugin plugin_;
};

/// The source file the library stamps on an exception it caught while building a mesh.
constexpr char kSourceFile[] = R"(vorn_cae\no\ind\qx_thickness_cae)";
static_assert(sizeof(kSourceFile) == 33, "32 characters, three of them backslashes, no newline");

/// True when the two doubles are the same bits: tells -0.0 from +0.0 and matches NaN with NaN.
inline bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace vorn_test

// Loading the shipped plug-in: what it registers with the host at load, and what unloading it
// withdraws and leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/sandbox_host.h"
#include "krv_system.h"
#include "krv_tooling_create_mesh.h"
#include "loader/loaded_plugin.h"
#include "loader/plugin_loader.h"

namespace {

// The found flag and the object pointer are reported separately, so a registration that holds a
// null object still counts as registered. The pointer is written only when the caller passes
// somewhere to put it.
bool Registered(void** object = nullptr) {
    bool found = false;
    void* registered = KRV::System::FindLibraryCallback(vorn_sandbox::InterfaceKey(), &found);
    if (object != nullptr) *object = registered;
    return found;
}

// Counts repeats instead of answering yes or no. Callers take the count before a load and expect
// exactly one more after it, so names announced earlier do not disturb the result.
int LocalisedAs(std::string const& name) {
    std::vector<std::string> const names = vorn_sandbox::LocalisedLibraries();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

class LoadRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { vorn_sandbox::Reset(); }
    void TearDown() override { vorn_sandbox::Reset(); }

    // A failed ASSERT returns from this helper only, so the calling test carries on to its own
    // checks.
    void Load() { ASSERT_TRUE(plugin_.Load(VORN_CAE_PLUGIN_PATH)) << plugin_.Error(); }

    vorn_sandbox::PluginLibrary plugin_;
};

TEST_F(LoadRegistrationTest, LoadingRegistersTheInterfaceObjectUnderItsTypeName) {
    ASSERT_FALSE(Registered()) << "registered before the plug-in was loaded";
    std::size_t const allocations_before = vorn_sandbox::CppMemoryStats().allocations;

    Load();

    void* object = nullptr;
    ASSERT_TRUE(Registered(&object));
    ASSERT_NE(object, nullptr);
    // The interface object is one interface pointer big and comes from the host's allocator.
    vorn_sandbox::CppMemoryAccount const memory = vorn_sandbox::CppMemoryStats();
    // Must stop the test when it fails, because the next check reads the last recorded size and
    // needs the list to have one.
    ASSERT_EQ(memory.allocations, allocations_before + 1);
    EXPECT_EQ(memory.sizes.back(), sizeof(void*));
    EXPECT_NE(
        dynamic_cast<KRV::Tooling::ICreateMesh*>(static_cast<KRV::Tooling::ICreateMesh*>(object)),
        nullptr);
}

TEST_F(LoadRegistrationTest, RegistrationGoesAheadWithANullObjectWhenTheAllocatorHasNone) {
    vorn_sandbox::Config().allocator_null = true;

    Load();

    // Starts from a non-null value, so that a null afterwards can only have been written by the
    // lookup.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_TRUE(Registered(&object));
    EXPECT_EQ(object, nullptr);
}

TEST_F(LoadRegistrationTest, UnloadingWithdrawsTheRegistrationOnceAndKeepsTheObject) {
    Load();
    // The counters are read after the load, so the differences below belong to the unload alone:
    // one registrant destroyed, none constructed and nothing given back to the allocator.
    int const constructions = vorn_sandbox::RegistrantConstructions();
    int const destructions = vorn_sandbox::RegistrantDestructions();
    std::size_t const deallocations = vorn_sandbox::CppMemoryStats().deallocations;

    plugin_.Unload();

    EXPECT_FALSE(Registered());
    EXPECT_EQ(vorn_sandbox::RegistrantDestructions(), destructions + 1);
    EXPECT_EQ(vorn_sandbox::RegistrantConstructions(), constructions);
    EXPECT_EQ(vorn_sandbox::CppMemoryStats().deallocations, deallocations)
        << "the interface object must outlive the library";
}

TEST_F(LoadRegistrationTest, TheLibraryIsLocalisedUnderItsNameAndNeverWithdrawn) {
    int const announced = LocalisedAs("libvorn_cae");
    int const destroyed = vorn_sandbox::LocalisationDestructions();

    Load();
    EXPECT_EQ(LocalisedAs("libvorn_cae"), announced + 1);
    plugin_.Unload();

    // Withdrawing the localisation would raise this count. The name therefore stays listed once
    // more than before the load, even with the library gone.
    EXPECT_EQ(vorn_sandbox::LocalisationDestructions(), destroyed);
    EXPECT_EQ(LocalisedAs("libvorn_cae"), announced + 1);
}

TEST_F(LoadRegistrationTest, ReloadingRegistersAFreshObject) {
    Load();
    plugin_.Unload();
    // Without this check, a registration left over from the first load would satisfy the checks
    // after the second one.
    ASSERT_FALSE(Registered());

    Load();

    void* object = nullptr;
    EXPECT_TRUE(Registered(&object));
    EXPECT_NE(object, nullptr);
}

}  // namespace

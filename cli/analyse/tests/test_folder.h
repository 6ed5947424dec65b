// For each test of the analyse command a folder of its own, so that tests run side by side (as
// ctest runs them, each in a process of its own, or two checkouts' test runs at once) never write
// into each other's files, and the options of a quick run into it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "analyse/analyse_run.h"

namespace vorn_analyse_test {

/// A new, empty folder in the test's temporary folder, named `prefix`, the running test's suite
/// and name and a random number, so that the same test run twice at once gets two folders.
inline std::filesystem::path FreshTestFolder(std::string const& prefix) {
    auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    std::random_device entropy;
    std::filesystem::path const folder = std::filesystem::path(::testing::TempDir()) /
                                         (prefix + name + "_" + std::to_string(entropy()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

/// Options of a quick run into `folder`/out: the plug-in of this build, small pictures, two
/// threads.
inline vorn_analyse::AnalyseOptions QuickRunOptions(std::filesystem::path const& folder) {
    vorn_analyse::AnalyseOptions options;
    options.plot.out_dir = (folder / "out").string();
    options.plot.plugin_path = VORN_CAE_PLUGIN_PATH;
    options.plot.width = 400;
    options.plot.height = 300;
    options.thickness.threads = 2;
    return options;
}

}  // namespace vorn_analyse_test

// The tests never run the library with the source tree as their current folder: it writes its
// key files and its list of decrypted files there, and such files must never reach the
// repository. Every test program refuses to start in the source tree, and fails the test that
// went there or left such a file in it, naming the folder. The helpers of the tests that run the
// library or a program (the fixtures, spawn) call refuseSourceTree() first.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace varkel::test {

// The source tree: VARKEL_TEST_SOURCE_TREE when set (the guard's own test points it at a
// scratch folder), else the tree the tests were built from.
inline std::filesystem::path sourceTree() {
    const char* pointed = std::getenv("VARKEL_TEST_SOURCE_TREE");
    return std::filesystem::weakly_canonical(pointed != nullptr ? pointed : VARKEL_SOURCE_DIR);
}

inline bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

// The current folder when it lies inside the source tree (and not in the build folder, which
// may lie there too but is never committed); empty otherwise.
inline std::string currentFolderInSourceTree() {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::weakly_canonical(std::filesystem::current_path(ec));
    if (!inside(here, sourceTree()) || inside(here, std::filesystem::weakly_canonical(VARKEL_BINARY_DIR))) return {};
    return here.string();
}

inline void refuseSourceTree() {
    if (const std::string folder = currentFolderInSourceTree(); !folder.empty())
        throw std::runtime_error("the library must not run with the source tree as its current folder: " + folder);
}

// What the library leaves in its current folder.
inline constexpr const char* kLibraryFiles[] = {"k1.bin", "k1.txt", "k1.bcr", "k1.brs",    "k1.tcr", "k1.trs",
                                                "k2.bin", "k2.txt", "k3.bin", "k3.txt",    "k4.bin", "k4.txt",
                                                "k5.bin", "k5.txt", "k6.dat", "Vrkdec.dat"};

class SourceTreeGuard : public ::testing::EmptyTestEventListener, public ::testing::Environment {
public:
    void SetUp() override {
        if (const std::string folder = currentFolderInSourceTree(); !folder.empty())
            GTEST_FAIL() << "the tests must not run with the source tree as their current folder: " << folder;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (const std::string folder = currentFolderInSourceTree(); !folder.empty())
            ADD_FAILURE() << "the test left the source tree as the current folder: " << folder;
        for (const char* name : kLibraryFiles) {
            for (const auto& folder : {sourceTree(), sourceTree() / "tests"}) {
                if (std::filesystem::exists(folder / name))
                    ADD_FAILURE() << "the library ran in the source tree: " << (folder / name).string();
            }
        }
    }
};

inline bool installSourceTreeGuard() {
    auto* guard = new SourceTreeGuard;
    ::testing::UnitTest::GetInstance()->listeners().Append(guard);
    // The environment is owned by gtest too; a second object, so that each is deleted once.
    ::testing::AddGlobalTestEnvironment(new SourceTreeGuard);
    return true;
}
inline const bool kSourceTreeGuardInstalled = installSourceTreeGuard();

}  // namespace varkel::test

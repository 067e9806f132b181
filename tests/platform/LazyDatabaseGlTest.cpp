// The settings store's database library is mapped only once a store is opened: a program
// that never reads a setting does not load it at its start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/RegistryStore.h"
#include "support/OwnProcess.h"
#include "support/TempFolder.h"

namespace {

constexpr const char* kDatabaseInnerVariable = "KIVORA_LAZY_DATABASE_INNER";

}  // namespace

TEST(LazyDatabaseGlTest, TheDatabaseLibraryIsLoadedWhenAStoreOpens) {
    int status = 0;
    EXPECT_TRUE(RunTestInOwnProcess("LazyDatabaseGlTest.Inner_LoadsWithTheFirstStore",
                                    {std::string(kDatabaseInnerVariable) + "=1"}, &status))
        << "the inner test failed (status " << status << ")";
}

// Run by the test above in a process of its own.
TEST(LazyDatabaseGlTest, Inner_LoadsWithTheFirstStore) {
    if (!std::getenv(kDatabaseInnerVariable)) GTEST_SKIP() << "run by the test above";
    ASSERT_FALSE(LibraryMapped("libsqlite3")) << "mapped before any store was opened";
    ScopedRegistry registry;
    auto store = platform::RegistryStore::ForCurrentUser();
    ASSERT_TRUE(store->IsOpen()) << store->Problem();
    EXPECT_TRUE(LibraryMapped("libsqlite3"));
    ASSERT_TRUE(store->SetString(platform::RegistryRoot::CurrentUser, "Software\\Test", "name",
                                 "value"));
    EXPECT_EQ(store->GetString(platform::RegistryRoot::CurrentUser, "Software\\Test", "name"),
              "value");
}

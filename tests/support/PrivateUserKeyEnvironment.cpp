// Every test of a program that links this runs with HKEY_CURRENT_USER
// redirected to a private key of its process: filter objects read the
// user's settings key when they are made and write it when they go, and
// ctest runs the cases of every program side by side.
#include <memory>

#include <gtest/gtest.h>

#include "PrivateRegistryKey.h"

namespace {

class PrivateUserKeyEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_key = std::make_unique<PrivateRegistryKey>(HKEY_CURRENT_USER);
        ASSERT_TRUE(m_key->IsActive()) << "HKEY_CURRENT_USER cannot be redirected (error " << m_key->Error() << ")";
    }
    void TearDown() override { m_key.reset(); }

private:
    std::unique_ptr<PrivateRegistryKey> m_key;
};

// Registered while the program's static objects are built, before
// RUN_ALL_TESTS.
::testing::Environment* const g_privateUserKey = ::testing::AddGlobalTestEnvironment(new PrivateUserKeyEnvironment);

}  // namespace

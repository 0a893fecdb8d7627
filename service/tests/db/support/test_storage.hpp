// Storage for tests, real on both backends: SQLite files in a fresh temporary folder, or, when
// CVL_TEST_POSTGRES_URL names a server (a role that may create roles and databases), databases
// and roles under a random name prefix that TearDown removes again.
//
// Cases that must hold on both backends use BackendTest and are instantiated with
// CVL_BOTH_BACKENDS; cases for one backend use CVL_SQLITE_ONLY or CVL_POSTGRES_ONLY. Their names
// end in /sqlite or /postgres, which is how the PostgreSQL suite picks its cases.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "db/secret_box.hpp"
#include "db/tenant_store.hpp"
#include "support/temp_folder.hpp"

namespace cvl::service::db {

// Test names and messages show "sqlite" or "postgres".
inline void PrintTo(Backend backend, std::ostream* out) { *out << backend_name(backend); }

}  // namespace cvl::service::db

namespace cvl::service::db::testing {

std::optional<std::string> postgres_url();

using cvl::testing::TempFolder;

TenantCode code(std::string_view text);

// Unwraps a Result in a test; a failure stops the test with the error's text.
#define CVL_ASSERT_OK(expression)                                                  \
  do {                                                                             \
    const auto& cvl_assert_result_ = (expression);                                 \
    ASSERT_TRUE(cvl_assert_result_.ok()) << cvl_assert_result_.error().message;    \
  } while (false)

class BackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;

  Backend backend() const { return GetParam(); }

  // The store over this test's storage, opened once (control migrations applied).
  TenantStore& store();
  // Another store over the same storage: a restarted service or a second process.
  Result<std::unique_ptr<TenantStore>> open_store();
  // A new, empty database (no migrations) for statements of the test's own.
  Db bare_db();
  // A tenant whose storage exists and is migrated.
  std::shared_ptr<Db> provisioned(std::string_view tenant_code);

  std::shared_ptr<SecretBox> secrets_;
  std::string prefix_;  // PostgreSQL names of this test
  std::unique_ptr<TempFolder> folder_;

 private:
  std::unique_ptr<TenantStore> store_;
  int bare_count_ = 0;
};

std::string backend_test_name(const ::testing::TestParamInfo<Backend>& info);

#define CVL_BOTH_BACKENDS(suite)                                                               \
  INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                    \
                           ::testing::Values(::cvl::service::db::Backend::Sqlite,               \
                                             ::cvl::service::db::Backend::Postgres),            \
                           ::cvl::service::db::testing::backend_test_name)

#define CVL_POSTGRES_ONLY(suite)                                                      \
  INSTANTIATE_TEST_SUITE_P(Backends, suite,                                           \
                           ::testing::Values(::cvl::service::db::Backend::Postgres),   \
                           ::cvl::service::db::testing::backend_test_name)

#define CVL_SQLITE_ONLY(suite)                                                        \
  INSTANTIATE_TEST_SUITE_P(Backends, suite,                                           \
                           ::testing::Values(::cvl::service::db::Backend::Sqlite),     \
                           ::cvl::service::db::testing::backend_test_name)

}  // namespace cvl::service::db::testing

// Backup and restore as the operator runs them: `backup` while the real program serves and posts,
// `restore` into a fresh data folder, and the refusals that keep a live workspace safe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/backup_schedule.hpp"
#include "app/serve.hpp"
#include "app/tenant_backup.hpp"
#include "auth/password.hpp"
#include "db/postgres_db.hpp"
#include "demo_service.hpp"
#include "posting_checks.hpp"
#include "support/temp_folder.hpp"
#include "tenancy/provisioning.hpp"
#include "tenancy/registration.hpp"

namespace cvl::service::app {
namespace {

namespace fs = std::filesystem;
using namespace demo_service;

// Runs the operator's backup and restore commands end to end and judges them by exit code, printed
// text and the databases they leave behind. Each test works in its own temporary folder: a
// workspace is provisioned or seeded there, the command helper runs the program against a data
// folder, and the result is read by opening the storage again. Changes made between a backup and
// its restore show which copy of the data a workspace holds. Stores opened by a test are closed
// before a command works on the same folder, so the order of the scopes matters.
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Without a URL only the data folder is passed, which selects SQLite storage; with one, the same
// folder is used together with the PostgreSQL server.
std::vector<std::string> storage_arguments(const fs::path& data, const char* postgres_url) {
  std::vector<std::string> arguments{"--data", data.string()};
  if (postgres_url != nullptr) arguments.insert(arguments.end(), {"--postgres", postgres_url});
  return arguments;
}

// The storage options go after the subcommand's own, so {"backup", "--tenant", "acme"} becomes
// backup --tenant acme --data and the folder. The vector is taken by value because it is extended
// here.
Outcome command(const fs::path& scratch, std::vector<std::string> arguments, const fs::path& data,
                const char* postgres_url = nullptr) {
  for (auto& argument : storage_arguments(data, postgres_url)) arguments.push_back(std::move(argument));
  return run(scratch, arguments);
}

// A freshly set-up workspace `code`, through the same provisioning a registration runs.
void provision(db::TenantStore& store, const std::string& code) {
  const Json form = {{"legalName", "Acme Pharma"},          {"stateCode", "29"},     {"phone", "9876543210"},
                     {"tenantCode", code},                  {"adminFullName", "Ann"}, {"adminEmail", "ann@acme.example"},
                     {"adminUsername", "ann"},              {"adminPassword", "Acme12345678"}};
  auto registration = tenancy::read_registration(form);
  // The ASSERT macros return without a value, so this helper has to be void. They leave only the
  // helper: the test is marked failed, but its caller carries on.
  ASSERT_TRUE(registration.ok());
  auto hash = auth::hash_password(registration->password);
  // The job is stored first and then run by its id, so the provisioner must be given the same
  // store that holds it.
  auto job = tenancy::create_provisioning_job(store, *registration, *hash);
  ASSERT_TRUE(job.ok());
  tenancy::Provisioner provisioner(store);
  ASSERT_TRUE(provisioner.run(job->job_id).ok());
}

// Answers an error as its message in parentheses instead of failing here, so the caller's
// EXPECT_EQ prints the reason next to the name it expected.
std::string company_name(db::TenantStore& store, const std::string& code) {
  auto tenant = store.open(*db::TenantCode::parse(code));
  if (!tenant) return "(" + tenant.error().message + ")";
  auto row = (*tenant)->query_one("SELECT legal_name FROM company");
  return row ? row->text("legal_name") : "(" + row.error().message + ")";
}

TEST(TenantBackupTest, ABackupTakenWhilePostingRestoresIntoAFreshFolderWithEveryAcknowledgedBill) {
  cvl::testing::TempFolder temp;
  const SeededDemo demo = seeded_demo(temp.path());
  ASSERT_FALSE(demo.password.empty());
  ASSERT_GE(demo.work.products.size(), 30u);
  const fs::path& data = demo.data;
  const std::string& password = demo.password;
  const Workload& work = demo.work;

  const fs::path file = temp.path() / "demo.cvlbak";
  std::vector<int> before_backup;  // acknowledged before the backup began: all must be in it
  {
    Service service(data);
    ASSERT_GT(service.port(), 0);
    const std::string token = sign_in(service.port(), password);
    ASSERT_FALSE(token.empty());
    // Guards acknowledged, which the poster thread appends to while the test thread reads its size
    // and copies it.
    std::mutex mutex;
    std::vector<int> acknowledged;
    std::atomic<bool> stop{false};
    std::thread poster([&] {
      // The upper bound ends the thread even if stop is not set; normally the flag ends it between
      // two bills.
      for (int n = 0; n < 100'000 && !stop; ++n) {
        const int status = post_paid(service.port(), token, work.bill(n), "backup-" + std::to_string(n));
        if (status != 201) {
          ADD_FAILURE() << "bill " << n << " answered " << status;
          return;
        }
        // Reached only after a 201, so the list holds no bill that the service did not
        // acknowledge.
        std::lock_guard lock(mutex);
        acknowledged.push_back(n);
      }
    });
    for (;;) {
      {
        // The lock is released before the sleep below; held through it, it would keep the poster
        // from recording bills.
        std::lock_guard lock(mutex);
        if (acknowledged.size() >= 10) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
      // The copy has to be taken before the backup starts. A bill acknowledged later may or may
      // not be in the backup, so the test demands nothing of it.
      std::lock_guard lock(mutex);
      before_backup = acknowledged;
    }
    const Outcome backed_up = command(temp.path(), {"backup", "--tenant", "demo", "--out", file.string()}, data);
    // Only EXPECT is used while the poster runs: an ASSERT would return with the thread still
    // joinable, and destroying a joinable std::thread terminates the program.
    EXPECT_EQ(backed_up.code, 0) << backed_up.err;
    EXPECT_TRUE(contains(backed_up.out, "Backed up workspace demo")) << backed_up.out;
    // The loop went on while the copy was taken: the service was not held up by it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    // Joined before the mutex is taken: the poster may still need the lock to record its last
    // bill, and joining while holding it would deadlock.
    poster.join();
    std::lock_guard lock(mutex);
    EXPECT_GT(acknowledged.size(), before_backup.size());
  }

  // Nothing in the test creates this folder, so the restore has to set up the whole data folder
  // itself.
  const fs::path fresh = temp.path() / "restored";
  const Outcome restored = command(temp.path(), {"restore", "--from", file.string()}, fresh);
  ASSERT_EQ(restored.code, 0) << restored.err;
  EXPECT_TRUE(contains(restored.out, "Restored workspace demo")) << restored.out;

  auto tenant = open_demo(fresh);
  ASSERT_TRUE(tenant);
  for (int n : before_backup) {
    // The bill's note identifies it in the restored database: bill 7 is looked up as "Crash run
    // 7".
    auto row = tenant->query_optional("SELECT status FROM sales_invoices WHERE notes = :notes",
                                      {{"notes", "Crash run " + std::to_string(n)}});
    ASSERT_TRUE(row.ok());
    // The line above checks that the query ran, this one that it found a row; a lost bill is a
    // successful query without a row.
    ASSERT_TRUE(row->has_value()) << "bill " << n << ", acknowledged before the backup, is not in it";
    EXPECT_EQ((*row)->text("status"), "POSTED");
  }
  // Each check answers a list of what it found wrong, so comparing with an empty list prints the
  // offenders on failure. Together they show that the copy holds no bill caught halfway through
  // its posting.
  EXPECT_EQ(testing::unbalanced_vouchers(*tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::half_written_invoices(*tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::stock_off_ledger(*tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::numbering_gaps(*tenant), std::vector<std::string>{});

  // The restored folder serves the workspace: its users sign in with their passwords.
  Service again(fresh);
  ASSERT_GT(again.port(), 0);
  EXPECT_FALSE(sign_in(again.port(), password).empty());
}

TEST(TenantBackupTest, RestoreRefusesWhatWouldDamageOrOverwriteAWorkspace) {
  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "service";
  {
    auto store = db::open_sqlite_store(db::SqliteStorage{data, {}});
    ASSERT_TRUE(store.ok());
    provision(**store, "acme");
  }
  const fs::path file = temp.path() / "acme.cvlbak";
  ASSERT_EQ(command(temp.path(), {"backup", "--tenant", "acme", "--out", file.string()}, data).code, 0);
  const std::string original = read_file(file);
  // Index of the first byte after the second newline. In "A\nB\nC" the newlines are at 1 and 3,
  // which gives 4, the position of C.
  const std::size_t manifest_end = original.find('\n', original.find('\n') + 1) + 1;

  // Writes one altered copy and answers its path. The temporary stream closes at the end of its
  // statement, so the bytes are on file before a command reads them; binary mode keeps them
  // unchanged.
  const auto variant = [&](const std::string& name, const std::string& text) {
    const fs::path path = temp.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  };
  std::string flipped = original;
  // Flips a single bit well past the two leading lines. The size and the manifest stay as they
  // were, so only the checksum can tell this copy from the original.
  flipped[manifest_end + 5000] = static_cast<char>(flipped[manifest_end + 5000] ^ 0x01);
  std::string newer = original;
  const std::size_t version_at = newer.find("\"schemaVersion\":");
  // Replaces from the key up to the next comma, which stays: "schemaVersion":12, would become
  // "schemaVersion":9999, whatever the length of the old number. This relies on another field
  // following it in the manifest.
  newer.replace(version_at, newer.find(',', version_at) - version_at, "\"schemaVersion\":9999");
  const fs::path elsewhere = temp.path() / "elsewhere";
  const fs::path live_file = data / "tenants" / "acme.sqlite3";
  // Taken after the backup and before the refusals, so that a later difference can only come from
  // one of the refused commands.
  const auto live_before = fs::last_write_time(live_file);

  // One refused command: its arguments, the data folder it is run against, and a part of the
  // message expected on its error output.
  struct Case {
    std::vector<std::string> arguments;
    fs::path data;
    std::string error;
  };
  // The first five cases aim at a folder without workspaces, so their refusal comes from the
  // backup or the arguments; the last two run against the live folder, where the existing or
  // absent workspace is the reason.
  const std::vector<Case> refused = {
      {{"restore", "--from", variant("damaged.cvlbak", flipped)}, elsewhere,
       "the backup is damaged: its contents do not match its checksum"},
      {{"restore", "--from", variant("cut.cvlbak", original.substr(0, original.size() / 2))}, elsewhere,
       "the backup is damaged: its contents do not match its checksum"},
      {{"restore", "--from", variant("newer.cvlbak", newer)}, elsewhere,
       "the backup is of schema version 9999, newer than this service's"},
      {{"restore", "--from", variant("plain.txt", "hello\n")}, elsewhere, "is not a Corvandel backup"},
      {{"restore", "--from", file.string(), "--tenant", "beta"}, elsewhere,
       "the backup is of workspace acme, not beta: give --other-tenant to restore it as beta"},
      {{"restore", "--from", file.string()}, data,
       "workspace acme exists; give --replace to overwrite it (stop the service first)"},
      {{"backup", "--tenant", "nope", "--out", (temp.path() / "nope.cvlbak").string()}, data,
       "there is no workspace nope"},
  };
  for (const auto& c : refused) {
    const Outcome outcome = command(temp.path(), c.arguments, c.data);
    EXPECT_EQ(outcome.code, 1) << c.error << "\n" << outcome.out;
    EXPECT_TRUE(contains(outcome.err, c.error)) << outcome.err;
  }
  // Checked once after all cases: a refusal that left even a partial database behind would show
  // here.
  EXPECT_FALSE(fs::exists(elsewhere / "tenants" / "acme.sqlite3"));
  EXPECT_EQ(fs::last_write_time(live_file), live_before) << "a refused restore touched the live workspace";

  // Told, it restores as another workspace, and over the live one.
  {
    auto store = db::open_sqlite_store(db::SqliteStorage{data, {}});
    ASSERT_TRUE(store.ok());
    auto tenant = (*store)->open(*db::TenantCode::parse("acme"));
    ASSERT_TRUE(tenant.ok());
    // Makes the live workspace differ from the backup; without this, a restore that did nothing
    // would pass the check on acme below.
    ASSERT_TRUE((*tenant)->execute("UPDATE company SET legal_name = 'Changed after the backup'").ok());
  }
  // Run before the replacement, while acme still carries the changed name, so beta's name can only
  // have come from the backup.
  EXPECT_EQ(command(temp.path(), {"restore", "--from", file.string(), "--tenant", "beta", "--other-tenant"}, data).code,
            0);
  EXPECT_EQ(command(temp.path(), {"restore", "--from", file.string(), "--replace"}, data).code, 0);
  auto store = db::open_sqlite_store(db::SqliteStorage{data, {}});
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(company_name(**store, "acme"), "Acme Pharma");
  EXPECT_EQ(company_name(**store, "beta"), "Acme Pharma");
}

TEST(TenantBackupTest, TheDailyPassWritesTodaysBackupOnceAndKeepsTheNewest) {
  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "service";
  auto store = db::open_sqlite_store(db::SqliteStorage{data, {}});
  ASSERT_TRUE(store.ok());
  provision(**store, "acme");
  const fs::path folder = temp.path() / "backups";
  fs::create_directories(folder);
  // Four older days with gaps between them. The contents are no real backups: pruning is expected
  // to go by file name.
  for (const char* day : {"2026-12-28", "2026-12-30", "2027-01-01", "2027-01-02"}) {
    std::ofstream(folder / ("acme-" + std::string(day) + ".cvlbak")) << "older";
  }
  std::ofstream(folder / "notes.txt") << "not a backup";
  // Keeps three files, not three days: with today's there are five, so 12-28 and 12-30 go, while
  // 01-01 stays although 01-03 has no backup.
  const BackupSchedule schedule{folder, 3};

  EXPECT_EQ(run_daily_backups(**store, {data, {}}, schedule, "2027-01-04"), std::vector<std::string>{});
  const fs::path today = folder / "acme-2027-01-04.cvlbak";
  auto manifest = read_backup_manifest(today);
  ASSERT_TRUE(manifest.ok()) << manifest.error().message;
  EXPECT_EQ(manifest->tenant_code, "acme");
  std::vector<std::string> left;
  // A directory iterator gives its entries in no specified order, hence the sort before comparing.
  // The list also shows that notes.txt is neither counted nor removed.
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"acme-2027-01-01.cvlbak", "acme-2027-01-02.cvlbak", "acme-2027-01-04.cvlbak",
                                            "notes.txt"}));

  const auto written_at = fs::last_write_time(today);
  EXPECT_EQ(run_daily_backups(**store, {data, {}}, schedule, "2027-01-04"), std::vector<std::string>{});
  EXPECT_EQ(fs::last_write_time(today), written_at) << "a second pass on the same day wrote again";
}

// The same on a PostgreSQL server (scripts/suites/service-pg.sh provides one): pg_dump while the
// workspace is live, pg_restore into the tenant's own role and database.
TEST(OperatorCommandsOnPostgresTest, BackupAndRestoreThroughPgDump) {
  const char* url = std::getenv("CVL_TEST_POSTGRES_URL");
  // Has to come before any use of url, which is null when the variable is unset and could not be
  // made into a std::string.
  if (auto why = postgres_unusable(url)) GTEST_SKIP() << *why;
  // Connected to the server's own postgres database, because PostgreSQL does not let a session
  // drop the database it is connected to, as the last step must.
  auto server = db::open_postgres(db::PostgresTarget{url, "postgres", {}, {}});
  ASSERT_TRUE(server.ok()) << server.error().message;

  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "data";
  fs::create_directories(data);
  {
    auto store = open_storage({data, std::string(url)});
    ASSERT_TRUE(store.ok()) << store.error().message;
    provision(**store, "acme");
  }
  const fs::path file = temp.path() / "acme.cvlbak";
  const Outcome backed_up = command(temp.path(), {"backup", "--tenant", "acme", "--out", file.string()}, data, url);
  ASSERT_EQ(backed_up.code, 0) << backed_up.err;
  EXPECT_FALSE(contains(backed_up.err + backed_up.out, url)) << "the URL may hold a password";
  {
    auto store = open_storage({data, std::string(url)});
    ASSERT_TRUE(store.ok());
    auto tenant = (*store)->open(*db::TenantCode::parse("acme"));
    ASSERT_TRUE(tenant.ok());
    ASSERT_TRUE((*tenant)->execute("UPDATE company SET legal_name = 'Changed after the backup'").ok());
  }
  const Outcome unreplaced = command(temp.path(), {"restore", "--from", file.string()}, data, url);
  EXPECT_EQ(unreplaced.code, 1);
  EXPECT_TRUE(contains(unreplaced.err, "workspace acme exists")) << unreplaced.err;
  // The same backup without a URL is aimed at SQLite storage, which cannot take a PostgreSQL dump.
  const Outcome sqlite_target = command(temp.path(), {"restore", "--from", file.string()}, temp.path() / "lite");
  EXPECT_TRUE(contains(sqlite_target.err, "the backup was taken on postgres storage")) << sqlite_target.err;

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"restore", "--from", file.string(), "--replace"},
        std::vector<std::string>{"restore", "--from", file.string(), "--tenant", "beta", "--other-tenant"}}) {
    const Outcome restored = command(temp.path(), arguments, data, url);
    EXPECT_EQ(restored.code, 0) << restored.err;
  }
  {
    auto store = open_storage({data, std::string(url)});
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(company_name(**store, "acme"), "Acme Pharma");
    EXPECT_EQ(company_name(**store, "beta"), "Acme Pharma");
    // The databases live on the server and outlast the temporary folder, so they are dropped here
    // for the next run to start without them. The tenants go first, through the store, which must
    // still be open.
    for (const char* code : {"acme", "beta"}) EXPECT_TRUE((*store)->drop(*db::TenantCode::parse(code)).ok());
  }
  // FORCE ends sessions still connected to the control database, which would otherwise make the
  // drop fail.
  EXPECT_TRUE(server->execute("DROP DATABASE corvandel_control WITH (FORCE)").ok());
}

}  // namespace
}  // namespace cvl::service::app

// The operator's commands as the built program runs them, on a real SQLite data folder:
// provision --resume, outbox, unlock and seed-demo (then signing in to the demo workspace through serve).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/serve.hpp"
#include "auth/password.hpp"
#include "demo_service.hpp"
#include "db/postgres_db.hpp"
#include "db/tenant_store.hpp"
#include "support/raw_client.hpp"
#include "support/temp_folder.hpp"
#include "tenancy/provisioning.hpp"
#include "tenancy/registration.hpp"

namespace cvl::service::app {
namespace {

namespace fs = std::filesystem;
using http::Json;

using demo_service::Outcome;
using demo_service::read_file;
using demo_service::postgres_unusable;
using demo_service::run;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Reports a failed open as a non-fatal failure and returns null, because the ASSERT macros can't
// be used in a function that returns a value. Callers have to check the pointer before using it.
std::unique_ptr<db::TenantStore> open_store(const fs::path& data) {
  auto store = db::open_sqlite_store(db::SqliteStorage{data, {}});
  if (!store) ADD_FAILURE() << store.error().message;
  return store ? std::move(store).value() : nullptr;
}

// A registration whose job stops at MIGRATE, as a full disk or a lost server would stop it.
std::string failed_job(const fs::path& data, const std::string& tenant_code) {
  auto store = open_store(data);
  if (!store) return {};
  const Json form = {{"legalName", "Stalled Pharma"}, {"stateCode", "29"}, {"phone", "9876543210"},
                     {"tenantCode", tenant_code},     {"adminFullName", "Sam"},
                     {"adminEmail", "sam@stalled.example"}, {"adminUsername", "sam"},
                     {"adminPassword", "Stalled1234"}};
  // The form has to pass the real registration checks. The unlock test later signs in with this
  // same username and password.
  auto registration = tenancy::read_registration(form);
  EXPECT_TRUE(registration.ok());
  auto hash = auth::hash_password(registration->password);
  auto job = tenancy::create_provisioning_job(*store, *registration, *hash);
  EXPECT_TRUE(job.ok());
  // The hook runs before a step and its error fails the job there, so MIGRATE itself does no work.
  // Other steps get an ok status and go ahead as usual.
  tenancy::Provisioner provisioner(*store, {.before_step = [](std::string_view step) -> cvl::Status {
                                      if (step == "MIGRATE") return cvl::Error{"disk full"};
                                      return cvl::ok_status();
                                    }});
  // The run has to fail here, or the callers would have nothing to resume. The store closes when
  // this function returns, before the program is started on the same folder.
  EXPECT_FALSE(provisioner.run(job->job_id).ok());
  return job->job_id;
}

TEST(ProvisionCommandTest, ResumesAFailedJobToTheEndAndRefusesAnyOtherJob) {
  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "data";
  const std::string job = failed_job(data, "stalled");
  ASSERT_FALSE(job.empty());

  // The program runs as a separate process, so it has only what the data folder holds to find the
  // job and the step it stopped at.
  const Outcome resumed = run(temp.path(), {"provision", "--resume", job, "--data", data.string()});
  EXPECT_EQ(resumed.code, 0) << resumed.err;
  EXPECT_TRUE(contains(resumed.out, "Job " + job + ": SUCCEEDED")) << resumed.out;
  EXPECT_TRUE(contains(resumed.out, "MIGRATE,INITIALIZE,HEALTH_CHECK")) << resumed.out;
  {
    // The block closes this store again before the refused commands run on the folder.
    auto store = open_store(data);
    ASSERT_TRUE(store);
    auto tenant = store->control().query_one("SELECT status FROM tenants WHERE code = 'stalled'");
    ASSERT_TRUE(tenant.ok());
    EXPECT_EQ(tenant->text("status"), "ACTIVE");
  }

  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // The first case relies on the resume above: the same job id was accepted once and, now
  // SUCCEEDED, has to be refused. The other two cover an unknown job in a good folder and a good
  // job id with a missing folder.
  const std::vector<Case> refused = {
      {{"provision", "--resume", job, "--data", data.string()},
       "job " + job + " is SUCCEEDED; only a FAILED job can be resumed"},
      {{"provision", "--resume", "no-such-job", "--data", data.string()}, "there is no provisioning job no-such-job"},
      {{"provision", "--resume", job, "--data", (temp.path() / "missing").string()},
       "there is no data folder at " + (temp.path() / "missing").string()},
  };
  for (const auto& c : refused) {
    const Outcome outcome = run(temp.path(), c.arguments);
    EXPECT_EQ(outcome.code, 1) << c.error;
    // The whole of stderr is compared, so an extra line or a changed prefix fails the test as
    // well.
    EXPECT_EQ(outcome.err, "corvandel-service provision: " + c.error + "\n");
  }
  // A mistyped --data path has to stay absent. If the command created the folder, a later run
  // there would find an empty store instead of reporting the mistake.
  EXPECT_FALSE(fs::exists(temp.path() / "missing"));
}

TEST(OutboxCommandTest, ListsQueuedMailNewestFirstWithoutBodies) {
  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "data";
  {
    // Opening the store is what creates the data folder, which the first outbox run needs in order
    // to answer with an empty list and not a missing folder. The store stays open while that run
    // reads the same data.
    auto store = open_store(data);
    ASSERT_TRUE(store);
    const Outcome empty = run(temp.path(), {"outbox", "--data", data.string()});
    EXPECT_EQ(empty.code, 0) << empty.err;
    EXPECT_EQ(empty.out, "No mail is queued.\n");

    struct Mail {
      const char* id;
      const char* recipient;
      const char* subject;
      const char* status;
      const char* created;
    };
    // The rows are chosen to catch a wrong order or filter. The older mail is inserted first, so
    // insertion order would list m1 before m2, and m3 has the latest date but is SENT, so it would
    // come out on top if status were ignored.
    for (const Mail& mail : {Mail{"m1", "old@acme.example", "Your password reset code", "QUEUED", "2026-01-01T09:00:00Z"},
                             Mail{"m2", "new@acme.example", "Welcome\nto Acme", "QUEUED", "2026-03-01T09:00:00Z"},
                             Mail{"m3", "sent@acme.example", "Already sent", "SENT", "2026-04-01T09:00:00Z"}}) {
      auto added = store->control().execute(
          "INSERT INTO mail_outbox (id, tenant_code, recipient, subject, body, status, created_at) "
          "VALUES (:id, 'acme', :recipient, :subject, 'Your code is 482913', :status, :created)",
          {{"id", mail.id}, {"recipient", mail.recipient}, {"subject", mail.subject}, {"status", mail.status},
           {"created", mail.created}});
      ASSERT_TRUE(added.ok()) << added.error().message;
    }
  }
  const Outcome listed = run(temp.path(), {"outbox", "--data", data.string()});
  EXPECT_EQ(listed.code, 0) << listed.err;
  const auto newer = listed.out.find("new@acme.example");
  const auto older = listed.out.find("old@acme.example");
  ASSERT_NE(newer, std::string::npos) << listed.out;
  ASSERT_NE(older, std::string::npos) << listed.out;
  // The offsets in the output stand for the order: the March mail has to be found at a smaller
  // position than the January one.
  EXPECT_LT(newer, older);
  EXPECT_TRUE(contains(listed.out, "2026-03-01T09:00:00Z"));
  EXPECT_TRUE(contains(listed.out, "Welcome to Acme")) << "a stored line break stays on its mail's line";
  EXPECT_TRUE(contains(listed.out, "Your password reset code"));
  EXPECT_FALSE(contains(listed.out, "sent@acme.example"));
  EXPECT_FALSE(contains(listed.out, "482913")) << "bodies may hold codes";
  EXPECT_TRUE(contains(listed.out, "2 queued mails."));

  const Outcome missing = run(temp.path(), {"outbox", "--data", (temp.path() / "nowhere").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(contains(missing.err, "there is no data folder at"));
}

// `serve` on a free port, stopped with SIGTERM at the end.
class ServeProcess {
 public:
  // Starts the program and returns once it has printed its first line or closed its output. A
  // failed start leaves the port at 0, which tests can check with ASSERT_GT.
  explicit ServeProcess(const fs::path& data, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {CVL_SERVICE_BINARY, "serve", "--data", data.string(), "--port", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `arguments`, so that vector must be complete before
    // this loop and must not change before execv.
    for (auto& argument : arguments) argv.push_back(argument.data());
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      // Only the child's stdout is piped back. Its stderr is discarded, so log lines neither mix
      // with the port line nor clutter the test's output.
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execv(CVL_SERVICE_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // Reading blocks until the listening line is complete, which is how the test knows the port
    // can be used. If the child dies first, the read meets end of file, because the parent has
    // closed its own copy of the write end.
    std::string line;  // "corvandel-service listening on http://127.0.0.1:PORT"
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    // The read end stays open until the destructor. Closing it now would make a later write by the
    // service to stdout fail with a broken pipe.
    out_ = out[0];
    const auto colon = line.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  }
  // A copy would signal, wait for and close the same process and descriptor a second time.
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  ~ServeProcess() {
    // Without a child there is nothing to stop, and the check matters: kill with pid -1 would
    // signal every process the user is allowed to signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
  }
  int port() const { return port_; }

 private:
  // Stays -1 when the pipe or the fork fails, which the destructor takes as "no child".
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
};

// "  USER  PASSWORD  ROLE" lines after the heading: the indented lines that follow it.
std::map<std::string, std::pair<std::string, std::string>> credentials(const std::string& out) {
  // Keyed by role, with the user name and password as the value. Two users of one role would
  // collapse into one entry, so the size counts roles, not lines.
  std::map<std::string, std::pair<std::string, std::string>> found;
  std::istringstream lines(out);
  std::string line;
  bool listing = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    // Words that a short line lacks stay empty, so an empty role marks a line that is not a full
    // credentials row.
    std::string user, password, role;
    words >> user >> password >> role;
    // The heading is tested first because it is indented too and would otherwise pass for a row.
    // After it, "  u1 pw1 ACCOUNTANT" is stored as ACCOUNTANT with u1 and pw1, and the first line
    // without the indent, a blank one included, ends the list.
    if (user == "USER") {
      listing = true;
    } else if (!line.starts_with("  ")) {
      listing = false;
    } else if (listing && !role.empty()) {
      found[role] = {user, password};
    }
  }
  return found;
}

testing::RawResponse login(int port, const std::string& username, const std::string& password) {
  const Json body = {{"tenantCode", "demo"}, {"username", username}, {"password", password}, {"clientType", "WEB"}};
  return testing::send(port, testing::json_call("POST", "/api/v1/auth/login", body.dump()));
}

TEST(UnlockCommandTest, LetsALockedAndThrottledOwnerBackInAndNamesWhatIsMissing) {
  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "data";
  const std::string job = failed_job(data, "stalled");
  // Finishing the stalled job is a quick way to a working workspace with one known owner, "sam".
  ASSERT_EQ(run(temp.path(), {"provision", "--resume", job, "--data", data.string()}).code, 0);
  // Opens the store afresh on each call, so it reads what the separate unlock process wrote and
  // holds nothing open between calls.
  const auto owner = [&]() -> std::pair<std::string, std::int64_t> {
    auto store = open_store(data);
    auto tenant = store->open(*db::TenantCode::parse("stalled"));
    auto row = (*tenant)->query_one("SELECT status, failed_logins FROM users WHERE username = 'sam'");
    return {row->text("status"), row->int64("failed_logins")};
  };
  {
    auto store = open_store(data);
    auto tenant = store->open(*db::TenantCode::parse("stalled"));
    // Sets both things the command has to undo: the LOCKED status, and a failure count high enough
    // to hold back sign-in on its own.
    ASSERT_TRUE((*tenant)->execute("UPDATE users SET status = 'LOCKED', failed_logins = 40 WHERE username = 'sam'").ok());
  }

  // The name is given in capitals although the stored one is "sam". The lookup has to ignore case,
  // while the message repeats the name as typed.
  const Outcome unlocked = run(temp.path(), {"unlock", "--tenant", "stalled", "--user", "SAM", "--data", data.string()});
  ASSERT_EQ(unlocked.code, 0) << unlocked.err;
  EXPECT_TRUE(contains(unlocked.out, "Unlocked SAM in workspace stalled")) << unlocked.out;
  EXPECT_EQ(owner(), std::make_pair(std::string("ACTIVE"), std::int64_t{0}));
  {
    ServeProcess serve(data);
    const Json body = {{"tenantCode", "stalled"}, {"username", "sam"}, {"password", "Stalled1234"}, {"clientType", "WEB"}};
    // The row looking right is not enough: the owner's original password has to be accepted by a
    // running service, which also shows that unlocking left it unchanged.
    EXPECT_EQ(testing::send(serve.port(), testing::json_call("POST", "/api/v1/auth/login", body.dump())).status, 200);
  }

  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // The code "../x" has the form of a path and gets the same answer as a code that is merely
  // unknown. The last case has a real workspace, so the message names the user instead.
  const std::vector<Case> refused = {
      {{"unlock", "--tenant", "nowhere", "--user", "sam", "--data", data.string()}, "there is no workspace nowhere"},
      {{"unlock", "--tenant", "../x", "--user", "sam", "--data", data.string()}, "there is no workspace ../x"},
      {{"unlock", "--tenant", "stalled", "--user", "nobody", "--data", data.string()},
       "workspace stalled has no user nobody"},
  };
  for (const auto& c : refused) {
    const Outcome outcome = run(temp.path(), c.arguments);
    EXPECT_EQ(outcome.code, 1) << c.error;
    EXPECT_EQ(outcome.err, "corvandel-service unlock: " + c.error + "\n");
  }
}

TEST(SeedDemoCommandTest, MakesOneUserPerRoleWhoseOnceShownPasswordSignsIn) {
  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "service";  // made by the command

  const Outcome seeded = run(temp.path(), {"seed-demo", "--data", data.string()});
  ASSERT_EQ(seeded.code, 0) << seeded.err;
  const auto users = credentials(seeded.out);
  const std::set<std::string> roles = {"DISTRIBUTOR_OWNER", "ADMINISTRATOR",   "BILLING_CLERK",   "PURCHASE_MANAGER",
                                       "STOCK_KEEPER",      "ACCOUNTANT",      "DELIVERY_MANAGER", "DELIVERY_AGENT"};
  std::set<std::string> listed_roles;
  std::set<std::string> passwords;
  for (const auto& [role, user] : users) {
    listed_roles.insert(role);
    passwords.insert(user.second);
    EXPECT_GE(user.second.size(), 12u) << role;
  }
  EXPECT_EQ(listed_roles, roles) << seeded.out;
  // The set drops duplicates, so two users sharing a password would make it smaller than the map
  // of users.
  EXPECT_EQ(passwords.size(), users.size()) << "every password is drawn on its own";
  // The leading line break in the searched text requires the message to start a line of its own,
  // after earlier output.
  EXPECT_TRUE(contains(seeded.out, "\nDemo catalogue loaded: ")) << seeded.out;

  {
    auto store = open_store(data);
    ASSERT_TRUE(store);
    auto tenant = store->open(*db::TenantCode::parse("demo"));
    ASSERT_TRUE(tenant.ok());
    auto rows = (*tenant)->query(
        "SELECT u.username, u.password_hash, r.code FROM users u JOIN user_roles ur ON ur.user_id = u.id "
        "JOIN roles r ON r.id = ur.role_id");
    ASSERT_TRUE(rows.ok());
    // The join gives one row for each pair of user and role. Eight rows, each matched to its role
    // below, mean that nobody holds a second role.
    EXPECT_EQ(rows->size(), roles.size());
    for (const auto& row : *rows) {
      // `at` throws for a role that was not printed, which fails the test instead of comparing
      // against empty strings.
      const auto& [username, password] = users.at(row.text("code"));
      EXPECT_EQ(row.text("username"), username);
      EXPECT_TRUE(row.text("password_hash").starts_with("$argon2id$"));
      EXPECT_TRUE(auth::verify_password(row.text("password_hash"), password));
    }
  }

  const Outcome again = run(temp.path(), {"seed-demo", "--data", data.string()});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_TRUE(contains(again.out, "exists already; nothing was changed")) << again.out;
  // Only hashes are stored, so a second run has no old passwords to show. This makes sure that
  // none of the first ones turn up again.
  for (const auto& password : passwords) EXPECT_FALSE(contains(again.out, password));

  ServeProcess serve(data);
  ASSERT_GT(serve.port(), 0);
  for (const std::string role : {"DISTRIBUTOR_OWNER", "BILLING_CLERK", "DELIVERY_AGENT"}) {
    const auto& [username, password] = users.at(role);
    const auto signed_in = login(serve.port(), username, password);
    ASSERT_EQ(signed_in.status, 200) << role << ": " << signed_in.body;
    const Json session = signed_in.json();
    EXPECT_EQ(session["tenant"]["code"], "demo");
    EXPECT_EQ(session["user"]["roles"], Json::array({role})) << session["user"].dump();
    EXPECT_EQ(session["user"]["owner"], role == "DISTRIBUTOR_OWNER");
  }
  // A real user with another user's real password has to be refused, so the successes above can't
  // come from a service that accepts any known password.
  EXPECT_EQ(login(serve.port(), users.at("ACCOUNTANT").first, users.at("STOCK_KEEPER").second).status, 401);
}

// A run that stopped after the set-up and before the staff were added showed no password at
// all: the next run adds the staff and gives the owner a new password, shown with theirs.
TEST(SeedDemoCommandTest, ARerunFinishesAWorkspaceWhoseStaffAreMissing) {
  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "service";
  ASSERT_EQ(run(temp.path(), {"seed-demo", "--data", data.string()}).code, 0);
  {
    auto store = open_store(data);
    ASSERT_TRUE(store);
    auto tenant = store->open(*db::TenantCode::parse("demo"));
    ASSERT_TRUE(tenant.ok());
    // Leaves the workspace and its owner but no staff, the state an early stop would leave behind.
    ASSERT_TRUE((*tenant)->execute("DELETE FROM users WHERE is_owner = 0").ok());
  }

  const Outcome rerun = run(temp.path(), {"seed-demo", "--data", data.string()});
  ASSERT_EQ(rerun.code, 0) << rerun.err;
  const auto users = credentials(rerun.out);
  // Seven staff and the owner: the owner already existed, but is listed again with a new password.
  ASSERT_EQ(users.size(), 8u) << rerun.out;
  auto store = open_store(data);
  ASSERT_TRUE(store);
  auto tenant = store->open(*db::TenantCode::parse("demo"));
  ASSERT_TRUE(tenant.ok());
  for (const auto& [role, user] : users) {
    auto row = (*tenant)->query_one("SELECT password_hash FROM users WHERE username = :name", {{"name", user.first}});
    ASSERT_TRUE(row.ok()) << role;
    // Checking the printed password against the stored hash covers the owner as well: a password
    // printed but not saved would fail here.
    EXPECT_TRUE(auth::verify_password(row->text("password_hash"), user.second)) << role;
  }
}

// What the demo workspace holds of the catalogue, counted in its database.
std::map<std::string, std::int64_t> catalogue_rows(db::TenantStore& store) {
  std::map<std::string, std::int64_t> counts;
  auto tenant = store.open(*db::TenantCode::parse("demo"));
  EXPECT_TRUE(tenant.ok());
  if (!tenant.ok()) return counts;
  struct Query {
    const char* name;
    db::Sql sql;
  };
  const Query queries[] = {
      {"products", "SELECT COUNT(*) FROM products"},
      {"packings", "SELECT COUNT(*) FROM product_packings"},
      {"barcodes", "SELECT COUNT(*) FROM product_barcodes"},
      {"schemes", "SELECT COUNT(*) FROM product_schemes"},
      {"customers", "SELECT COUNT(*) FROM customers"},
      {"unregistered", "SELECT COUNT(*) FROM customers WHERE gstin IS NULL"},
      {"states", "SELECT COUNT(DISTINCT state_code) FROM customers"},
      {"addresses", "SELECT COUNT(*) FROM customer_addresses"},
      {"special prices", "SELECT COUNT(*) FROM customer_special_prices"},
      {"suppliers", "SELECT COUNT(*) FROM suppliers"},
      {"manufacturers", "SELECT COUNT(*) FROM manufacturers"},
      {"price lists", "SELECT COUNT(*) FROM price_lists"},
      {"overrides", "SELECT COUNT(*) FROM price_list_items"},
      {"H1", "SELECT COUNT(*) FROM products WHERE schedule_code = 'H1'"},
      {"on the medicines profile",
       "SELECT COUNT(*) FROM products p JOIN tax_profiles t ON t.id = p.tax_profile_id WHERE t.code = 'GST-MED'"},
  };
  for (const auto& [name, sql] : queries) {
    auto count = (*tenant)->query_int64(sql);
    EXPECT_TRUE(count.ok()) << name;
    // A count that failed is kept as -1, so it can't pass for an empty table, and later lookups by
    // name still find an entry.
    counts[name] = count.ok() ? *count : -1;
  }
  return counts;
}

// Starts the program without waiting for it, its output kept in files of `scratch`.
pid_t start(const fs::path& scratch, const std::vector<std::string>& arguments) {
  // The parent gets the process id back at once and has to collect the child with waitpid. If the
  // fork fails, the result is -1.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out_fd = ::open((scratch / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open((scratch / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // The first entry is the program's own name by convention. The casts are needed because execv
    // takes non-const pointers, though it does not write through them.
    std::vector<char*> argv{const_cast<char*>(CVL_SERVICE_BINARY)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(CVL_SERVICE_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

std::vector<std::string> medicine_rates(db::TenantStore& store) {
  auto tenant = store.open(*db::TenantCode::parse("demo"));
  EXPECT_TRUE(tenant.ok());
  if (!tenant.ok()) return {};
  auto rows = (*tenant)->query(
      "SELECT r.effective_from, r.igst_thousandths, r.cgst_thousandths FROM tax_rates r "
      "JOIN tax_profiles t ON t.id = r.tax_profile_id WHERE t.code = 'GST-MED' ORDER BY r.effective_from");
  EXPECT_TRUE(rows.ok());
  std::vector<std::string> listed;
  for (const auto& row : *rows) {
    // One line for each rate: date, IGST, CGST. "2025-09-22 5000 2500" is 5 percent IGST with half
    // of it as CGST, in thousandths of a percent. Sorting by date in the query keeps the
    // comparison with a fixed list stable.
    listed.push_back(row.text("effective_from") + " " + std::to_string(row.int64("igst_thousandths")) + " " +
                     std::to_string(row.int64("cgst_thousandths")));
  }
  return listed;
}

TEST(SeedDemoCommandTest, LoadsTheCatalogueAndARerunCompletesAnInterruptedLoadWithoutDuplicates) {
  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "service";

  // The first run is killed once products arrive: the passwords are out and the parties are in.
  // How far the load got by then depends on the machine (the catalogue takes about a second), so
  // what the rerun must prove is that it ends with the whole catalogue and nothing twice.
  const pid_t first = start(temp.path(), {"seed-demo", "--data", data.string()});
  ASSERT_GT(first, 0);
  std::int64_t products_at_kill = -1;
  // Looks every 10 ms for at most 6000 rounds, which is a minute of sleeping plus the time of the
  // checks. The loop ends early once a kill has set the count above zero.
  for (int i = 0; i < 6000 && products_at_kill <= 0; ++i) {
    ::usleep(10'000);
    // The database is left alone until the password table's heading has reached the output file.
    // The checks after it use `continue`, since a store or workspace that can't be opened yet is
    // no failure while the run is under way.
    if (!contains(read_file(temp.path() / "stdout.txt"), "ROLE")) continue;
    auto store = open_store(data);
    if (!store) continue;
    auto tenant = store->open(*db::TenantCode::parse("demo"));
    if (!tenant.ok()) continue;
    auto count = (*tenant)->query_int64("SELECT COUNT(*) FROM products");
    if (count.ok() && *count > 0) {
      ::kill(first, SIGKILL);
      products_at_kill = *count;
    }
  }
  int status = 0;
  ::waitpid(first, &status, 0);
  ASSERT_GT(products_at_kill, 0) << "the run never reached the products";
  // The run may finish by itself between the count and the kill. It then ends with an exit code
  // and not by a signal, and the rerun would have nothing to complete.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be interrupted";
  const auto first_users = credentials(read_file(temp.path() / "stdout.txt"));
  EXPECT_EQ(first_users.size(), 8u) << "the passwords are shown before the catalogue loads";

  auto store = open_store(data);
  ASSERT_TRUE(store);
  const auto interrupted = catalogue_rows(*store);
  // Products were seen before the kill, so a full 60 here shows that the customers are loaded
  // before them.
  EXPECT_EQ(interrupted.at("customers"), 60);
  // And, as if an older run had stopped between the two, the later medicines rate is missing.
  {
    auto tenant = store->open(*db::TenantCode::parse("demo"));
    ASSERT_TRUE(tenant.ok());
    ASSERT_TRUE((*tenant)->execute("DELETE FROM tax_rates WHERE effective_from = '2025-09-22'").ok());
  }

  const Outcome resumed = run(temp.path(), {"seed-demo", "--data", data.string()});
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  EXPECT_TRUE(contains(resumed.out, "exists already; the rest of its catalogue was loaded")) << resumed.out;
  // Exactly the one deleted rate has to be reported as added. The rate that was still there must
  // not be counted.
  EXPECT_TRUE(contains(resumed.out, "1 GST rate.")) << resumed.out;
  EXPECT_FALSE(contains(resumed.out, "customers")) << "the customers were all in: " << resumed.out;
  EXPECT_TRUE(credentials(resumed.out).empty()) << "no password is shown again";
  for (const auto& [role, user] : first_users) EXPECT_FALSE(contains(resumed.out, user.second)) << role;

  // The store opened before the rerun is used again, and its queries see what the other process
  // has committed since.
  const auto loaded = catalogue_rows(*store);
  EXPECT_GE(loaded.at("products"), 300);
  EXPECT_GE(loaded.at("products"), interrupted.at("products"));
  EXPECT_GE(loaded.at("packings"), 2 * loaded.at("products"));
  // Equal totals catch a rerun that adds barcodes again for products loaded before the kill.
  EXPECT_EQ(loaded.at("barcodes"), loaded.at("products"));
  EXPECT_EQ(loaded.at("customers"), 60);
  EXPECT_GT(loaded.at("unregistered"), 0);
  EXPECT_GE(loaded.at("states"), 3);
  EXPECT_GE(loaded.at("addresses"), 60);
  EXPECT_GT(loaded.at("special prices"), 0);
  EXPECT_EQ(loaded.at("suppliers"), 12);
  EXPECT_EQ(loaded.at("manufacturers"), 20);
  EXPECT_EQ(loaded.at("price lists"), 2);
  EXPECT_GT(loaded.at("overrides"), 0);
  EXPECT_GT(loaded.at("schemes"), 0);
  EXPECT_GT(loaded.at("H1"), 0);
  EXPECT_GT(loaded.at("on the medicines profile"), 200);
  EXPECT_EQ(medicine_rates(*store), (std::vector<std::string>{"2017-07-01 12000 6000", "2025-09-22 5000 2500"}));

  const Outcome again = run(temp.path(), {"seed-demo", "--data", data.string()});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_TRUE(contains(again.out, "exists already; nothing was changed")) << again.out;
  // Compares all the counts at once, so a single extra row in a counted table is enough to fail.
  EXPECT_EQ(catalogue_rows(*store), loaded) << "a complete catalogue is not loaded twice";
}

// The same commands on a PostgreSQL server (scripts/suites/service-pg.sh provides one). The
// program's storage is named corvandel_*, so the test runs only on a server without it, and
// removes what it made.
TEST(OperatorCommandsOnPostgresTest, SeedDemoThenSignInAndTheOtherCommandsRun) {
  const char* url = std::getenv("CVL_TEST_POSTGRES_URL");
  if (auto why = postgres_unusable(url)) GTEST_SKIP() << *why;
  // This connection is to the "postgres" database because PostgreSQL refuses to drop the database
  // a session is connected to, and the control database is dropped through it at the end.
  auto server = db::open_postgres(db::PostgresTarget{url, "postgres", {}, {}});
  ASSERT_TRUE(server.ok()) << server.error().message;

  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "data";
  const Outcome seeded = run(temp.path(), {"seed-demo", "--data", data.string(), "--postgres", url});
  // EXPECT and not ASSERT: a failed seed may have made databases already, and the test has to go
  // on to the drops at the end.
  EXPECT_EQ(seeded.code, 0) << seeded.err;
  EXPECT_FALSE(contains(seeded.err + seeded.out, url)) << "the URL may hold a password";
  const auto users = credentials(seeded.out);
  EXPECT_EQ(users.size(), 8u) << seeded.out;
  EXPECT_TRUE(contains(seeded.out, "\nDemo catalogue loaded: ")) << seeded.out;

  // Without this check, `at` would throw after a failed seed and the clean-up below would be
  // skipped.
  if (users.contains("STOCK_KEEPER")) {
    ServeProcess serve(data, {"--postgres", url});
    ASSERT_GT(serve.port(), 0);
    const auto& [username, password] = users.at("STOCK_KEEPER");
    const auto signed_in = login(serve.port(), username, password);
    EXPECT_EQ(signed_in.status, 200) << signed_in.body;
  }
  const Outcome again = run(temp.path(), {"seed-demo", "--data", data.string(), "--postgres", url});
  EXPECT_TRUE(contains(again.out, "exists already")) << again.out << again.err;
  const Outcome mail = run(temp.path(), {"outbox", "--data", data.string(), "--postgres", url});
  EXPECT_EQ(mail.out, "No mail is queued.\n") << mail.err;
  const Outcome unknown = run(temp.path(), {"provision", "--resume", "nope", "--data", data.string(), "--postgres", url});
  EXPECT_EQ(unknown.err, "corvandel-service provision: there is no provisioning job nope\n");

  {
    auto store = open_storage({data, std::string(url)});
    ASSERT_TRUE(store.ok()) << store.error().message;
    // The workspace is dropped through the store while the control database that lists it still
    // exists. The block then closes the store before that database goes too.
    EXPECT_TRUE((*store)->drop(*db::TenantCode::parse("demo")).ok());
  }
  // FORCE ends sessions still connected to the database, which would otherwise make the drop fail
  // and cause the next run to be skipped.
  EXPECT_TRUE(server->execute("DROP DATABASE corvandel_control WITH (FORCE)").ok());
}

}  // namespace
}  // namespace cvl::service::app

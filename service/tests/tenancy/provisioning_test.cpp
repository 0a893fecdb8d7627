// Registration and provisioning over loopback: the real server, the real router, the
// Provisioner's background thread and real storage on both backends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "auth/password.hpp"
#include "db/ids.hpp"
#include "support/test_service.hpp"
#include "support/test_storage.hpp"
#include "tenancy/provisioning.hpp"
#include "tenancy/routes.hpp"

namespace cvl::service::tenancy {
namespace {

using db::testing::BackendTest;
using http::Json;
using testing::json_call;
using testing::RawResponse;
using testing::TestService;

// Sends registration forms to a running test server and follows the resulting job to its end. A
// request stores a job and answers at once, the Provisioner works through the steps on its own
// thread, and the tests poll the public progress address until the job has succeeded or failed.
// What was written is then read from the control database and the new tenant's own database. A
// hook shared by the test and the worker, guarded by a mutex, makes a chosen step fail.
constexpr const char* kPassword = "Secret123";

// The form is accepted as it stands, so a test can change one field and know that the answer is
// due to that change. The GSTIN begins with 29 to agree with the state code.
Json valid_registration() {
  return Json{{"legalName", "Acme Pharma Distributors Pvt Ltd"},
              {"tradeName", "Acme Pharma"},
              {"gstin", "29ABCDE1234F1ZW"},
              {"stateCode", "29"},
              {"state", "Karnataka"},
              {"city", "Bengaluru"},
              {"phone", "+91 80 1234 5678"},
              {"tenantCode", "acme-pharma"},
              {"adminFullName", "Asha Rao"},
              {"adminEmail", "asha@acme.example"},
              {"adminUsername", "asha"},
              {"adminPassword", kPassword}};
}

// The step names in the order they run. Comparing with this array checks the order and rules out
// repeated steps, not just their presence.
Json all_steps() { return Json(kProvisioningSteps); }

// Owns a Provisioner and a server whose routes refer to it, so the Provisioner is created first
// and destroyed last.
class ProvisioningTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp returns only from the base, so it has to be checked here before
    // store() is used.
    if (IsSkipped()) return;
    ProvisionerHooks hooks;
    // Called before each step, on the Provisioner's thread, hence the lock around fail_at_. An
    // error returned here counts as a failure of the step. While fail_at_ is empty it matches no
    // step and jobs run through.
    hooks.before_step = [this](std::string_view step) -> cvl::Status {
      std::lock_guard lock(mutex_);
      if (step == fail_at_) return cvl::Error{"injected failure at " + fail_at_};
      return cvl::ok_status();
    };
    provisioner_ = std::make_unique<Provisioner>(store(), hooks);
    ASSERT_TRUE(provisioner_->start().ok());
    start_service({.per_address = {}});  // no limit: these tests register often
  }

  // May be called again to change the limits. The old server is destroyed before the new one is
  // built, and the limits are captured by value because the parameter does not outlive this call.
  void start_service(RegistrationLimits limits) {
    service_.reset();
    service_ = std::make_unique<TestService>(
        [this, limits](http::Router& router) { add_tenancy_routes(router, store(), *provisioner_, limits); });
  }

  // The server goes first because its routes hold a reference to the Provisioner. The Provisioner
  // goes next because its hook uses this fixture and its jobs use the store, which the base cleans
  // up last. If SetUp was skipped, both pointers are null and the resets do nothing.
  void TearDown() override {
    service_.reset();
    provisioner_.reset();
    BackendTest::TearDown();
  }

  // Call it before registering, since the worker may pick up a job straight away. An empty name
  // switches the failure off.
  void fail_at(std::string step) {
    std::lock_guard lock(mutex_);
    fail_at_ = std::move(step);
  }

  RawResponse register_tenant(const Json& body) {
    return service_->send(json_call("POST", "/api/v1/public/tenants/register", body.dump()));
  }

  // The id goes into the path unchanged, so a caller with special characters has to percent-encode
  // them first.
  RawResponse progress(const std::string& job_id) {
    return service_->get("/api/v1/public/tenants/provisioning/" + job_id);
  }

  // The job's answer once it has SUCCEEDED or FAILED (or after 60 s).
  Json finished(const std::string& job_id) {
    // A steady clock, so a change of the system time can neither shorten nor extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Json job;
    while (std::chrono::steady_clock::now() < deadline) {
      const RawResponse answer = progress(job_id);
      EXPECT_EQ(answer.status, 200) << answer.body;
      job = answer.json();
      if (job.value("status", "") == "SUCCEEDED" || job.value("status", "") == "FAILED") return job;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The last answer is returned even so, and its unfinished status makes the caller's own check
    // fail as well.
    ADD_FAILURE() << "job " << job_id << " did not finish: " << job.dump();
    return job;
  }

  // For forms that must be accepted. If the answer has no job id, the result is an empty string.
  std::string registered_job(const Json& body) {
    const RawResponse answer = register_tenant(body);
    EXPECT_EQ(answer.status, 202) << answer.body;
    return answer.json().value("jobId", "");
  }

  // Throws on failure, because there is no usable database to return; GoogleTest reports the
  // exception as a failure of the test.
  std::shared_ptr<db::Db> tenant_db(std::string_view tenant_code) {
    auto db = store().open(db::testing::code(tenant_code));
    if (!db) throw std::runtime_error(db.error().message);
    return std::move(db).value();
  }

  // As -1 is no possible count, a failed query also fails the caller's comparison.
  std::int64_t control_count(const db::Sql& sql) {
    auto n = store().control().query_int64(sql);
    EXPECT_TRUE(n.ok()) << (n.ok() ? "" : n.error().message);
    return n.ok() ? *n : -1;
  }

  std::unique_ptr<Provisioner> provisioner_;
  std::unique_ptr<TestService> service_;

 private:
  // Guards fail_at_, which the test thread writes and the Provisioner's thread reads.
  std::mutex mutex_;
  std::string fail_at_;
};

TEST_P(ProvisioningTest, RegistrationProvisionsAWorkspaceWithItsOwner) {
  Json body = valid_registration();
  body["tenantCode"] = "  ACME-Pharma ";  // trimmed and lower-cased, as the form does
  body["gstin"] = "29abcde1234f1zw";      // upper-cased

  // Measures the whole wait, including polling; the span read from the job row covers its steps
  // alone. Both figures are only printed, and no expectation depends on them.
  const auto started = std::chrono::steady_clock::now();
  const RawResponse answer = register_tenant(body);
  ASSERT_EQ(answer.status, 202) << answer.body;
  EXPECT_EQ(answer.json()["tenantCode"], "acme-pharma");
  const std::string job_id = answer.json()["jobId"];
  const Json job = finished(job_id);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  auto span = store().control().query_one("SELECT started_at, finished_at FROM provisioning_jobs WHERE id = :id",
                                          {{"id", job_id}});
  ASSERT_TRUE(span.ok());
  // Moments are "YYYY-MM-DDTHH:MM:SS.mmmZ"; the job ran within one day.
  const auto millis = [](const std::string& moment) {
    // Takes the parts by position: hours at 11, minutes at 14, seconds at 17 and milliseconds at
    // 20. A time of 10:20:30.456 gives ((10 × 60 + 20) × 60 + 30) × 1000 + 456 = 37,230,456.
    return ((std::stoll(moment.substr(11, 2)) * 60 + std::stoll(moment.substr(14, 2))) * 60 +
            std::stoll(moment.substr(17, 2))) * 1000 + std::stoll(moment.substr(20, 3));
  };
  std::printf("[ timing   ] %s: registration to SUCCEEDED %lld ms, the job's steps %lld ms\n",
              std::string(db::backend_name(backend())).c_str(), static_cast<long long>(took.count()),
              static_cast<long long>(millis(span->text("finished_at")) - millis(span->text("started_at"))));

  EXPECT_EQ(job["status"], "SUCCEEDED");
  EXPECT_EQ(job["completedSteps"], all_steps());
  // The key must be there with a null value: a finished job has no current step, while a failed
  // one still names the step it stopped at.
  EXPECT_TRUE(job["currentStep"].is_null());
  EXPECT_EQ(job["tenantCode"], "acme-pharma");

  auto db = tenant_db("acme-pharma");
  auto owner = db->query_one("SELECT username, email, full_name, password_hash FROM users WHERE is_owner = 1");
  ASSERT_TRUE(owner.ok()) << owner.error().message;
  EXPECT_EQ(owner->text("username"), "asha");
  // The stored text is not the password, so it is checked with the verifier and not by comparing
  // strings.
  EXPECT_TRUE(auth::verify_password(owner->text("password_hash"), kPassword));
  auto company = db->query_one("SELECT gstin, state FROM company");
  ASSERT_TRUE(company.ok());
  EXPECT_EQ(company->text("gstin"), "29ABCDE1234F1ZW");
  EXPECT_EQ(company->text("state"), "Karnataka");

  // The control database: the tenant is active; the job no longer holds the password hash, and
  // nothing there ever held the password itself.
  EXPECT_EQ(control_count("SELECT COUNT(*) FROM tenants WHERE code = 'acme-pharma' AND status = 'ACTIVE'"), 1);
  // Emptying the request to {} is what removes the hash from the job. One attempt shows that the
  // job ran through without being resumed.
  EXPECT_EQ(control_count("SELECT COUNT(*) FROM provisioning_jobs WHERE request = '{}' AND attempts = 1"), 1);
  EXPECT_EQ(control_count("SELECT COUNT(*) FROM tenants WHERE storage_location <> ''"), 1);
}

TEST_P(ProvisioningTest, ATakenOrganisationCodeIsAFieldError) {
  const std::string first = registered_job(valid_registration());
  // Sent without waiting for the first job, so the code counts as taken from the moment of
  // registration and not only once the workspace is ready.
  Json again = valid_registration();
  // Upper case on purpose: codes are compared after normalising, so a different spelling does not
  // get past the check.
  again["tenantCode"] = "ACME-PHARMA";
  again["adminUsername"] = "someone";
  const RawResponse answer = register_tenant(again);
  ASSERT_EQ(answer.status, 422) << answer.body;
  EXPECT_EQ(answer.json()["errors"]["tenantCode"], "This organization code is already taken");
  EXPECT_EQ(control_count("SELECT COUNT(*) FROM provisioning_jobs"), 1);
  // The refused request must not disturb the job that holds the code.
  EXPECT_EQ(finished(first)["status"], "SUCCEEDED");
}

TEST_P(ProvisioningTest, BadInputIsRefusedFieldByFieldAndNothingIsStored) {
  struct Case {
    const char* field;
    // A Json value and not a string, so that a case can also send the wrong type, such as the
    // numeric password.
    Json value;
    const char* error_field;
    const char* message;
  };
  // Several values sit just past a limit: 41 characters where 40 are allowed, 201 where 200 are.
  // The name " A " has three characters but one after trimming, and "Tenants" is found reserved
  // only after lower-casing. The GSTIN beginning with 27 meets the form's state 29. The field
  // confirm is absent from the valid form, so it is optional and compared only when sent.
  const Case cases[] = {
      {"tenantCode", "ab", "tenantCode", "3-40 lowercase letters, digits or hyphens"},
      {"tenantCode", "-acme", "tenantCode", "3-40 lowercase letters, digits or hyphens"},
      {"tenantCode", "acme_pharma", "tenantCode", "3-40 lowercase letters, digits or hyphens"},
      {"tenantCode", "../acme", "tenantCode", "3-40 lowercase letters, digits or hyphens"},
      {"tenantCode", std::string(41, 'a'), "tenantCode", "3-40 lowercase letters, digits or hyphens"},
      // The service's own storage names, PostgreSQL's and Windows device names.
      {"tenantCode", "control", "tenantCode", "This organization code is reserved."},
      {"tenantCode", "Tenants", "tenantCode", "This organization code is reserved."},
      {"tenantCode", "postgres", "tenantCode", "This organization code is reserved."},
      {"tenantCode", "template1", "tenantCode", "This organization code is reserved."},
      {"tenantCode", "nul", "tenantCode", "This organization code is reserved."},
      {"tenantCode", "com1", "tenantCode", "This organization code is reserved."},
      {"tenantCode", "lpt9", "tenantCode", "This organization code is reserved."},
      {"legalName", " A ", "legalName", "Enter the registered business name"},
      {"legalName", std::string(201, 'x'), "legalName", "Enter the registered business name"},
      {"tradeName", std::string(201, 'x'), "tradeName", "Must be at most 200 characters"},
      {"gstin", "29ABCDE1234F1A5", "gstin", "Invalid GSTIN"},
      {"gstin", "29ABCDE1234F1Z5", "gstin", "Invalid GSTIN"},  // check digit
      {"gstin", "27ABCDE1234F1Z0", "gstin", "GSTIN state code does not match the selected state"},
      {"stateCode", "9", "stateCode", "Select a state"},
      {"city", std::string(101, 'x'), "city", "Must be at most 100 characters"},
      {"phone", "12345", "phone", "Enter a contact number"},
      {"adminFullName", "A", "adminFullName", "Enter your name"},
      {"adminEmail", "asha.example.com", "adminEmail", "Enter a valid email"},
      {"adminEmail", "asha@example", "adminEmail", "Enter a valid email"},
      {"adminUsername", "as", "adminUsername", "3+ letters, digits, dot, underscore or hyphen"},
      {"adminUsername", "asha rao", "adminUsername", "3+ letters, digits, dot, underscore or hyphen"},
      {"adminPassword", "onlyletters", "adminPassword", "Use 8+ characters with at least one letter and one digit"},
      {"adminPassword", "abc1", "adminPassword", "Use 8+ characters with at least one letter and one digit"},
      {"adminPassword", 12345678, "adminPassword", "Use 8+ characters with at least one letter and one digit"},
      {"confirm", "Secret124", "confirm", "Passwords do not match"},
  };
  for (const auto& c : cases) {
    Json body = valid_registration();
    body[c.field] = c.value;
    const RawResponse answer = register_tenant(body);
    ASSERT_EQ(answer.status, 422) << c.field << " = " << c.value.dump() << ": " << answer.body;
    const Json errors = answer.json()["errors"];
    // One error and no more: the other fields are valid, so a second message would mean that one
    // bad value had spilled over to another field.
    EXPECT_EQ(errors.size(), 1u) << c.field << ": " << errors.dump();
    EXPECT_EQ(errors.value(c.error_field, ""), c.message) << c.field << " = " << c.value.dump();
  }

  // An empty form: every required field at once; the optional ones are not mentioned.
  const RawResponse empty = register_tenant(Json::object());
  ASSERT_EQ(empty.status, 422);
  const Json required = empty.json()["errors"];
  for (const char* field : {"tenantCode", "legalName", "stateCode", "phone", "adminFullName", "adminEmail",
                            "adminUsername", "adminPassword"}) {
    // Checks presence only; the wording of each message is covered by the cases above.
    EXPECT_TRUE(required.contains(field)) << field;
  }
  for (const char* field : {"tradeName", "gstin", "city"}) EXPECT_FALSE(required.contains(field)) << field;

  // Accepted: no GSTIN with any state; a null GSTIN.
  Json no_gstin = valid_registration();
  no_gstin["gstin"] = nullptr;
  // State 27 would clash with the usual GSTIN, so acceptance shows that the two are compared only
  // when a number is given.
  no_gstin["stateCode"] = "27";
  no_gstin["tenantCode"] = "no-gstin";
  EXPECT_EQ(finished(registered_job(no_gstin))["status"], "SUCCEEDED");

  // One tenant and one job, both from the accepted form, so none of the refused ones above left a
  // row behind.
  EXPECT_EQ(control_count("SELECT COUNT(*) FROM tenants"), 1);
  EXPECT_EQ(control_count("SELECT COUNT(*) FROM provisioning_jobs"), 1);
}

TEST_P(ProvisioningTest, OneAddressMayRegisterOnlySoOften) {
  // Replaces the unlimited server from SetUp with one that accepts two registrations per address
  // in 30 minutes.
  start_service({.per_address = {2, std::chrono::minutes(30)}});
  Json body = valid_registration();
  body["tenantCode"] = "bad code";
  // Five invalid forms are more than the limit of two, so if they counted, the valid ones below
  // would be turned away.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(register_tenant(body).status, 422) << "refused forms do not count";
  for (const char* code : {"first-one", "second-one"}) {
    body["tenantCode"] = code;
    EXPECT_EQ(register_tenant(body).status, 202) << code;
  }
  body["tenantCode"] = "third-one";
  const RawResponse limited = register_tenant(body);
  ASSERT_EQ(limited.status, 429) << limited.body;
  EXPECT_EQ(limited.json()["code"], "TOO_MANY_REQUESTS");
  EXPECT_GT(std::stoi(limited.header("Retry-After")), 0);
  // The limit is applied before anything is stored, so the refused code has no job.
  EXPECT_EQ(control_count("SELECT COUNT(*) FROM provisioning_jobs WHERE tenant_code = 'third-one'"), 0);
}

TEST_P(ProvisioningTest, AnUnknownJobIsNotFound) {
  // A well-formed id that has no job, text with quotes and an OR condition, and an encoded "..":
  // each is treated as an id that matches nothing, giving 404 and not a server error or someone
  // else's job.
  for (const std::string& id : {db::new_id(), std::string("x'%20OR%20'1'='1"), std::string("%2E%2E")}) {
    const RawResponse answer = progress(id);
    EXPECT_EQ(answer.status, 404) << id << ": " << answer.body;
  }
}

TEST_P(ProvisioningTest, HostileStringsAreStoredLiterally) {
  Json body = valid_registration();
  body["legalName"] = "O'Brien \"Pharma\"; DROP TABLE tenants;--";
  body["tradeName"] = "../../etc/passwd";
  body["city"] = "Robert'); DELETE FROM users; --";
  body["adminFullName"] = "<script>alert(1)</script> \\ %_";
  // Usernames are restricted to certain characters, so this one uses just the permitted
  // punctuation, while the free text fields take quotes, comment marks and path parts.
  body["adminUsername"] = "o.brien-_";
  const Json job = finished(registered_job(body));
  ASSERT_EQ(job["status"], "SUCCEEDED");

  auto db = tenant_db("acme-pharma");
  auto company = db->query_one("SELECT legal_name, trade_name, city FROM company");
  ASSERT_TRUE(company.ok());
  // Compared with the submitted text itself, so any escaping, trimming or cutting on the way to
  // the database would show.
  EXPECT_EQ(company->text("legal_name"), body["legalName"]);
  EXPECT_EQ(company->text("trade_name"), body["tradeName"]);
  EXPECT_EQ(company->text("city"), body["city"]);
  auto owner = db->query_one("SELECT username, full_name FROM users");
  ASSERT_TRUE(owner.ok());
  EXPECT_EQ(owner->text("full_name"), body["adminFullName"]);
  EXPECT_EQ(owner->text("username"), "o.brien-_");
  // The legal name is also written to the control database as the tenant's name, a second place
  // where the quotes must survive.
  auto tenant = store().control().query_one("SELECT name FROM tenants");
  ASSERT_TRUE(tenant.ok());
  EXPECT_EQ(tenant->text("name"), body["legalName"]);
}

// Each step in turn fails; the job stops there, shows no error text publicly, and resuming it
// runs the remaining steps to the end.
TEST_P(ProvisioningTest, AFailedStepStopsTheJobAndResumeCompletesIt) {
  // Gives each round its own tenant code, because the tenants of earlier rounds stay registered.
  int n = 0;
  for (const std::string_view step : kProvisioningSteps) {
    SCOPED_TRACE(step);
    fail_at(std::string(step));
    Json body = valid_registration();
    const std::string code = "tenant-" + std::to_string(++n);
    body["tenantCode"] = code;
    const std::string job_id = registered_job(body);
    const Json failed = finished(job_id);
    EXPECT_EQ(failed["status"], "FAILED");
    EXPECT_EQ(failed["currentStep"], step);
    // Collects the steps ahead of the failing one. It starts as an explicit empty array because a
    // default Json is null, which would not equal the empty list expected when the first step
    // fails.
    Json before = Json::array();
    for (const auto done : kProvisioningSteps) {
      if (done == step) break;
      before.push_back(done);
    }
    EXPECT_EQ(failed["completedSteps"], before);
    // The public answer must not contain the internal error text, while the control database keeps
    // it in full, as the next query checks.
    EXPECT_EQ(progress(job_id).body.find("injected"), std::string::npos);
    auto kept = store().control().query_one("SELECT error FROM provisioning_jobs WHERE id = :id", {{"id", job_id}});
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->text("error"), "injected failure at " + std::string(step));
    auto tenant_status = store().control().query_one("SELECT status FROM tenants WHERE code = :code", {{"code", code}});
    ASSERT_TRUE(tenant_status.ok());
    EXPECT_EQ(tenant_status->text("status"), "FAILED");

    // Must come before the resume, or the job would fail again at the same step.
    fail_at("");
    ASSERT_TRUE(provisioner_->resume(job_id).ok());
    const Json done = finished(job_id);
    EXPECT_EQ(done["status"], "SUCCEEDED");
    EXPECT_EQ(done["completedSteps"], all_steps());
    // The resumed run goes over a database that may already be partly filled, and it must not add
    // a second owner.
    auto owners = tenant_db(code)->query_int64("SELECT COUNT(*) FROM users WHERE is_owner = 1");
    ASSERT_TRUE(owners.ok());
    EXPECT_EQ(*owners, 1);
    auto attempts = store().control().query_int64("SELECT attempts FROM provisioning_jobs WHERE id = :id",
                                                  {{"id", job_id}});
    ASSERT_TRUE(attempts.ok());
    // The run started by registration and the resumed one.
    EXPECT_EQ(*attempts, 2);
    // Only a failed job can be resumed.
    EXPECT_FALSE(provisioner_->resume(job_id).ok());
  }
  // An unknown id is reported as not found, unlike the refusal for a job that is in the wrong
  // state.
  EXPECT_TRUE(provisioner_->resume(db::new_id()).error().not_found());
}

TEST_P(ProvisioningTest, ConcurrentRegistrationsOfOneCodeLeaveOneWinner) {
  std::atomic<int> accepted{0};
  std::atomic<int> taken{0};
  std::mutex mutex;
  std::string winner;
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      Json body = valid_registration();
      // Different usernames leave the shared tenant code as the reason for a refusal.
      body["adminUsername"] = "user" + std::to_string(i);
      const RawResponse answer = register_tenant(body);
      if (answer.status == 202) {
        ++accepted;
        // The counters are atomic but the string is not. If a fault let two requests through, both
        // threads would write it, so it has its own lock.
        std::lock_guard lock(mutex);
        winner = answer.json().value("jobId", "");
      } else if (answer.status == 422 && answer.json()["errors"].contains("tenantCode")) {
        ++taken;
      }
    });
  }
  // After the joins no thread writes any more, so winner can be read without the lock.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(accepted, 1);
  // Other answers are not counted, so 1 and 5 together account for the six requests and exclude
  // server errors.
  EXPECT_EQ(taken, 5);
  EXPECT_EQ(control_count("SELECT COUNT(*) FROM provisioning_jobs"), 1);
  ASSERT_FALSE(winner.empty());
  EXPECT_EQ(finished(winner)["status"], "SUCCEEDED");
}

// Jobs a stopped service left PENDING (queued) or RUNNING (interrupted) run at the next start.
TEST_P(ProvisioningTest, AStartingProvisionerRunsJobsLeftUnfinished) {
  // The registration route is bypassed in this test, so the password hash has to be made here.
  auto hash = auth::hash_password(kPassword);
  ASSERT_TRUE(hash.ok());
  std::vector<std::string> jobs;
  for (const char* tenant_code : {"left-pending", "left-running"}) {
    Json body = valid_registration();
    body["tenantCode"] = tenant_code;
    auto registration = read_registration(body);
    ASSERT_TRUE(registration.ok());
    // Stores the job without going through the fixture's Provisioner, which leaves it waiting as
    // if the service had stopped right after registration.
    auto job = create_provisioning_job(store(), *registration, *hash);
    ASSERT_TRUE(job.ok());
    jobs.push_back(job->job_id);
  }
  // Makes the second job look interrupted in the middle of a step. Only its status and current
  // step are changed.
  ASSERT_TRUE(store()
                  .control()
                  .execute("UPDATE provisioning_jobs SET status = 'RUNNING', current_step = 'CREATE_ROLE' WHERE id = :id",
                           {{"id", jobs[1]}})
                  .ok());

  // A second Provisioner on the same store, without hooks, stands for the restarted service;
  // start() has to find the waiting jobs by itself. As a local object it is destroyed before
  // TearDown cleans up the store.
  Provisioner restarted(store());
  ASSERT_TRUE(restarted.start().ok());
  for (const auto& job_id : jobs) {
    // Progress is still read through the fixture's server, although another Provisioner runs the
    // job.
    const Json job = finished(job_id);
    EXPECT_EQ(job["status"], "SUCCEEDED") << job.dump();
    EXPECT_EQ(job["completedSteps"], all_steps());
  }
}

CVL_BOTH_BACKENDS(ProvisioningTest);

}  // namespace
}  // namespace cvl::service::tenancy

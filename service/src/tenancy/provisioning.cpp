/*
 * Records a new workspace as a tenant row and a job row in the control database, then carries the
 * job through its provisioning steps on one worker thread. Job ids reach the worker through a
 * queue guarded by a mutex, while the job row holds the lasting state: status, finished steps and
 * the registration data. Because each finished step is written back, an interrupted or failed job
 * continues after the last step recorded. Creating a job does not queue it; the caller passes its
 * id to enqueue(), or start() finds it later.
 */
#include "tenancy/provisioning.hpp"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "db/ids.hpp"
#include "tenancy/permissions.hpp"

namespace cvl::service::tenancy {

namespace {

using db::Sql;
using Json = nlohmann::json;

// ON CONFLICT DO NOTHING turns a duplicate into zero inserted rows instead of an error, which is
// how create_provisioning_job() learns that the code is taken.
constexpr Sql kInsertTenant =
    "INSERT INTO tenants (id, code, name, status, storage_backend, created_at, updated_at) "
    "VALUES (:id, :code, :name, 'PROVISIONING', :backend, :now, :now) ON CONFLICT DO NOTHING";
constexpr Sql kInsertJob =
    "INSERT INTO provisioning_jobs (id, tenant_code, status, request, created_at, updated_at) "
    "VALUES (:id, :code, 'PENDING', :request, :now, :now)";
constexpr Sql kJob =
    "SELECT tenant_code, status, completed_steps, request FROM provisioning_jobs WHERE id = :id";
// RUNNING is accepted as well as PENDING so that a job whose process stopped midway can be claimed
// again. FAILED is not: such a job must first go back to PENDING through kResumeJob.
constexpr Sql kClaimJob =
    "UPDATE provisioning_jobs SET status = 'RUNNING', error = NULL, attempts = attempts + 1, "
    "started_at = :now, finished_at = NULL, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND status IN ('PENDING', 'RUNNING')";
constexpr Sql kStartStep =
    "UPDATE provisioning_jobs SET current_step = :step, updated_at = :now, version = version + 1 WHERE id = :id";
constexpr Sql kCompleteStep =
    "UPDATE provisioning_jobs SET completed_steps = :completed, updated_at = :now, version = version + 1 "
    "WHERE id = :id";
constexpr Sql kFailJob =
    "UPDATE provisioning_jobs SET status = 'FAILED', error = :error, finished_at = :now, updated_at = :now, "
    "version = version + 1 WHERE id = :id";
// The request is emptied because it carries the owner's details and password hash, which no later
// step needs. A failed job keeps its request, since a resumed run may still have to execute
// INITIALIZE.
constexpr Sql kSucceedJob =
    "UPDATE provisioning_jobs SET status = 'SUCCEEDED', current_step = NULL, request = '{}', "
    "finished_at = :now, updated_at = :now, version = version + 1 WHERE id = :id";
constexpr Sql kSetTenantStatus =
    "UPDATE tenants SET status = :status, updated_at = :now, version = version + 1 WHERE code = :code";
constexpr Sql kSetTenantLocation =
    "UPDATE tenants SET storage_location = :location, updated_at = :now, version = version + 1 WHERE code = :code";
constexpr Sql kResumeJob =
    "UPDATE provisioning_jobs SET status = 'PENDING', updated_at = :now, version = version + 1 "
    "WHERE id = :id AND status = 'FAILED'";
constexpr Sql kUnfinishedJobs =
    "SELECT id FROM provisioning_jobs WHERE status IN ('PENDING', 'RUNNING') ORDER BY created_at";
// Five scalar subqueries give a single row of counts. An owner counts only when the user is
// active, flagged as owner and linked to the owner role, so a missing role link shows up as 0
// owners.
constexpr Sql kHealth =
    "SELECT (SELECT COUNT(*) FROM company) AS companies, "
    "(SELECT COUNT(*) FROM branches WHERE is_head_office = 1) AS head_offices, "
    "(SELECT COUNT(*) FROM warehouses WHERE is_default = 1) AS default_warehouses, "
    "(SELECT COUNT(*) FROM users u JOIN user_roles ur ON ur.user_id = u.id JOIN roles r ON r.id = ur.role_id "
    " WHERE u.is_owner = 1 AND u.status = 'ACTIVE' AND r.code = :owner_role) AS owners, "
    "(SELECT COUNT(*) FROM financial_years WHERE status = 'OPEN') AS open_years";



// Keeps an error to one line in the log and in the job row. Each character is replaced separately,
// so "\r\n" becomes two spaces.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The keys must match those read by initial_tenant(), and jobs already stored depend on them too.
// A missing gstin is written as null, which keeps it distinct from an empty string.
Json request_json(const InitialTenant& t) {
  return Json{{"legalName", t.legal_name},
              {"tradeName", t.trade_name},
              {"gstin", t.gstin ? Json(*t.gstin) : Json(nullptr)},
              {"stateCode", t.state_code},
              {"state", t.state},
              {"city", t.city},
              {"phone", t.phone},
              {"adminFullName", t.owner_full_name},
              {"adminEmail", t.owner_email},
              {"adminUsername", t.owner_username},
              {"adminPasswordHash", t.owner_password_hash}};
}

// The inverse of request_json(). at() throws on a missing key and get() on a wrong type, so
// incomplete data becomes an Error here rather than a half-filled tenant.
cvl::Result<InitialTenant> initial_tenant(const std::string& request) {
  try {
    const Json j = Json::parse(request);
    InitialTenant t;
    t.legal_name = j.at("legalName").get<std::string>();
    t.trade_name = j.at("tradeName").get<std::string>();
    if (!j.at("gstin").is_null()) t.gstin = j.at("gstin").get<std::string>();
    t.state_code = j.at("stateCode").get<std::string>();
    t.state = j.at("state").get<std::string>();
    t.city = j.at("city").get<std::string>();
    t.phone = j.at("phone").get<std::string>();
    t.owner_full_name = j.at("adminFullName").get<std::string>();
    t.owner_email = j.at("adminEmail").get<std::string>();
    t.owner_username = j.at("adminUsername").get<std::string>();
    t.owner_password_hash = j.at("adminPasswordHash").get<std::string>();
    return t;
  } catch (const std::exception& thrown) {
    return cvl::Error{std::string("the job's registration data is unreadable: ") + thrown.what()};
  }
}

// Drops the number of changed rows, so it suits updates where that count decides nothing; claiming
// and resuming call control.execute() directly because they need it.
cvl::Status execute(db::Db& control, const Sql& sql, const db::Params& params) {
  CVL_CHECK(control.execute(sql, params));
  return cvl::ok_status();
}

// Ends the job and sets the tenant's status together, so no reader sees one without the other.
cvl::Status finish(db::Db& control, const Sql& end_job, const db::Params& params, const std::string& code,
                   std::string_view tenant_status) {
  // If either update fails, the function returns before commit().
  CVL_TRY(tx, control.begin(db::Access::ReadWrite));
  CVL_CHECK(tx.execute(end_job, params));
  CVL_CHECK(tx.execute(kSetTenantStatus, {{"code", code}, {"status", tenant_status}, {"now", db::now_text()}}));
  return tx.commit();
}

}  // namespace

// Reads the comma-separated list that run() writes. "CREATE_ROLE,CREATE_DATABASE" has its comma at
// 11, giving the first name; start becomes 12 and the rest is the second. Empty text gives no
// steps, and empty items are skipped.
std::vector<std::string> split_steps(const std::string& text) {
  std::vector<std::string> steps;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto comma = text.find(',', start);
    const auto end = comma == std::string::npos ? text.size() : comma;
    if (end > start) steps.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return steps;
}

http::Result<CreatedJob> create_provisioning_job(db::TenantStore& store, const Registration& registration,
                                                 const std::string& password_hash) {
  InitialTenant tenant = registration.tenant;
  tenant.owner_password_hash = password_hash;
  const std::string now = db::now_text();
  const std::string job_id = db::new_id();

  // Tenant and job are inserted in one transaction, so a tenant is never committed without the job
  // that provisions it.
  CVL_TRY(tx, store.control().begin(db::Access::ReadWrite));
  CVL_TRY(inserted, tx.execute(kInsertTenant, {{"id", db::new_id()},
                                              {"code", registration.tenant_code},
                                              {"name", tenant.legal_name},
                                              {"backend", db::backend_name(store.backend())},
                                              {"now", now}}));
  if (inserted == 0) {
    return http::ApiError::validation({{"tenantCode", "This organization code is already taken"}});
  }
  CVL_CHECK(tx.execute(kInsertJob, {{"id", job_id},
                                      {"code", registration.tenant_code},
                                      {"request", request_json(tenant).dump()},
                                      {"now", now}}));
  if (auto committed = tx.commit(); !committed) return http::ApiError::from_storage(committed.error());
  return CreatedJob{job_id, registration.tenant_code};
}

Provisioner::Provisioner(db::TenantStore& store, ProvisionerHooks hooks) : store_(store), hooks_(std::move(hooks)) {}

// Waits for the job in progress to finish. Ids still queued are not run, but their rows stay
// unfinished in the database, so the next start() queues them again.
Provisioner::~Provisioner() {
  {
    // Setting the flag under the mutex keeps the worker from missing it between testing its wait
    // condition and going to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

cvl::Status Provisioner::start() {
  if (thread_.joinable()) return cvl::Error{"the provisioner has started already"};
  // Picks up jobs left PENDING or RUNNING by an earlier process, oldest first, before the worker
  // exists.
  CVL_TRY(unfinished, store_.control().query(kUnfinishedJobs));
  {
    std::lock_guard lock(mutex_);
    for (const auto& row : unfinished) queue_.push_back(row.text("id"));
  }
  thread_ = std::thread([this] { loop(); });
  return cvl::ok_status();
}

// An id may be queued twice, for instance when it is added before start() also finds it. The
// second run then returns at once if the job succeeded, or is refused by the claim if it failed.
void Provisioner::enqueue(std::string job_id) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job_id));
  }
  wake_.notify_one();
}

void Provisioner::loop() {
  for (;;) {
    std::string job_id;
    {
      std::unique_lock lock(mutex_);
      // The predicate covers spurious wakeups and ids queued before the worker began to wait.
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      // The id is taken out and the lock released before the job runs, so enqueue() is not held up
      // by a long job.
      job_id = std::move(queue_.front());
      queue_.pop_front();
    }
    (void)run(job_id);  // a failure is recorded in the job and logged by run()
  }
}

cvl::Status Provisioner::resume(const std::string& job_id) {
  CVL_TRY(job, store_.control().query_one(kJob, {{"id", job_id}}));
  // The status test inside the UPDATE decides, not the row read above: of two simultaneous calls
  // only one changes the row and queues the job. The earlier read supplies the status for the
  // message.
  CVL_TRY(changed, store_.control().execute(kResumeJob, {{"id", job_id}, {"now", db::now_text()}}));
  if (changed == 0) return cvl::Error{"job " + job_id + " is " + job.text("status") + ", not FAILED"};
  enqueue(job_id);
  return cvl::ok_status();
}

cvl::Status Provisioner::run(const std::string& job_id) {
  // One job at a time per Provisioner, even if run() is called from outside the worker; the claim
  // alone would let a second caller in, as it accepts RUNNING.
  std::lock_guard running(run_mutex_);
  db::Db& control = store_.control();
  CVL_TRY(job, control.query_one(kJob, {{"id", job_id}}));
  if (job.text("status") == "SUCCEEDED") return cvl::ok_status();
  CVL_TRY(code, db::TenantCode::parse(job.text("tenant_code")));
  const std::string request = job.text("request");

  CVL_TRY(claimed, control.execute(kClaimJob, {{"id", job_id}, {"now", db::now_text()}}));
  if (claimed == 0) return cvl::Error{"job " + job_id + " is " + job.text("status") + "; resume it first"};

  std::vector<std::string> completed = split_steps(job.text("completed_steps"));
  for (const auto step : kProvisioningSteps) {
    if (std::find(completed.begin(), completed.end(), step) != completed.end()) continue;
    // If this write fails, the job is left RUNNING rather than FAILED, a state that start() queues
    // again.
    if (auto started = execute(control, kStartStep, {{"id", job_id}, {"step", step}, {"now", db::now_text()}}); !started) {
      return started;
    }
    // A failing hook counts as a failure of the step, and the step itself is then not run.
    cvl::Status outcome = hooks_.before_step ? hooks_.before_step(step) : cvl::ok_status();
    if (outcome) outcome = run_step(step, code, request);
    if (!outcome) {
      const std::string error = one_line(outcome.error().message);
      std::fprintf(stderr, "corvandel-service: provisioning job %s (%s) failed at %s: %s\n", job_id.c_str(),
                   code.str().c_str(), std::string(step).c_str(), error.c_str());
      (void)finish(control, kFailJob, {{"id", job_id}, {"error", error}, {"now", db::now_text()}}, code.str(), "FAILED");
      return outcome;
    }
    completed.emplace_back(step);
    // The whole list is rewritten each time: after MIGRATE it reads
    // "CREATE_ROLE,CREATE_DATABASE,MIGRATE" if the steps ran in that order.
    std::string joined;
    for (const auto& done : completed) joined += (joined.empty() ? "" : ",") + done;
    // Recorded only after the step has succeeded. A stop between the two makes the next run repeat
    // the step, so every step must tolerate being run again.
    if (auto recorded = execute(control, kCompleteStep, {{"id", job_id}, {"completed", joined}, {"now", db::now_text()}});
        !recorded) {
      return recorded;
    }
  }
  return finish(control, kSucceedJob, {{"id", job_id}, {"now", db::now_text()}}, code.str(), "ACTIVE");
}

cvl::Status Provisioner::run_step(std::string_view step, const db::TenantCode& code, const std::string& request) {
  if (step == "CREATE_ROLE") return store_.create_role(code);
  if (step == "CREATE_DATABASE") {
    // The location is stored as part of this step, so if that update fails the next run goes
    // through create_database() again.
    if (auto created = store_.create_database(code); !created) return created;
    return execute(store_.control(), kSetTenantLocation,
                   {{"code", code.str()}, {"location", store_.location(code)}, {"now", db::now_text()}});
  }
  if (step == "MIGRATE") return store_.migrate(code);
  // The steps above return before this point because the database cannot be opened until they have
  // prepared it. Any name not matched below falls through to the health check, so a new step needs
  // its own branch.
  CVL_TRY(tenant_db, store_.open(code));
  if (step == "INITIALIZE") {
    CVL_TRY(tenant, initial_tenant(request));
    // The current UTC date, taken when the step runs and not when the workspace was registered, so
    // a job resumed later opens the financial year of that later day.
    const auto today = std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    return initialize_tenant(*tenant_db, tenant, today);
  }
  // HEALTH_CHECK: the workspace can be signed in to and used.
  CVL_TRY(health, tenant_db->query_one(kHealth, {{"owner_role", kOwnerRole}}));
  // Exactly one is required, so two open years fail just as none would.
  for (const char* column : {"companies", "head_offices", "default_warehouses", "owners", "open_years"}) {
    if (health.int64(column) != 1) {
      return cvl::Error{std::string("health check: expected one row for ") + column + ", found " +
                        std::to_string(health.int64(column))};
    }
  }
  return cvl::ok_status();
}

}  // namespace cvl::service::tenancy

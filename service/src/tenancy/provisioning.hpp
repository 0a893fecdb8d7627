// Provisioning jobs: a registration becomes a tenant row (PROVISIONING) and a job (PENDING) in the
// control database; the Provisioner's background thread then runs the job's steps in order,
// recording each in the job as it starts and ends:
//
//   CREATE_ROLE → CREATE_DATABASE → MIGRATE → INITIALIZE → HEALTH_CHECK
//
// Job status: PENDING (queued), RUNNING, SUCCEEDED or FAILED. A failing step stops the job with
// FAILED, current_step left on that step and the error text kept in the job for the operator
// (the public progress answer never shows it). resume() queues a FAILED job again; it runs only
// the steps not yet completed, and every step is safe to run twice. On success the tenant becomes
// ACTIVE and the job's request (which holds the owner's password hash) is emptied.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <string>
#include <vector>

#include "db/tenant_store.hpp"
#include "http/error.hpp"
#include "tenancy/registration.hpp"

namespace cvl::service::tenancy {

inline constexpr std::array<std::string_view, 5> kProvisioningSteps = {
    "CREATE_ROLE", "CREATE_DATABASE", "MIGRATE", "INITIALIZE", "HEALTH_CHECK",
};

// The steps a job has completed, from their stored comma-separated form.
std::vector<std::string> split_steps(const std::string& stored);

struct ProvisionerHooks {
  // Runs before each step; an error fails that step with it. Left empty in the service; tests use
  // it to make a step fail.
  std::function<cvl::Status(std::string_view step)> before_step;
};

struct CreatedJob {
  std::string job_id;
  std::string tenant_code;
};

// Records the tenant and its PENDING job in one transaction. A code already registered is a 422
// on `tenantCode`. `password_hash` is the owner's argon2id hash; the password itself is never
// stored.
http::Result<CreatedJob> create_provisioning_job(db::TenantStore& store, const Registration& registration,
                                                 const std::string& password_hash);

class Provisioner {
 public:
  explicit Provisioner(db::TenantStore& store, ProvisionerHooks hooks = {});
  Provisioner(const Provisioner&) = delete;
  Provisioner& operator=(const Provisioner&) = delete;
  // Stops the thread once the step in hand ends; queued jobs stay PENDING for the next start.
  ~Provisioner();

  // Starts the background thread and queues the jobs a previous run left PENDING or RUNNING.
  cvl::Status start();

  void enqueue(std::string job_id);

  // Runs the job's remaining steps now, on the calling thread. Does nothing for a job that has
  // SUCCEEDED; NotFound for an unknown job; the failing step's error for a job that fails.
  cvl::Status run(const std::string& job_id);

  // Makes a FAILED job PENDING again and queues it. NotFound for an unknown job; an error for a
  // job that has not failed.
  cvl::Status resume(const std::string& job_id);

 private:
  void loop();
  cvl::Status run_step(std::string_view step, const db::TenantCode& code, const std::string& request);

  db::TenantStore& store_;
  ProvisionerHooks hooks_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
  std::mutex run_mutex_;  // one job at a time in this process
  std::thread thread_;
};

}  // namespace cvl::service::tenancy

/*
 * Adds the two public routes of a sign-up. The POST checks the form, draws on the caller's rate
 * limit, hashes the password, stores the tenant with its job, then queues the job and answers 202
 * without waiting for its steps. The client follows progress through the GET, which reads the
 * job's row from the control database by the id it was given. The handlers keep references to the
 * store and the provisioner, so both must outlive the router.
 */
#include "tenancy/routes.hpp"

#include <memory>

#include "auth/password.hpp"
#include "tenancy/registration.hpp"

namespace cvl::service::tenancy {

namespace {

// Neither the job's error text nor its request is selected, so neither can slip into a public
// answer.
constexpr db::Sql kProgress =
    "SELECT tenant_code, status, current_step, completed_steps FROM provisioning_jobs WHERE id = :id";

// A stored "CREATE_ROLE,CREATE_DATABASE" becomes a JSON array of two strings.
http::Json steps_json(const std::string& text) { return http::Json(split_steps(text)); }

}  // namespace

void add_tenancy_routes(http::Router& router, db::TenantStore& store, Provisioner& provisioner,
                        RegistrationLimits limits) {
  // Shared ownership keeps the limiter alive after this function returns, and copies of the
  // handler count against the same limit.
  auto limiter = std::make_shared<http::RateLimiter>(limits.clock);
  router.add({.method = http::Method::Post,
              .path = "/public/tenants/register",
              .access = http::Access::public_route(),
              .handler = [&store, &provisioner, limiter, per_address = limits.per_address](
                             const http::Request& request, http::Context&) -> http::Result<http::Response> {
                CVL_TRY(registration, read_registration(request.json));
                // Taken before the costly hash. A turn is not given back when a later step fails,
                // for example on a code already registered.
                if (auto wait = limiter->take(request.remote_address, per_address)) {
                  return http::ApiError::too_many_requests(*wait);
                }
                auto hash = auth::hash_password(registration.password);
                if (!hash) return auth::hashing_failure(hash.error());
                CVL_TRY(job, create_provisioning_job(store, registration, *hash));
                // Queued only once the job's row is stored, since the queue carries just the id.
                // If the process stops before this line, start() finds the PENDING row in the next
                // run.
                provisioner.enqueue(job.job_id);
                return http::Response::json(202, {{"jobId", job.job_id}, {"tenantCode", job.tenant_code}});
              }});

  router.add({.method = http::Method::Get,
              .path = "/public/tenants/provisioning/{id}",
              .access = http::Access::public_route(),
              .handler = [&store](const http::Request& request, http::Context&) -> http::Result<http::Response> {
                const std::string id(request.param("id"));
                CVL_TRY(job, store.control().query_optional(kProgress, {{"id", id}}));
                if (!job) return http::ApiError::not_found("No such provisioning job");
                const db::Row& row = *job;
                const auto current = row.optional_text("current_step");
                return http::Response::json(200, {{"id", id},
                                                  {"tenantCode", row.text("tenant_code")},
                                                  {"status", row.text("status")},
                                                  {"currentStep", current ? http::Json(*current) : http::Json(nullptr)},
                                                  {"completedSteps", steps_json(row.text("completed_steps"))}});
              }});
}

}  // namespace cvl::service::tenancy

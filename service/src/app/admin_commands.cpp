/*
 * Implements the administrator's commands for resuming a failed provisioning job, listing queued
 * mail and unlocking a user. Each command checks the data folder, opens the storage, does its work
 * and prints the outcome, and every failure goes through command_failure, which supplies the exit
 * code to return. The specs at the end pair each function with its options, whose names must match
 * those the function looks up.
 */
#include "app/admin_commands.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "auth/sessions.hpp"
#include "db/db.hpp"
#include "db/ids.hpp"
#include "tenancy/provisioning.hpp"

namespace cvl::service::app {

namespace fs = std::filesystem;

namespace {

// Read twice by provision: before the run to check the status, and after it to report the outcome.
constexpr db::Sql kJob = "SELECT tenant_code, status, current_step, completed_steps FROM provisioning_jobs WHERE id = :id";
// Newest first; the id keeps mails queued in the same instant in a stable order.
constexpr db::Sql kQueuedMail =
    "SELECT created_at, recipient, subject FROM mail_outbox WHERE status = 'QUEUED' "
    "ORDER BY created_at DESC, id DESC";

// One line of output for each value from the database: a stored line break must not start a
// line that looks like another mail or job.
std::string one_line(std::string text) {
  // Replaces character by character, so the length stays the same: a carriage return and line feed
  // become two spaces.
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}


// Resumes one failed job and runs it in this process, so the command returns only when the run has
// ended. The result comes from the job's stored row as well as from run() itself.
int provision(const ParsedOptions& parsed) {
  constexpr std::string_view kCommand = "provision";
  auto options = existing_storage(parsed);
  if (!options) return command_failure(kCommand, options.error().message);
  auto store = open_storage(*options);
  if (!store) return command_failure(kCommand, store.error().message);
  db::Db& control = (*store)->control();
  // Dereferenced without a test, so the option must be present by the time the command runs.
  const std::string job_id = *parsed.value("resume");

  auto job = control.query_optional(kJob, {{"id", job_id}});
  if (!job) return command_failure(kCommand, job.error().message);
  // The outer result reports a failed query, the inner optional a missing row; they need separate
  // messages.
  if (!*job) return command_failure(kCommand, "there is no provisioning job " + job_id);
  if (const std::string status = (*job)->text("status"); status != "FAILED") {
    return command_failure(kCommand, "job " + job_id + " is " + status + "; only a FAILED job can be resumed");
  }

  // resume() also queues the job for a background thread; none runs here, so run() takes it.
  tenancy::Provisioner provisioner(**store);
  if (auto resumed = provisioner.resume(job_id); !resumed) return command_failure(kCommand, resumed.error().message);
  std::printf("Resuming provisioning job %s (workspace %s)...\n", job_id.c_str(),
              (*job)->text("tenant_code").c_str());
  // Standard output may be buffered when it is not a terminal; flushing shows this line before the
  // run starts rather than after it ends.
  std::fflush(stdout);
  const cvl::Status ran = provisioner.run(job_id);

  // The row read earlier still says FAILED, so the status after the run has to be fetched again.
  auto after = control.query_one(kJob, {{"id", job_id}});
  if (!after) return command_failure(kCommand, after.error().message);
  const std::string status = after->text("status");
  std::printf("Job %s: %s", job_id.c_str(), status.c_str());
  if (status == "FAILED") std::printf(" at %s", after->optional_text("current_step").value_or("?").c_str());
  std::printf("; completed steps: %s\n", after->optional_text("completed_steps").value_or("").c_str());
  // Checked after the job line is printed, so the administrator sees how far the job got even when
  // run() reports an error.
  if (!ran) return command_failure(kCommand, ran.error().message);
  // A run without an error is not enough: any stored status other than SUCCEEDED gives the failure
  // exit code, so scripts can rely on it.
  return status == "SUCCEEDED" ? kExitOk : kExitFailure;
}

int outbox(const ParsedOptions& parsed) {
  constexpr std::string_view kCommand = "outbox";
  auto options = existing_storage(parsed);
  if (!options) return command_failure(kCommand, options.error().message);
  auto store = open_storage(*options);
  if (!store) return command_failure(kCommand, store.error().message);
  auto mails = (*store)->control().query(kQueuedMail);
  if (!mails) return command_failure(kCommand, mails.error().message);
  // An empty outbox is a normal outcome and exits with success.
  if (mails->empty()) {
    std::printf("No mail is queued.\n");
    return kExitOk;
  }
  // The widths are minimums: a longer recipient pushes its subject to the right and is not cut
  // off. The rows below use the same format to stay aligned.
  std::printf("%-24s  %-32s  %s\n", "CREATED", "TO", "SUBJECT");
  for (const auto& mail : *mails) {
    std::printf("%-24s  %-32s  %s\n", one_line(mail.text("created_at")).c_str(),
                one_line(mail.text("recipient")).c_str(), one_line(mail.text("subject")).c_str());
  }
  std::printf("%zu queued mail%s. Bodies are not shown: they may hold sign-in codes.\n", mails->size(),
              mails->size() == 1 ? "" : "s");
  return kExitOk;
}

int unlock(const ParsedOptions& parsed) {
  constexpr std::string_view kCommand = "unlock";
  auto options = existing_storage(parsed);
  if (!options) return command_failure(kCommand, options.error().message);
  // A code that cannot be parsed gets the same message as a workspace that is not found, and is
  // refused before the storage is opened.
  auto code = db::TenantCode::parse(*parsed.value("tenant"));
  if (!code) return command_failure(kCommand, "there is no workspace " + *parsed.value("tenant"));
  auto store = open_storage(*options);
  if (!store) return command_failure(kCommand, store.error().message);
  auto tenant = (*store)->open(*code);
  if (!tenant) {
    return command_failure(kCommand, tenant.error().not_found() ? "there is no workspace " + code->str() : tenant.error().message);
  }
  const std::string user = *parsed.value("user");
  // The current UTC time is passed in. Only a not-found error is reworded to name the user and
  // workspace; others keep their own message.
  if (auto unlocked = auth::unlock_user(**tenant, user, db::timestamp_utc(std::chrono::system_clock::now()));
      !unlocked) {
    return command_failure(kCommand, unlocked.error().not_found() ? "workspace " + code->str() + " has no user " + user
                                                       : unlocked.error().message);
  }
  std::printf("Unlocked %s in workspace %s: it may sign in again at once.\n", user.c_str(), code->str().c_str());
  return kExitOk;
}

}  // namespace

int command_failure(std::string_view command, const std::string& message) {
  // A string_view need not end in a null character, so its length is passed as the precision,
  // which printf expects as an int. Writing to stderr keeps errors out of output that is piped
  // onwards.
  std::fprintf(stderr, "corvandel-service %.*s: %s\n", static_cast<int>(command.size()), command.data(),
               one_line(message).c_str());
  return kExitFailure;
}

// Only checks the folder and gathers the options; opening the storage is left to the caller.
cvl::Result<StorageOptions> existing_storage(const ParsedOptions& parsed) {
  StorageOptions options{*parsed.value("data"), parsed.value("postgres")};
  std::error_code error;
  // The overload with an error code does not throw. A path that is missing, unreadable or an
  // ordinary file gives false and so the same message.
  if (!fs::is_directory(options.data_folder, error)) {
    return cvl::Error{"there is no data folder at " + options.data_folder.string()};
  }
  return options;
}

CommandSpec provision_command() {
  return {"provision",
          "resume a workspace's set-up that stopped at a failed step, and wait for it to finish",
          {
              {"resume", "JOB", "the FAILED provisioning job to resume", true, false},
              kDataOption,
              kPostgresOption,
          },
          provision};
}

CommandSpec outbox_command() {
  return {"outbox",
          "list the queued mail (newest first): when, to whom and the subject",
          {
              kDataOption,
              kPostgresOption,
          },
          outbox};
}

CommandSpec unlock_command() {
  return {"unlock",
          "lift a user's lock and forget their failed sign-ins, so they may sign in again at once",
          {
              kTenantOption,
              {"user", "NAME", "the user name or e-mail", true, false},
              kDataOption,
              kPostgresOption,
          },
          unlock};
}

}  // namespace cvl::service::app

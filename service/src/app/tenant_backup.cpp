/*
 * Turns one workspace into a single checksummed file and back again. Backup dumps the database to
 * a temporary payload, hashes it, writes header, manifest and payload to a partial file, and
 * renames that into place. Restore checks header and manifest, stages and verifies the payload,
 * puts the database in place and then writes the workspace's row in the control database.
 * open_backup leaves its stream at the first payload byte, and restore_tenant copies on from
 * there. The command functions at the end open the storage, call these and print the result.
 */
#include "app/tenant_backup.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <vector>

#include "app/admin_commands.hpp"
#include "db/backup_sources.hpp"
#include "db/ids.hpp"
#include "db/migrations.hpp"
#include "http/message.hpp"

// POSIX leaves this declaration to the program; run_program copies the entries for its child.
extern char** environ;

namespace cvl::service::app {

namespace fs = std::filesystem;
using http::Json;

namespace {

// Compared with the whole first line, so a file with another format number is refused too.
constexpr std::string_view kMagic = "CORVANDEL-BACKUP 1";
// Keeps a file without a second newline from being read into memory whole: 65,536 characters pass,
// one more is refused.
constexpr std::size_t kManifestLimit = 64 * 1024;

constexpr db::Sql kTenant = "SELECT id, name, status, storage_backend FROM tenants WHERE code = :code";
// MAX over an empty table is NULL; COALESCE makes that version 0.
constexpr db::Sql kSchemaVersion = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";
constexpr db::Sql kInsertTenant =
    "INSERT INTO tenants (id, code, name, status, storage_backend, storage_location, created_at, updated_at) "
    "VALUES (:id, :code, :name, 'ACTIVE', :backend, :location, :now, :now)";
// The row keeps its id and created_at. Whatever status it had, it is ACTIVE after a restore.
constexpr db::Sql kUpdateTenant =
    "UPDATE tenants SET name = :name, status = 'ACTIVE', storage_backend = :backend, storage_location = :location, "
    "updated_at = :now, version = version + 1 WHERE code = :code";


// The highest version counts, wherever it stands in the list; restore_tenant refuses backups above
// it.
std::int64_t latest_tenant_schema() {
  std::int64_t latest = 0;
  for (const auto& migration : db::embedded_migrations(db::Schema::Tenant)) latest = std::max(latest, migration.version);
  return latest;
}

// sodium_bin2hex also writes a closing NUL, so the buffer has one character more than the digits:
// 32 bytes need 65, and pop_back leaves 64.
std::string hex(std::span<const unsigned char> bytes) {
  std::string text(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
  text.pop_back();
  return text;
}

// Copies `in` (from where it stands) to `out` while hashing; answers the bytes and SHA-256.
struct Copied {
  std::int64_t bytes = 0;
  std::string sha256;
};
// With a null `out` it only measures. The last read usually comes up short and sets the stream's
// fail flag, so the count decides what is hashed: 100,000 bytes arrive as 65,536 and then 34,464,
// and the loop ends.
cvl::Result<Copied> copy_hashing(std::istream& in, std::ostream* out) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<char> buffer(1 << 16);
  Copied copied;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    // A length that is an exact multiple of the buffer ends with a read of nothing.
    if (got <= 0) break;
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(got));
    // The stream buffers, so a late failure may show only at a flush; callers flush and test the
    // stream again.
    if (out != nullptr && !out->write(buffer.data(), got)) return cvl::Error{"cannot write the copy"};
    copied.bytes += got;
  }
  // End of file sets the fail flag but not the bad flag, so only a real read error is reported
  // here.
  if (in.bad()) return cvl::Error{"cannot read the file"};
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256_final(&state, digest.data());
  copied.sha256 = hex(digest);
  return copied;
}

// Flushing a stream only hands the bytes to the system; fsync waits until they are on the device.
// A read-only descriptor will do, because fsync covers the file and not just what this descriptor
// wrote.
cvl::Status flush_to_disk(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cvl::Error{"cannot open " + file.string()};
  // The result is kept until after the close, so that a failure does not leak the descriptor.
  const int synced = ::fsync(fd);
  ::close(fd);
  if (synced != 0) return cvl::Error{"cannot write " + file.string() + " to disk"};
  return cvl::ok_status();
}

// Runs a program (found on PATH) with extra environment variables, its output to `log`; answers
// a failure with the program's last words.
cvl::Status run_program(const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& extra_environment,
                        const fs::path& log) {
  std::vector<std::string> environment_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    // An inherited variable that is also given in extra_environment is dropped, so the child never
    // sees two values for one name. The "=" makes the whole name count: an extra PGHOST removes
    // "PGHOST=..." but leaves "PGHOSTADDR=...".
    const bool overridden = std::any_of(extra_environment.begin(), extra_environment.end(), [&](const auto& pair) {
      return text.starts_with(pair.first + "=");
    });
    if (!overridden) environment_text.emplace_back(text);
  }
  for (const auto& [name, value] : extra_environment) environment_text.push_back(name + "=" + value);
  // Pointers are taken only once environment_text is complete, as a growing vector would move its
  // strings and leave them dangling. The list must end with a null pointer.
  std::vector<char*> environment;
  for (auto& entry : environment_text) environment.push_back(entry.data());
  environment.push_back(nullptr);
  // argv wants writable characters, so the constant arguments are copied; the copies must outlive
  // the spawn call.
  std::vector<std::string> argument_text = arguments;
  std::vector<char*> argv;
  for (auto& argument : argument_text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads end of file at once instead of the service's own input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Truncated, so that the last line found below comes from this run.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added: standard output must already be the log when
  // standard error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawnp returns an error number and not -1, so anything but 0 means that there is no
  // child to wait for.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return cvl::Error{"cannot run " + arguments[0] + " (is the PostgreSQL client installed?)"};
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return cvl::Error{"lost track of " + arguments[0]};
  // A child ended by a signal has no exit status and counts as failed, like one with a nonzero
  // status.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return cvl::ok_status();
  std::ifstream words(log);
  std::string line, last;
  // Blank lines are passed over, so that trailing ones do not hide the message.
  while (std::getline(words, line)) {
    if (!line.empty()) last = line;
  }
  return cvl::Error{arguments[0] + " failed" + (last.empty() ? std::string() : ": " + last)};
}

// Without an indent, dump() writes one line and escapes newlines inside strings, so a workspace
// name cannot end the manifest line early.
Json manifest_json(const BackupManifest& manifest) {
  return {{"format", 1},
          {"tenant", {{"code", manifest.tenant_code}, {"name", manifest.tenant_name}}},
          {"backend", manifest.backend},
          {"schemaVersion", manifest.schema_version},
          {"createdAt", manifest.created_at},
          {"payload", {{"bytes", manifest.payload_bytes}, {"sha256", manifest.payload_sha256}}}};
}

cvl::Result<BackupManifest> manifest_of(const Json& json) {
  const auto damaged = cvl::Error{"the backup's manifest is damaged"};
  if (!json.is_object() || json.value("format", 0) != 1) return damaged;
  const Json* tenant = json.contains("tenant") ? &json["tenant"] : nullptr;
  const Json* payload = json.contains("payload") ? &json["payload"] : nullptr;
  if (tenant == nullptr || payload == nullptr || !tenant->is_object() || !payload->is_object()) return damaged;
  BackupManifest manifest;
  // at() throws on a missing key and get() on a wrong type; both exceptions derive from
  // Json::exception.
  try {
    manifest.tenant_code = tenant->at("code").get<std::string>();
    manifest.tenant_name = tenant->at("name").get<std::string>();
    manifest.backend = json.at("backend").get<std::string>();
    manifest.schema_version = json.at("schemaVersion").get<std::int64_t>();
    manifest.created_at = json.at("createdAt").get<std::string>();
    manifest.payload_bytes = payload->at("bytes").get<std::int64_t>();
    manifest.payload_sha256 = payload->at("sha256").get<std::string>();
  } catch (const Json::exception&) {
    return damaged;
  }
  if (manifest.backend != "sqlite" && manifest.backend != "postgres") return damaged;
  // Checked here so that a code which does not parse is refused before any storage is looked at.
  if (!db::TenantCode::parse(manifest.tenant_code)) return damaged;
  return manifest;
}

// Opens a backup file at its payload, having read and checked the header and manifest.
cvl::Result<BackupManifest> open_backup(const fs::path& in, std::ifstream& file) {
  file.open(in, std::ios::binary);
  if (!file) return cvl::Error{"cannot read the backup " + in.string()};
  std::string magic;
  std::getline(file, magic);
  if (magic != kMagic) return cvl::Error{in.string() + " is not a Corvandel backup"};
  std::string line;
  line.reserve(1024);
  // Reads by character, so the limit holds while the line grows and the newline is consumed: the
  // next read on this stream starts at the payload.
  for (char c = 0; file.get(c) && c != '\n';) {
    if (line.size() >= kManifestLimit) return cvl::Error{"the backup's manifest is damaged"};
    line += c;
  }
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so is
  // refused by manifest_of.
  const Json json = Json::parse(line, nullptr, false);
  return manifest_of(json);
}

// Fills in all but the payload's size and hash, which backup_tenant adds once the dump exists.
cvl::Result<BackupManifest> manifest_for(db::TenantStore& store, const db::TenantCode& code) {
  auto tenant = store.control().query_optional(kTenant, {{"code", code.str()}});
  if (!tenant) return std::move(tenant).error();
  // Two layers: the outer result tells whether the query failed, the inner optional whether there
  // is such a row.
  if (!*tenant) return cvl::Error{"there is no workspace " + code.str(), cvl::ErrorKind::NotFound};
  // A suspended workspace still has its database and may be backed up; the message names any other
  // status.
  if (const std::string status = (*tenant)->text("status"); status != "ACTIVE" && status != "SUSPENDED") {
    return cvl::Error{"workspace " + code.str() + " is " + status + ": only a set-up workspace can be backed up"};
  }
  auto db = store.open(code);
  if (!db) return std::move(db).error();
  auto version = (*db)->query_int64(kSchemaVersion);
  if (!version) return std::move(version).error();
  BackupManifest manifest;
  manifest.tenant_code = code.str();
  manifest.tenant_name = (*tenant)->text("name");
  manifest.backend = std::string(db::backend_name(store.backend()));
  manifest.schema_version = *version;
  manifest.created_at = db::timestamp_utc(std::chrono::system_clock::now());
  return manifest;
}

// The tenant's database as one file: SQLite's online backup, or pg_dump's custom format.
cvl::Status dump_payload(db::TenantStore& store, const StorageOptions& storage, const db::TenantCode& code,
                         const fs::path& payload) {
  // On SQLite the location is a path below the data folder; on PostgreSQL it is the name of the
  // database.
  if (store.backend() == db::Backend::Sqlite) {
    return db::sqlite_snapshot(storage.data_folder / store.location(code), payload);
  }
  // The connection details travel in environment variables, as a command line can be seen in the
  // system's process list. The URL must be set whenever the backend is not SQLite.
  auto environment = db::postgres_client_environment(*storage.postgres_url, store.location(code));
  if (!environment) return std::move(environment).error();
  return run_program({"pg_dump", "--format=custom", "--no-owner", "--no-privileges", "--file=" + payload.string()},
                     *environment, payload.string() + ".log");
}

// The error_code form does not throw for a file that cannot be removed, which matters in the
// destructors that call this. A missing file is no error.
void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace

cvl::Result<BackupManifest> backup_tenant(db::TenantStore& store, const StorageOptions& storage,
                                          const db::TenantCode& code, const fs::path& out) {
  CVL_TRY(manifest, manifest_for(store, code));
  const fs::path payload = out.string() + ".payload.partial";
  // Stands beside `out`, because a rename works only within one file system.
  const fs::path partial = out.string() + ".partial";
  // Its destructor runs on every way out, early returns included. After a success the partial file
  // has already been renamed, and removing it does nothing.
  struct CleanUp {
    std::vector<fs::path> files;
    ~CleanUp() {
      for (const auto& file : files) remove_quietly(file);
    }
  } clean_up{{payload, payload.string() + ".log", partial}};

  CVL_CHECK(dump_payload(store, storage, code, payload));
  {
    // The manifest comes before the payload in the file, so size and hash must be known before the
    // first byte is written. Hence the payload is read twice.
    std::ifstream in(payload, std::ios::binary);
    CVL_TRY(measured, copy_hashing(in, nullptr));
    manifest.payload_bytes = measured.bytes;
    manifest.payload_sha256 = measured.sha256;
  }
  {
    // Creates the file with mode 0600 first; the stream below reopens it, and truncating keeps the
    // mode.
    const int fd = ::open(partial.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return cvl::Error{"cannot create the backup " + out.string()};
    ::close(fd);
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << kMagic << '\n' << manifest_json(manifest).dump() << '\n';
    std::ifstream in(payload, std::ios::binary);
    CVL_TRY(written, copy_hashing(in, &file));
    file.flush();
    // The hash is taken again during the copy, so a payload that differs from what the manifest
    // states is not passed off as a backup.
    if (!file || written.sha256 != manifest.payload_sha256) return cvl::Error{"cannot write the backup " + out.string()};
  }
  // Must come before the rename, or a power cut could leave the final name on a file whose
  // contents never reached the disk.
  CVL_CHECK(flush_to_disk(partial));
  std::error_code error;
  // Replaces an earlier backup in one step; until then that one stays as it was.
  fs::rename(partial, out, error);
  if (error) return cvl::Error{"cannot write the backup " + out.string() + ": " + error.message()};
  return manifest;
}

// Reads no payload, so damage there shows only in restore_tenant.
cvl::Result<BackupManifest> read_backup_manifest(const fs::path& in) {
  std::ifstream file;
  return open_backup(in, file);
}

cvl::Result<BackupManifest> restore_tenant(db::TenantStore& store, const StorageOptions& storage, const fs::path& in,
                                           const RestoreChoices& choices) {
  std::ifstream file;
  // `file` stays open and positioned at the payload for the copy further down.
  CVL_TRY(manifest, open_backup(in, file));
  // The payload is a SQLite file or a pg_dump archive, and nothing here converts one into the
  // other.
  if (manifest.backend != db::backend_name(store.backend())) {
    return cvl::Error{"the backup was taken on " + manifest.backend + " storage; restore it into " + manifest.backend +
                      " storage"};
  }
  // With 12 as the latest known version, a backup of 13 is refused, while 12 and 11 go on; the
  // migrations run at the end lift the older one.
  if (const std::int64_t latest = latest_tenant_schema(); manifest.schema_version > latest) {
    return cvl::Error{"the backup is of schema version " + std::to_string(manifest.schema_version) +
                      ", newer than this service's " + std::to_string(latest) +
                      ": restore it with the version of corvandel-service that took it"};
  }
  const std::string target_text = choices.as_tenant.value_or(manifest.tenant_code);
  auto target = db::TenantCode::parse(target_text);
  if (!target) return cvl::Error{"\"" + target_text + "\" is not a workspace code"};
  // A backup of A with --tenant B stops here; with --other-tenant as well it is restored as B.
  if (target->str() != manifest.tenant_code && !choices.other_tenant) {
    return cvl::Error{"the backup is of workspace " + manifest.tenant_code + ", not " + target->str() +
                      ": give --other-tenant to restore it as " + target->str()};
  }
  auto existing = store.control().query_optional(kTenant, {{"code", target->str()}});
  if (!existing) return std::move(existing).error();
  const fs::path live_file = storage.data_folder / store.location(*target);
  // On SQLite a database file without a row in the control database counts as existing too, so it
  // is not overwritten unasked.
  const bool exists = existing->has_value() || (store.backend() == db::Backend::Sqlite && fs::exists(live_file));
  if (exists && !choices.replace) {
    return cvl::Error{"workspace " + target->str() + " exists; give --replace to overwrite it (stop the service first)"};
  }

  // The payload is checked whole before anything live is touched.
  const fs::path staging_folder =
      store.backend() == db::Backend::Sqlite ? live_file.parent_path() : storage.data_folder;
  std::error_code error;
  fs::create_directories(staging_folder, error);
  if (error) return cvl::Error{"cannot create " + staging_folder.string() + ": " + error.message()};
  fs::permissions(staging_folder, fs::perms::owner_all, error);  // tenants' data: the service's user only
  // On SQLite this is the live file's own folder, so the rename below stays within one file
  // system. On PostgreSQL it is only a place for pg_restore to read from.
  const fs::path staged = staging_folder / (target->str() + ".restoring");
  struct CleanUp {
    std::vector<fs::path> files;
    ~CleanUp() {
      for (const auto& f : files) remove_quietly(f);
    }
  } clean_up{{staged, staged.string() + ".log"}};
  {
    const int fd = ::open(staged.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return cvl::Error{"cannot create " + staged.string()};
    ::close(fd);
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    CVL_TRY(copied, copy_hashing(file, &out));
    out.flush();
    if (!out) return cvl::Error{"cannot write " + staged.string()};
    // A cut-off file fails on size as well as hash: 4,000 bytes where the manifest says 4,096.
    // Extra bytes at the end fail likewise, since the copy runs to the end of the file.
    if (copied.bytes != manifest.payload_bytes || copied.sha256 != manifest.payload_sha256) {
      return cvl::Error{"the backup is damaged: its contents do not match its checksum"};
    }
  }

  if (store.backend() == db::Backend::Sqlite) {
    // The checksum shows that the bytes are those the backup was made with; this asks whether
    // SQLite finds them a sound database.
    CVL_CHECK(db::sqlite_integrity_check(staged));
    CVL_CHECK(flush_to_disk(staged));
    // An old write-ahead log must not be replayed into the restored file.
    for (const char* suffix : {"-wal", "-shm"}) remove_quietly(live_file.string() + suffix);
    fs::rename(staged, live_file, error);
    if (error) return cvl::Error{"cannot put the restored database in place: " + error.message()};
  } else {
    // pg_restore connects to the database and switches to the role, so both must exist before it
    // runs.
    if (exists) CVL_CHECK(store.drop(*target));
    CVL_CHECK(store.create_role(*target));
    CVL_CHECK(store.create_database(*target));
    auto environment = db::postgres_client_environment(*storage.postgres_url, store.location(*target));
    if (!environment) return std::move(environment).error();
    // --no-owner with --role makes the restored objects belong to the workspace's role, not to the
    // login. --single-transaction lets either all of them in or none.
    CVL_CHECK(run_program({"pg_restore", "--no-owner", "--no-privileges", "--exit-on-error", "--single-transaction",
                           "--role=" + store.location(*target), "--dbname=" + store.location(*target), staged.string()},
                          *environment, staged.string() + ".log"));
  }

  const std::string now = db::timestamp_utc(std::chrono::system_clock::now());
  const std::string location = store.location(*target);
  // Asks for the row and not for `exists`, which is also true for a SQLite file without a row;
  // that case needs the insert.
  if (existing->has_value()) {
    CVL_CHECK(store.control().execute(kUpdateTenant, {{"code", target->str()},
                                                      {"name", manifest.tenant_name},
                                                      {"backend", manifest.backend},
                                                      {"location", location},
                                                      {"now", now}}));
  } else {
    CVL_CHECK(store.control().execute(kInsertTenant, {{"id", db::new_id()},
                                                      {"code", target->str()},
                                                      {"name", manifest.tenant_name},
                                                      {"backend", manifest.backend},
                                                      {"location", location},
                                                      {"now", now}}));
  }
  // Opening applies the migrations an older backup lacks.
  CVL_TRY(opened, store.open(*target));
  // The number is not used; the query shows that the restored database answers before success is
  // reported.
  CVL_CHECK((*opened).query_int64(kSchemaVersion));
  // Only the code changes. Name, time and schema version stay those of the backup, even if opening
  // has raised the schema.
  manifest.tenant_code = target->str();
  return manifest;
}

namespace {


int backup(const ParsedOptions& parsed) {
  constexpr std::string_view kCommand = "backup";
  auto options = existing_storage(parsed);
  if (!options) return command_failure(kCommand, options.error().message);
  auto code = db::TenantCode::parse(*parsed.value("tenant"));
  // A text that is no valid code gets the same answer as an unknown workspace, since no workspace
  // can bear it.
  if (!code) return command_failure(kCommand, "there is no workspace " + *parsed.value("tenant"));
  auto store = open_storage(*options);
  if (!store) return command_failure(kCommand, store.error().message);
  const fs::path out = *parsed.value("out");
  auto manifest = backup_tenant(**store, *options, *code, out);
  if (!manifest) return command_failure(kCommand, manifest.error().message);
  // std::int64_t differs in type between platforms, so the casts make the arguments fit %lld.
  std::printf("Backed up workspace %s (schema %lld, %lld bytes) to %s\n", manifest->tenant_code.c_str(),
              static_cast<long long>(manifest->schema_version), static_cast<long long>(manifest->payload_bytes),
              out.string().c_str());
  return kExitOk;
}

int restore(const ParsedOptions& parsed) {
  constexpr std::string_view kCommand = "restore";
  // Built directly from the options, unlike in `backup`, because the data folder may not exist
  // yet.
  StorageOptions options{*parsed.value("data"), parsed.value("postgres")};
  const fs::path in = *parsed.value("from");
  // A restore is checked before the data folder is made, so a wrong file leaves nothing behind.
  if (auto manifest = read_backup_manifest(in); !manifest) return command_failure(kCommand, manifest.error().message);
  auto store = open_storage(options);
  if (!store) return command_failure(kCommand, store.error().message);
  // The two flags carry no value of their own; being given at all is what counts.
  const RestoreChoices choices{parsed.value("tenant"), parsed.value("other-tenant").has_value(),
                               parsed.value("replace").has_value()};
  auto manifest = restore_tenant(**store, options, in, choices);
  if (!manifest) return command_failure(kCommand, manifest.error().message);
  std::printf("Restored workspace %s from %s (taken %s, schema %lld)\n", manifest->tenant_code.c_str(),
              in.string().c_str(), manifest->created_at.c_str(), static_cast<long long>(manifest->schema_version));
  return kExitOk;
}

}  // namespace

CommandSpec backup_command() {
  return {"backup",
          "write a consistent copy of one workspace to a file, while the service runs",
          {
              kTenantOption,
              {"out", "FILE", "the backup file to write (replaced when there)", true, false},
              kDataOption,
              kPostgresOption,
          },
          backup};
}

// The option names must match the strings `restore` asks for. Data folder and server have their
// own wording here, as they name a target that may be new.
CommandSpec restore_command() {
  return {"restore",
          "bring a workspace back from a backup file, into this or a fresh data folder",
          {
              {"from", "FILE", "the backup file", true, false},
              {"data", "DIR", "the data folder to restore into (made when missing)", true, false},
              {"postgres", "URL", "the PostgreSQL server to restore into", false, false},
              {"tenant", "CODE", "restore as this workspace (with --other-tenant when not the backup's)", false, false},
              {"other-tenant", "", "the workspace named by --tenant is meant, though the backup is of another", false,
               false},
              {"replace", "", "overwrite the workspace when it exists (stop the service first)", false, false},
          },
          restore};
}

}  // namespace cvl::service::app

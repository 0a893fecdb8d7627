// Tenants on PostgreSQL: a database and a login role per tenant beside the control database.
// CREATE/ALTER/DROP of roles and databases take no bound parameters, so those statements carry
// names made only from the checked prefix and TenantCode, quoted by libpq as identifiers; the
// role password goes to the server only as a verifier computed here, never in clear text.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>

#include "db/ids.hpp"
#include "db/migrations.hpp"
#include "db/postgres_link.hpp"
#include "db/tenant_store.hpp"

namespace cvl::service::db {
namespace {

constexpr const char* kDuplicateDatabase = "42P04";
constexpr const char* kDuplicateObject = "42710";

constexpr Sql kFindCredentials =
    "SELECT role_name, password_sealed FROM tenant_db_credentials WHERE tenant_code = :code";
// When two processes store credentials for one tenant at once, the first row stays and the second
// insert changes nothing without failing. The caller therefore has to read the row back to learn
// which password holds.
constexpr Sql kInsertCredentials =
    "INSERT INTO tenant_db_credentials (tenant_code, role_name, password_sealed, created_at,"
    " updated_at) VALUES (:code, :role_name, :password_sealed, :now, :now)"
    " ON CONFLICT (tenant_code) DO NOTHING";
constexpr Sql kDeleteCredentials = "DELETE FROM tenant_db_credentials WHERE tenant_code = :code";

bool valid_prefix(std::string_view prefix) {
  // The length limit matters because PostgreSQL by default cuts identifiers to 63 bytes: a
  // 20-character prefix plus "_t_" uses 23 of them, leaving 40 for the tenant code.
  if (prefix.empty() || prefix.size() > 20 || prefix.front() < 'a' || prefix.front() > 'z') return false;
  return std::all_of(prefix.begin(), prefix.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string text_from_libpq(char* text) {
  // Takes over a string allocated by libpq, which must be released with PQfreemem. The pointer may
  // not be null, so callers test it first.
  std::string copy = text;
  PQfreemem(text);
  return copy;
}

// One short-lived connection as the server URL's role, for statements about the whole server.
class ServerAdmin {
 public:
  static Result<ServerAdmin> connect(const PostgresStorage& storage) {
    // With no database, user or password given, the server URL alone decides them. Commands on
    // this link run outside any transaction block, which CREATE DATABASE and DROP DATABASE
    // require.
    auto link = pg_connect(PostgresTarget{storage.server_url, {}, {}, {}}, storage.postgres.lock_timeout);
    if (!link) return std::move(link).error();
    return ServerAdmin(std::move(link).value());
  }

  Result<bool> role_exists(const std::string& name) {
    // The catalogue stores names unquoted, so this takes the plain name and not the result of
    // identifier.
    return exists("SELECT 1 FROM pg_roles WHERE rolname = $1", name);
  }

  Result<bool> database_exists(const std::string& name) {
    return exists("SELECT 1 FROM pg_database WHERE datname = $1", name);
  }

  Result<bool> is_superuser() {
    // Looks at the role itself; being a member of a superuser role does not count.
    PgResult result(PQexec(link_.get(), "SELECT 1 FROM pg_roles WHERE rolname = current_user AND rolsuper"),
                    &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) return Error{pg_failure(link_.get(), result.get())};
    return PQntuples(result.get()) > 0;
  }

  // Runs a command; a failure with `tolerated` (an SQLSTATE) counts as success.
  Status run(const std::string& command, const char* tolerated = nullptr) {
    PgResult result(PQexec(link_.get(), command.c_str()), &PQclear);
    // Only commands that return no rows count as success; a SELECT sent through here would be
    // reported as a failure.
    if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return ok_status();
    if (tolerated != nullptr && pg_failed_with(result.get(), tolerated)) return ok_status();
    return Error{pg_failure(link_.get(), result.get())};
  }

  Result<std::string> identifier(const std::string& name) {
    // The result includes its double quotes, ready to be joined into a command. It needs the live
    // connection because escaping depends on the client encoding.
    char* quoted = PQescapeIdentifier(link_.get(), name.c_str(), name.size());
    if (quoted == nullptr) return Error{pg_failure(link_.get(), nullptr)};
    return text_from_libpq(quoted);
  }

  // The password as a literal verifier (SCRAM, or what the server's password_encryption says).
  Result<std::string> password_verifier_literal(const std::string& role, const std::string& password) {
    // The null algorithm makes libpq ask the server for its password_encryption setting, so this
    // call may itself make a round trip and fail. The role name is passed because the older MD5
    // form mixes it into the hash.
    char* verifier = PQencryptPasswordConn(link_.get(), password.c_str(), role.c_str(), nullptr);
    if (verifier == nullptr) return Error{"cannot prepare the role password: " + pg_failure(link_.get(), nullptr)};
    const std::string plain_verifier = text_from_libpq(verifier);
    // The returned text carries its own single quotes, so callers append it directly after
    // PASSWORD.
    char* literal = PQescapeLiteral(link_.get(), plain_verifier.c_str(), plain_verifier.size());
    if (literal == nullptr) return Error{pg_failure(link_.get(), nullptr)};
    return text_from_libpq(literal);
  }

 private:
  explicit ServerAdmin(PgConnection link) : link_(std::move(link)) {}

  Result<bool> exists(const char* query, const std::string& name) {
    const char* values[] = {name.c_str()};
    // The null types let the server infer the parameter's type, and null lengths and formats mean
    // plain text ended by a zero byte.
    PgResult result(PQexecParams(link_.get(), query, 1, nullptr, values, nullptr, nullptr, 0), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) return Error{pg_failure(link_.get(), result.get())};
    return PQntuples(result.get()) > 0;
  }

  PgConnection link_;
};

// A null owner leaves the database to the connecting role, as for the control database. A database
// that already exists is accepted as it is: its owner, encoding and locale are not compared.
Status create_database_if_missing(ServerAdmin& admin, const std::string& name, const std::string* owner) {
  auto exists = admin.database_exists(name);
  if (!exists) return std::move(exists).error();
  if (*exists) return ok_status();
  auto quoted = admin.identifier(name);
  if (!quoted) return std::move(quoted).error();
  std::string command = "CREATE DATABASE " + *quoted;
  if (owner != nullptr) {
    auto quoted_owner = admin.identifier(*owner);
    if (!quoted_owner) return std::move(quoted_owner).error();
    command += " OWNER " + *quoted_owner;
  }
  // The C locale: text sorts and lower() works byte-wise, as in SQLite.
  command += " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'";
  // template0 is named because PostgreSQL refuses an encoding or locale that differs from the
  // template's for other templates. The tolerated code covers another process creating the
  // database after the check above.
  return admin.run(command, kDuplicateDatabase);
}

// Carries out the tenant steps with two kinds of connection: the control database keeps each
// tenant's sealed password, and a fresh ServerAdmin per step changes roles and databases. Those
// server changes cannot share a transaction with the control rows, so the steps are ordered and
// written so that a run that stopped halfway can be repeated.
class PostgresTenantStore final : public TenantStore {
 public:
  PostgresTenantStore(Db control, PostgresStorage storage, std::shared_ptr<const SecretBox> secrets)
      : TenantStore(std::move(control)), storage_(std::move(storage)), secrets_(std::move(secrets)) {}

 private:
  std::string name_of(const TenantCode& code) const {
    // One name serves as both role and database: prefix "cvl" and a code reading "acme" give
    // cvl_t_acme. It cannot equal the control database's name, cvl_control, since the two differ
    // right after the prefix.
    return storage_.name_prefix + "_t_" + code.str();
  }

  // The tenant's role password: the stored one, or a new one stored first (so that a resumed
  // step sets the same password the service will use).
  Result<std::string> role_password(const TenantCode& code) {
    auto found = control().query_optional(kFindCredentials, {{"code", code.str()}});
    if (!found) return std::move(found).error();
    if (!*found) {
      auto sealed = secrets_->seal(generate_password());
      if (!sealed) return std::move(sealed).error();
      auto stored = control().execute(
          kInsertCredentials, {{"code", code.str()},
                               {"role_name", name_of(code)},
                               {"password_sealed", *sealed},
                               {"now", timestamp_utc(std::chrono::system_clock::now())}});
      if (!stored) return std::move(stored).error();
      // Reads the row back instead of using the password just generated: if another process stored
      // its row first, the insert did nothing and that row's password is the valid one.
      found = control().query_optional(kFindCredentials, {{"code", code.str()}});
      if (!found) return std::move(found).error();
      if (!*found) return Error{"the tenant's credentials were not stored"};
    }
    return secrets_->open((*found)->text("password_sealed"));
  }

  Status create_role_impl(const TenantCode& code) override {
    // Comes before any change on the server, so a role is never given a password that the control
    // database does not hold.
    auto password = role_password(code);
    if (!password) return prefixed("tenant role: ", password.error());
    auto admin = ServerAdmin::connect(storage_);
    if (!admin) return std::move(admin).error();
    const std::string role = name_of(code);
    auto quoted = admin->identifier(role);
    if (!quoted) return std::move(quoted).error();
    auto verifier = admin->password_verifier_literal(role, *password);
    if (!verifier) return std::move(verifier).error();
    auto exists = admin->role_exists(role);
    if (!exists) return std::move(exists).error();
    // An existing role gets the stored password again: a step that failed after CREATE ROLE
    // converges on the same end state when it runs once more.
    const std::string attributes = " LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD " + *verifier;
    if (!*exists) {
      // The duplicate code is tolerated because another process may create the role after the
      // check. The ALTER ROLE that follows then sets the attributes and the stored password in
      // either case.
      if (auto created = admin->run("CREATE ROLE " + *quoted + attributes, kDuplicateObject); !created) {
        return prefixed("tenant role: ", created.error());
      }
    }
    if (auto altered = admin->run("ALTER ROLE " + *quoted + attributes); !altered) {
      return prefixed("tenant role: ", altered.error());
    }
    return ok_status();
  }

  Status create_database_impl(const TenantCode& code) override {
    auto admin = ServerAdmin::connect(storage_);
    if (!admin) return std::move(admin).error();
    const std::string name = name_of(code);
    auto role_there = admin->role_exists(name);
    if (!role_there) return std::move(role_there).error();
    // The role must come first, since the database is created with it as owner.
    if (!*role_there) return Error{"tenant " + code.str() + " has no database role yet (CREATE_ROLE)"};
    // Must precede the creation: CREATE DATABASE with OWNER already needs the membership, not just
    // the later ALTER DATABASE.
    if (auto owner_access = grant_role_to_admin(*admin, name); !owner_access) return owner_access;
    if (auto created = create_database_if_missing(*admin, name, &name); !created) {
      return prefixed("tenant database: ", created.error());
    }
    auto quoted = admin->identifier(name);
    if (!quoted) return std::move(quoted).error();
    // Only the owner may connect: no other tenant's role reaches this database.
    for (const std::string& command : {"ALTER DATABASE " + *quoted + " OWNER TO " + *quoted,
                                       "REVOKE ALL ON DATABASE " + *quoted + " FROM PUBLIC"}) {
      // Both commands can be repeated without harm. The change of owner matters on a rerun,
      // because an existing database was skipped above whoever owns it.
      if (auto done = admin->run(command); !done) return prefixed("tenant database: ", done.error());
    }
    return ok_status();
  }

  // A role that is not a superuser may only give a database to a role it is a member of.
  static Status grant_role_to_admin(ServerAdmin& admin, const std::string& role) {
    auto superuser = admin.is_superuser();
    if (!superuser) return std::move(superuser).error();
    if (*superuser) return ok_status();
    auto quoted = admin.identifier(role);
    if (!quoted) return std::move(quoted).error();
    // Granting a membership that already exists only raises a notice, so a repeated step passes
    // here.
    return admin.run("GRANT " + *quoted + " TO CURRENT_USER");
  }

  Result<Db> connect_impl(const TenantCode& code) override {
    auto found = control().query_optional(kFindCredentials, {{"code", code.str()}});
    if (!found) return std::move(found).error();
    auto admin = ServerAdmin::connect(storage_);
    if (!admin) return std::move(admin).error();
    auto exists = admin->database_exists(name_of(code));
    if (!exists) return std::move(exists).error();
    // Both halves are needed: after the role step alone the credentials exist but the database
    // does not. Checking here gives the caller NotFound instead of a general connection failure.
    if (!*found || !*exists) return Error{"tenant " + code.str() + " has no database", ErrorKind::NotFound};
    auto password = secrets_->open((*found)->text("password_sealed"));
    if (!password) return prefixed("tenant role: ", password.error());
    // Logs in as the tenant's own role with the opened password, both overriding the server URL's;
    // the pool connects with them from then on.
    return open_postgres(PostgresTarget{storage_.server_url, name_of(code), (*found)->text("role_name"),
                                        std::move(password).value()},
                         storage_.postgres);
  }

  Status drop_impl(const TenantCode& code) override {
    auto admin = ServerAdmin::connect(storage_);
    if (!admin) return std::move(admin).error();
    auto quoted = admin->identifier(name_of(code));
    if (!quoted) return std::move(quoted).error();
    for (const std::string& command : {"DROP DATABASE IF EXISTS " + *quoted + " WITH (FORCE)",
                                       "DROP ROLE IF EXISTS " + *quoted}) {
      // The order matters: PostgreSQL will not drop a role that still owns a database, and FORCE
      // ends sessions that would block the drop. IF EXISTS lets a repeated run pass over what is
      // already gone.
      if (auto done = admin->run(command); !done) return prefixed("dropping the tenant: ", done.error());
    }
    // The credentials go last, so a failed drop leaves them in place and the step can run again.
    auto forgotten = control().execute(kDeleteCredentials, {{"code", code.str()}});
    if (!forgotten) return std::move(forgotten).error();
    return ok_status();
  }

  std::string location_impl(const TenantCode& code) const override { return name_of(code); }

  PostgresStorage storage_;
  std::shared_ptr<const SecretBox> secrets_;
};

}  // namespace

Result<std::unique_ptr<TenantStore>> open_postgres_store(const PostgresStorage& storage,
                                                         std::shared_ptr<const SecretBox> secrets) {
  // Checked before anything connects, because the prefix becomes part of every database and role
  // name made here.
  if (!valid_prefix(storage.name_prefix)) {
    return Error{"the PostgreSQL name prefix must be a lower-case letter and up to 19 of [a-z0-9_]"};
  }
  if (!secrets) return Error{"PostgreSQL storage needs a secret key to seal role passwords"};
  const std::string control_name = storage.name_prefix + "_control";
  {
    // The inner block closes this administrative connection before the control pool is opened.
    auto admin = ServerAdmin::connect(storage);
    if (!admin) return std::move(admin).error();
    if (auto created = create_database_if_missing(*admin, control_name, nullptr); !created) {
      return prefixed("control database: ", created.error());
    }
  }
  auto control = open_postgres(PostgresTarget{storage.server_url, control_name, {}, {}}, storage.postgres);
  if (!control) return std::move(control).error();
  // The control schema is brought up to date before the store exists, so its methods do not query
  // tables that are still to be created. A failed migration means no store is returned.
  if (auto migrated = Migrator::apply(*control, embedded_migrations(Schema::Control)); !migrated) {
    return std::move(migrated).error();
  }
  return std::unique_ptr<TenantStore>(
      std::make_unique<PostgresTenantStore>(std::move(control).value(), storage, std::move(secrets)));
}

}  // namespace cvl::service::db

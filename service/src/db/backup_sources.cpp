/*
 * Copies a live SQLite database, checks a copied file, and turns a PostgreSQL URL into environment
 * variables for the client programs. The two SQLite functions open their files through
 * open_handle, which ties each handle to an owner that closes it on every return path and reports
 * SQLITE_CANTOPEN as NotFound. The PostgreSQL function only parses text and opens no connection.
 */
#include "db/backup_sources.hpp"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <memory>

namespace cvl::service::db {
namespace {

using SqliteHandle = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>;

Result<SqliteHandle> open_handle(const std::filesystem::path& file, int flags) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite usually hands back a handle even when opening fails, and it must still be closed, so it
  // is wrapped before the result is checked.
  SqliteHandle handle(raw, &sqlite3_close_v2);
  if (opened != SQLITE_OK) {
    return Error{"cannot open " + file.string() + ": " + (raw != nullptr ? sqlite3_errmsg(raw) : "out of memory"),
                 opened == SQLITE_CANTOPEN ? ErrorKind::NotFound : ErrorKind::Other};
  }
  return handle;
}

}  // namespace

Status sqlite_snapshot(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::chrono::milliseconds busy_timeout) {
  auto from = open_handle(source, SQLITE_OPEN_READONLY);
  if (!from) return std::move(from).error();
  sqlite3_busy_timeout(from->get(), static_cast<int>(busy_timeout.count()));
  std::error_code ignored;
  // A failed removal needs no handling here: O_EXCL below makes the creation fail if anything is
  // still at that path.
  std::filesystem::remove(target, ignored);
  // Creating the file here gives it mode 0600 from the start; SQLite then opens the empty file as
  // a new database.
  const int fd = ::open(target.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return Error{"cannot create " + target.string()};
  ::close(fd);
  auto to = open_handle(target, SQLITE_OPEN_READWRITE);
  if (!to) return std::move(to).error();

  sqlite3_backup* backup = sqlite3_backup_init(to->get(), "main", from->get(), "main");
  if (backup == nullptr) return Error{"cannot start the backup: " + std::string(sqlite3_errmsg(to->get()))};
  // A busy source (a writer checkpointing) is waited for by the busy timeout; a locked one is
  // tried again a few times before giving up.
  int stepped = SQLITE_OK;
  for (int attempt = 0; attempt < 50; ++attempt) {
    // -1 asks for all remaining pages at once, so success is SQLITE_DONE.
    stepped = sqlite3_backup_step(backup, -1);
    if (stepped != SQLITE_BUSY && stepped != SQLITE_LOCKED) break;
    sqlite3_sleep(100);
  }
  // Called before the results are looked at, so that the backup object is released on failure too.
  // It does not report a step that stayed busy or locked, hence the separate test of stepped.
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) return Error{"the backup did not finish: " + std::string(sqlite3_errstr(stepped))};
  if (finished != SQLITE_OK) return Error{"the backup did not finish: " + std::string(sqlite3_errmsg(to->get()))};
  // The copy is one file: no write-ahead log to carry beside it.
  char* message = nullptr;
  // A source in write-ahead mode passes that mode on in the copied header.
  if (sqlite3_exec(to->get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message != nullptr ? message : "unknown failure";
    sqlite3_free(message);
    return Error{"cannot close the copy's journal: " + text};
  }
  return ok_status();
}

Status sqlite_integrity_check(const std::filesystem::path& file) {
  auto handle = open_handle(file, SQLITE_OPEN_READONLY);
  if (!handle) return std::move(handle).error();
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(handle->get(), "PRAGMA integrity_check", -1, &raw, nullptr) != SQLITE_OK) {
    return Error{file.string() + " is not a database: " + sqlite3_errmsg(handle->get())};
  }
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
  // A sound database answers with the single row "ok"; otherwise the rows describe problems, and
  // the error carries the first.
  if (sqlite3_step(statement.get()) != SQLITE_ROW) {
    return Error{file.string() + " is not a database: " + sqlite3_errmsg(handle->get())};
  }
  const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
  const std::string verdict = answer != nullptr ? answer : "";
  if (verdict != "ok") return Error{file.string() + " is damaged: " + verdict};
  return ok_status();
}

Result<std::vector<std::pair<std::string, std::string>>> postgres_client_environment(
    const std::string& server_url, const std::string& database) {
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(server_url.c_str(), &error),
                                                                       &PQconninfoFree);
  if (!options) {
    PQfreemem(error);
    return Error{"the PostgreSQL URL is not valid"};  // the URL may hold a password: not repeated
  }
  std::vector<std::pair<std::string, std::string>> environment;
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    // The parser lists the options libpq knows; those absent from the URL have no value, and some
    // have no matching environment variable.
    if (option->val == nullptr || option->envvar == nullptr) continue;
    // The URL's own database gives way to the argument: user app, port 5433 and database main,
    // called with books, give PGUSER=app, PGPORT=5433 and PGDATABASE=books.
    if (std::string_view(option->keyword) == "dbname") continue;
    environment.emplace_back(option->envvar, option->val);
  }
  environment.emplace_back("PGDATABASE", database);
  return environment;
}

}  // namespace cvl::service::db

// The audit trail: one row per thing that must be answerable later (a sign-in, a password or
// role change, a posting, a cancellation, a settings change): who, when, from which address, and
// what (entity type, id and number).
//
// record() writes in the caller's transaction, so an event exists exactly when what it tells of
// was committed; a refused posting rolls its event back with it. Events of something that writes
// nothing else (a failed sign-in) are recorded on the database itself.
//
// Rows are append-only and hash-chained: each holds SHA-256 over its content and the previous
// row's hash, and the chain's head row keeps the last number and hash. verify() walks the chain
// and names the first row that no longer matches (changed, removed or slipped in behind the
// service). Writers take the next number by updating the head row, which orders them one after
// another on both backends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/db.hpp"

namespace cvl::service::audit {

struct AuditEvent {
  std::string action;       // SIGNED_IN, SIGN_IN_FAILED, POSTED, CANCELLED, SETTINGS_CHANGED, ...
  std::string entity_type;  // USER, ROLE, SALES_INVOICE, VOUCHER, COMPANY, ...
  std::optional<std::string> entity_id = {};
  std::optional<std::string> entity_no = {};  // the document's number or the record's code
  std::optional<std::string> detail = {};     // a short plain text: what changed
  // Who: the user's id, and the name used (the attempted one for a failed sign-in). Left empty,
  // the user name is read from the users table.
  std::optional<std::string> user_id = {};
  std::optional<std::string> user_name = {};
  // From where: left empty, the address of the request this thread serves (RequestAddress).
  std::optional<std::string> address = {};
};

Status record(db::Executor& tx, AuditEvent event);

// The same in a transaction of its own, for an event that nothing else is written with.
Status record_alone(db::Db& db, AuditEvent event);

// The address of the request being served on this thread, for events recorded deep below the
// HTTP layer (a posting in the books). The tenant route table opens one per request.
class RequestAddress {
 public:
  explicit RequestAddress(std::string address);
  ~RequestAddress();
  RequestAddress(const RequestAddress&) = delete;
  RequestAddress& operator=(const RequestAddress&) = delete;

  static std::optional<std::string> current();

 private:
  std::optional<std::string> previous_;
};

struct ChainCheck {
  bool intact = true;
  std::int64_t checked = 0;                 // rows read
  std::optional<std::int64_t> broken_at;    // the first sequence number that does not match
  std::string problem;                      // what did not match, for the operator
};

Result<ChainCheck> verify(db::Executor& db);

}  // namespace cvl::service::audit

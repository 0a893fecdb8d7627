/*
 * Records audit events as a hash chain and checks that chain. Each row's hash covers its own
 * fields and the hash of the row before it, and the HEAD row of audit_chain holds the last number
 * and hash. record takes a number from HEAD, inserts the event and moves HEAD on, so its
 * statements must share one transaction; record_alone supplies one. verify recomputes the chain
 * from event 1 and compares its end with HEAD. Both use row_hash, so changing that function makes
 * rows already stored fail the check.
 */
#include "audit/audit_trail.hpp"

#include <sodium.h>

#include <array>
#include <utility>

#include "db/ids.hpp"

namespace cvl::service::audit {

namespace {

// The update locks HEAD until the transaction ends, so two writers cannot get the same number, and
// a rollback gives the number back without a gap. With HEAD at 41 it returns 42 and the hash of
// event 41, which is still in place.
constexpr db::Sql kTakeNumber =
    "UPDATE audit_chain SET last_seq = last_seq + 1, version = version + 1 WHERE id = 'HEAD' "
    "RETURNING last_seq, last_hash";
constexpr db::Sql kAdvanceHead = "UPDATE audit_chain SET last_hash = :hash WHERE id = 'HEAD'";
constexpr db::Sql kHead = "SELECT last_seq, last_hash FROM audit_chain WHERE id = 'HEAD'";
constexpr db::Sql kUserName = "SELECT username FROM users WHERE id = :id";
constexpr db::Sql kInsert =
    "INSERT INTO audit_events (id, seq, occurred_at, user_id, user_name, address, action, entity_type, entity_id, "
    "entity_no, detail, prev_hash, row_hash) VALUES (:id, :seq, :occurred_at, :user_id, :user_name, :address, "
    ":action, :entity_type, :entity_id, :entity_no, :detail, :prev_hash, :row_hash)";
// Continues after the last number seen, so each chunk starts where the one before ended.
constexpr db::Sql kChunk =
    "SELECT id, seq, occurred_at, user_id, user_name, address, action, entity_type, entity_id, entity_no, detail, "
    "prev_hash, row_hash FROM audit_events WHERE seq > :after ORDER BY seq LIMIT :limit";
constexpr std::int64_t kChunkSize = 500;

// The previous hash verify expects of event 1. HEAD of an empty chain must hold the same text.
constexpr std::string_view kGenesis = "0000000000000000000000000000000000000000000000000000000000000000";

thread_local std::optional<std::string> request_address;

// Each field as its length, ':', its bytes; an absent one as '-'. Unambiguous, so no two
// different rows hash the same text.
void append_field(std::string& out, const std::optional<std::string>& value) {
  // "ab" becomes "2:ab", an empty text "0:" and an absent one "-". Thus "ab","c" gives "2:ab1:c"
  // and "a","bc" gives "1:a2:bc", which plain joining would make equal.
  if (!value) {
    out += '-';
    return;
  }
  out += std::to_string(value->size());
  out += ':';
  out += *value;
}

// All stored columns except row_hash itself, in the one form that record and verify both hash.
struct HashedFields {
  std::string id;
  std::int64_t seq = 0;
  std::string occurred_at;
  std::optional<std::string> user_id, user_name, address;
  std::string action, entity_type;
  std::optional<std::string> entity_id, entity_no, detail;
  std::string prev_hash;
};

std::string row_hash(const HashedFields& row) {
  std::string text;
  // The order and choice of fields are fixed by the hashes already stored.
  for (const std::optional<std::string>& field :
       {std::optional<std::string>(row.prev_hash), std::optional<std::string>(row.id),
        std::optional<std::string>(std::to_string(row.seq)), std::optional<std::string>(row.occurred_at),
        row.user_id, row.user_name, row.address, std::optional<std::string>(row.action),
        std::optional<std::string>(row.entity_type), row.entity_id, row.entity_no, row.detail}) {
    append_field(text, field);
  }
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data(), crypto_hash_sha256_BYTES * 2);
}

db::Value optional_value(const std::optional<std::string>& text) {
  return text ? db::Value(*text) : db::Value();
}

// Keeps NULL apart from empty text, as the hash does.
HashedFields fields_of(const db::Row& row) {
  return {.id = row.text("id"),
          .seq = row.int64("seq"),
          .occurred_at = row.text("occurred_at"),
          .user_id = row.optional_text("user_id"),
          .user_name = row.optional_text("user_name"),
          .address = row.optional_text("address"),
          .action = row.text("action"),
          .entity_type = row.text("entity_type"),
          .entity_id = row.optional_text("entity_id"),
          .entity_no = row.optional_text("entity_no"),
          .detail = row.optional_text("detail"),
          .prev_hash = row.text("prev_hash")};
}

// Keeps the count of events checked so far.
ChainCheck broken(ChainCheck check, std::int64_t seq, std::string problem) {
  check.intact = false;
  check.broken_at = seq;
  check.problem = std::move(problem);
  return check;
}

}  // namespace

// Saves the address in force, so scopes can nest; an empty address hides the outer one. The object
// must be destroyed on the thread that made it, as the address is kept per thread.
RequestAddress::RequestAddress(std::string address) : previous_(std::move(request_address)) {
  request_address = address.empty() ? std::nullopt : std::optional<std::string>(std::move(address));
}

RequestAddress::~RequestAddress() { request_address = std::move(previous_); }

std::optional<std::string> RequestAddress::current() { return request_address; }

Status record(db::Executor& tx, AuditEvent event) {
  // Empty texts become absent before the defaults apply, so an empty address falls back to the
  // request's and an empty name is looked up.
  if (event.address && event.address->empty()) event.address.reset();
  if (event.detail && event.detail->empty()) event.detail.reset();
  if (event.user_name && event.user_name->empty()) event.user_name.reset();
  if (event.entity_no && event.entity_no->empty()) event.entity_no.reset();
  if (!event.address) event.address = RequestAddress::current();
  // The name is stored with the event, so later changes to the user do not alter it. An unknown id
  // leaves it absent.
  if (event.user_id && !event.user_name) {
    CVL_TRY(user, tx.query_optional(kUserName, {{"id", *event.user_id}}));
    if (user) event.user_name = user->text("username");
  }
  CVL_TRY(head, tx.query_one(kTakeNumber));
  HashedFields row{.id = db::new_id(),
                   .seq = head.int64("last_seq"),
                   .occurred_at = db::now_text(),
                   .user_id = std::move(event.user_id),
                   .user_name = std::move(event.user_name),
                   .address = std::move(event.address),
                   .action = std::move(event.action),
                   .entity_type = std::move(event.entity_type),
                   .entity_id = std::move(event.entity_id),
                   .entity_no = std::move(event.entity_no),
                   .detail = std::move(event.detail),
                   .prev_hash = head.text("last_hash")};
  // verify rebuilds this hash from the stored columns, so each value must read back exactly as it
  // was hashed.
  const std::string hash = row_hash(row);
  CVL_CHECK(tx.execute(kInsert, {{"id", row.id},
                                 {"seq", row.seq},
                                 {"occurred_at", row.occurred_at},
                                 {"user_id", optional_value(row.user_id)},
                                 {"user_name", optional_value(row.user_name)},
                                 {"address", optional_value(row.address)},
                                 {"action", row.action},
                                 {"entity_type", row.entity_type},
                                 {"entity_id", optional_value(row.entity_id)},
                                 {"entity_no", optional_value(row.entity_no)},
                                 {"detail", optional_value(row.detail)},
                                 {"prev_hash", row.prev_hash},
                                 {"row_hash", hash}}));
  // Becomes the prev_hash of the next event.
  CVL_CHECK(tx.execute(kAdvanceHead, {{"hash", hash}}));
  return ok_status();
}

Status record_alone(db::Db& db, AuditEvent event) {
  return db::write_transaction(db, [&](db::Transaction& tx) { return record(tx, std::move(event)); });
}

Result<ChainCheck> verify(db::Executor& db) {
  CVL_TRY(head, db.query_one(kHead));
  ChainCheck check;
  std::int64_t last_seq = 0;
  std::string last_hash(kGenesis);
  for (;;) {
    CVL_TRY(rows, db.query(kChunk, {{"after", last_seq}, {"limit", kChunkSize}}));
    for (const db::Row& stored : rows) {
      const HashedFields row = fields_of(stored);
      ++check.checked;
      // With rows 1, 2 and 4 the walk expects 3 when it meets 4, and reports 3 as missing.
      if (row.seq != last_seq + 1) {
        return broken(std::move(check), last_seq + 1, "Event " + std::to_string(last_seq + 1) + " is missing.");
      }
      if (row.prev_hash != last_hash) {
        return broken(std::move(check), row.seq,
                      "Event " + std::to_string(row.seq) + " does not follow the event before it.");
      }
      // The links are intact at this point, so a difference lies in this row's own fields or hash.
      if (row_hash(row) != stored.text("row_hash")) {
        return broken(std::move(check), row.seq,
                      "Event " + std::to_string(row.seq) + " was changed after it was recorded.");
      }
      last_seq = row.seq;
      last_hash = stored.text("row_hash");
    }
    // A full chunk may be the last: 1,000 events take three queries, the third of them empty.
    if (static_cast<std::int64_t>(rows.size()) < kChunkSize) break;
  }
  // Rows removed from the end leave a shorter chain that is sound in itself; only HEAD tells. With
  // HEAD at 10 and rows up to 8, the break is reported at 9.
  if (last_seq != head.int64("last_seq") || last_hash != head.text("last_hash")) {
    return broken(std::move(check), last_seq + 1,
                  "Events after " + std::to_string(last_seq) + " are missing.");
  }
  return check;
}

}  // namespace cvl::service::audit

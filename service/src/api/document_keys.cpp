/*
 * Ties an Idempotency-Key to the document its first request created, so that a repeated create
 * answers with that document instead of making a second one. The key is looked up before the work
 * and recorded after it in the same transaction, and a lost race leads to a second lookup once
 * that transaction has ended.
 */
#include "api/document_keys.hpp"

#include "http/figures.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;

// Keys are looked up per user, so two users may send the same key without meeting each other's
// documents.
constexpr db::Sql kFind =
    "SELECT request_hash, source_id FROM document_keys WHERE user_id = :user_id AND idempotency_key = :key";

// ON CONFLICT DO NOTHING waits for a competing uncommitted insert on PostgreSQL, so a zero count
// means the other create committed.
constexpr db::Sql kRecord =
    "INSERT INTO document_keys (user_id, idempotency_key, request_hash, source_type, source_id, created_at) "
    "VALUES (:user_id, :key, :hash, :source_type, :source_id, :now) ON CONFLICT DO NOTHING";

}  // namespace

http::Result<std::optional<EarlierDocument>> find_document_key(db::Executor& tx, const TenantContext& context) {
  if (!context.document_key) return std::optional<EarlierDocument>{};
  CVL_TRY(row, tx.query_optional(kFind, {{"user_id", context.user().user_id}, {"key", context.document_key->key}}));
  if (!row) return std::optional<EarlierDocument>{};
  if (row->text("request_hash") != context.document_key->request_hash) return ApiError::idempotency_key_reused();
  return std::optional<EarlierDocument>{EarlierDocument{row->text("source_id")}};
}

http::Result<bool> record_document_key(db::Executor& tx, const TenantContext& context, std::string_view source_type,
                                       const std::string& source_id) {
  // Without a key there is nothing to clash with, so true lets the caller commit as usual.
  if (!context.document_key) return true;
  CVL_TRY(inserted, tx.execute(kRecord, {{"user_id", context.user().user_id},
                                       {"key", context.document_key->key},
                                       {"hash", context.document_key->request_hash},
                                       {"source_type", std::string(source_type)},
                                       {"source_id", source_id},
                                       {"now", db::now_text()}}));
  // One row means the key is now held by this document; zero means the insert met an existing row.
  return inserted == 1;
}

http::Response replayed(http::Response response) {
  response.set_header("Idempotent-Replayed", "true");
  return response;
}

http::Result<http::Response> create_holding_key(db::Db& tenant, const TenantContext& context,
                                                std::string_view source_type, const MakeDocument& make,
                                                const AnswerDocument& answer) {
  {
    CVL_TRY(tx, tenant.begin_grouped());
    CVL_TRY(earlier, find_document_key(tx, context));
    if (earlier) {
      CVL_TRY(out, answer(tx, earlier->source_id));
      return replayed(http::Response::json(201, out));
    }
    // The document comes first because its id goes into the key's row.
    CVL_TRY(id, make(tx));
    CVL_TRY(recorded, record_document_key(tx, context, source_type, id));
    if (recorded) {
      // The answer is built before the commit, so if building it fails, the document and its key
      // are not committed either.
      CVL_TRY(out, answer(tx, id));
      CVL_CHECK(tx.commit());
      return http::Response::json(201, out);
    }
  }  // another create with this key committed first: this one's work is rolled back
  // Runs after the block so the losing transaction is already gone. If the winner's request
  // differed, this lookup refuses with the reused-key error instead of replaying.
  CVL_TRY(winner, find_document_key(tenant, context));
  if (!winner) return ApiError::internal("an Idempotency-Key was taken but its document is not found");
  CVL_TRY(out, answer(tenant, winner->source_id));
  return replayed(http::Response::json(201, out));
}

}  // namespace cvl::service::api

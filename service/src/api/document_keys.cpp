#include "api/document_keys.hpp"

#include "sales/sales_figures.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;

constexpr db::Sql kFind =
    "SELECT request_hash, source_id FROM document_keys WHERE user_id = :user_id AND idempotency_key = :key";

// ON CONFLICT DO NOTHING waits for a competing uncommitted insert on PostgreSQL, so a zero count
// means the other create committed.
constexpr db::Sql kRecord =
    "INSERT INTO document_keys (user_id, idempotency_key, request_hash, source_type, source_id, created_at) "
    "VALUES (:user_id, :key, :hash, :source_type, :source_id, :now) ON CONFLICT DO NOTHING";

}  // namespace

http::Result<std::optional<EarlierDocument>> find_document_key(db::Executor& tx, const http::Context& context) {
  if (!context.document_key) return std::optional<EarlierDocument>{};
  auto row = tx.query_optional(kFind, {{"user_id", context.user().user_id}, {"key", context.document_key->key}});
  if (!row) return ApiError::from_storage(row.error());
  if (!*row) return std::optional<EarlierDocument>{};
  if ((*row)->text("request_hash") != context.document_key->request_hash) return ApiError::idempotency_key_reused();
  return std::optional<EarlierDocument>{EarlierDocument{(*row)->text("source_id")}};
}

http::Result<bool> record_document_key(db::Executor& tx, const http::Context& context, std::string_view source_type,
                                       const std::string& source_id) {
  if (!context.document_key) return true;
  auto inserted = tx.execute(kRecord, {{"user_id", context.user().user_id},
                                       {"key", context.document_key->key},
                                       {"hash", context.document_key->request_hash},
                                       {"source_type", std::string(source_type)},
                                       {"source_id", source_id},
                                       {"now", sales::figures::now_text()}});
  if (!inserted) return ApiError::from_storage(inserted.error());
  return *inserted == 1;
}

http::Response replayed(http::Response response) {
  response.set_header("Idempotent-Replayed", "true");
  return response;
}

}  // namespace cvl::service::api

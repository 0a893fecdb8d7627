// Idempotency-Keys held by the documents they created (routes marked HeldByDocument).
//
// A create first looks for a document made earlier with its key: found with the same request, the
// create answers with that document; found with another request, it is refused. Otherwise it
// writes the document and then the key, in one transaction; when another create with the same key
// committed first (another process, or a race the router's in-memory claim did not see), the key
// insert changes nothing and the create answers with the winner's document instead of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/tenant_routes.hpp"
#include "db/db.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

struct EarlierDocument {
  std::string source_id;
};

// The document made earlier with the request's key, if any; 422 IDEMPOTENCY_KEY_REUSED when the key
// was used for another request. Nothing (no key sent) → nullopt.
http::Result<std::optional<EarlierDocument>> find_document_key(db::Executor& tx, const TenantContext& context);

// Records that `source_id` was made with the request's key. False when another create holds the
// key already: the caller drops its own work and answers with find_document_key's document.
http::Result<bool> record_document_key(db::Executor& tx, const TenantContext& context, std::string_view source_type,
                                       const std::string& source_id);

// Marks an answer given for an earlier create, as the router marks its replays.
http::Response replayed(http::Response response);

// Writes a document, in one grouped write transaction (Db::begin_grouped), with the request's key; answers 201 with `answer` of it,
// or of the document an earlier create with the same key made (marked as a replay).
using MakeDocument = std::function<http::Result<std::string>(db::Transaction&)>;
using AnswerDocument = std::function<http::Result<http::Json>(db::Executor&, const std::string& id)>;
http::Result<http::Response> create_holding_key(db::Db& tenant, const TenantContext& context,
                                                std::string_view source_type, const MakeDocument& make,
                                                const AnswerDocument& answer);

}  // namespace cvl::service::api

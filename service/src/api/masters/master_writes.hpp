// Create and update of a coded master record (customers, suppliers, manufacturers) in one
// write transaction: the code typed or numbered from the series, unique within the tenant; the
// update guarded by the record's version; child rows (addresses) written in the same
// transaction; the answer read back before the commit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "api/tenant_routes.hpp"
#include "api/masters/master_codes.hpp"
#include "db/db.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api::masters {

http::ApiError code_taken();

struct CodedMaster {
  CodeKind kind;
  std::string_view what;  // "customer": in 404 messages
  db::Sql select;         // the current row by :id, with its version
  db::Sql exists;         // any row by :id (tells 404 from 409 after a guarded update)
  db::Sql code_taken;     // another record with :code than :id
  db::Sql insert;         // INSERT … ON CONFLICT DO NOTHING binding :code and the record's params
  db::Sql update;         // UPDATE … WHERE id = :id AND version = :version
  std::function<http::Result<http::Json>(db::Executor&, const std::string& id)> answer;
};

// Steps of one record type inside the write transaction, both optional: `check` runs before the
// write (with the current row on update, nullptr on create); `after` writes child rows.
struct WriteSteps {
  std::function<http::Status(db::Executor&, const db::Row* current)> check;
  std::function<http::Status(db::Executor&, const std::string& id)> after;
};

// `params` carries the record's fields and :id; the code goes in as typed or numbered; `status`
// is bound as :status. Answers 201 with the record.
http::Result<http::Response> create_coded(TenantContext& context,
                                          const CodedMaster& master, const std::string& id, db::Params params,
                                          const std::string& typed_code, const WriteSteps& steps = {});

// Reads the body's `version` and answers 200 with the changed record; 404, 409 on a stale
// version, 422 when the typed code belongs to another record.
http::Result<http::Response> update_coded(const http::Request& request, TenantContext& context, const CodedMaster& master,
                                          db::Params params, const std::string& typed_code,
                                          const WriteSteps& steps = {});

}  // namespace cvl::service::api::masters

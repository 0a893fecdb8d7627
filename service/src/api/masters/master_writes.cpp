/*
 * Runs create and update of a coded record as fixed steps inside one write transaction: the
 * optional check, the guarded write, the optional child rows, then the read that forms the answer.
 * A step that fails ends the sequence with its error, so the steps after it don't run. CodedMaster
 * supplies the SQL and WriteSteps the extras, which keeps this code free of any one record type.
 */
#include "api/masters/master_writes.hpp"

#include <utility>

#include "api/masters/master_records.hpp"
#include "api/tenant_routes.hpp"
#include "http/records.hpp"

namespace cvl::service::api::masters {

using http::ApiError;
using http::Result;

ApiError code_taken() { return ApiError::validation({{"code", "This code is already in use"}}); }

Result<http::Response> create_coded(TenantContext& context, const CodedMaster& master,
                                    const std::string& id, db::Params params, const std::string& typed_code,
                                    const WriteSteps& steps) {
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    if (steps.check) {
      CVL_CHECK(steps.check(tx, nullptr));
    }
    CVL_TRY(inserted, insert_with_code(tx, master.kind, master.insert, std::move(params), typed_code));
    // A false result means that the insert wrote no row, which is answered as a duplicate code.
    if (!inserted) return code_taken();
    if (steps.after) {
      CVL_CHECK(steps.after(tx, id));
    }
    CVL_TRY(record, master.answer(tx, id));
    return http::Response::json(201, record);
  });
}

Result<http::Response> update_coded(const http::Request& request, TenantContext& context, const CodedMaster& master, db::Params params,
                                    const std::string& typed_code, const WriteSteps& steps) {
  const std::string id(request.param("id"));
  CVL_TRY(version, http::required_version(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(current, read_one(tx, master.select, id, master.what));
    CVL_CHECK(http::check_version(version, current.int64("version")));
    if (steps.check) {
      CVL_CHECK(steps.check(tx, &current));
    }
    // A blank code has nothing to compare, so the lookup is skipped.
    if (!typed_code.empty()) {
      CVL_TRY(taken, tx.query_optional(master.code_taken, {{"code", typed_code}, {"id", id}}));
      if (taken) return code_taken();
    }
    params.emplace_back("version", version);
    CVL_TRY(changed, tx.execute(master.update, params));
    // The update matches on id and version together, so zero rows can mean either a missing record
    // or a newer version.
    if (changed == 0) return missing_or_stale(tx, master.exists, id, master.what);
    if (steps.after) {
      CVL_CHECK(steps.after(tx, id));
    }
    CVL_TRY(record, master.answer(tx, id));
    return http::Response::json(200, record);
  });
}

}  // namespace cvl::service::api::masters

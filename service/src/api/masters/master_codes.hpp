// Codes of master records left blank: P00001 products, C00001 customers, S00001 suppliers,
// M00001 manufacturers, from the tenant's code_series. Shared by every master's create.
#pragma once

#include <string>
#include <string_view>

#include "db/db.hpp"
#include "cvl/result.hpp"

namespace cvl::service::api::masters {

enum class CodeKind { Product, Customer, Supplier, Manufacturer };

// Takes the next number of the series inside the caller's write transaction: the UPDATE's row
// lock keeps two creates from getting the same number, and a rollback returns it. The number may
// already be in use as a typed code; the caller's insert (ON CONFLICT DO NOTHING on the code's
// unique index) then simply takes the next one. Numbers are not gap-free: masters are not
// documents.
cvl::Result<std::string> take_next_code(db::Executor& tx, CodeKind kind);

// How many numbers a create tries before it gives up (a series crowded by typed codes).
inline constexpr int kMaxCodeAttempts = 1000;

// Runs `insert` (an INSERT … ON CONFLICT DO NOTHING whose only unique keys are the new id and the
// code) with :code set to `typed_code`, or, when that is blank, to numbers from the series until
// one goes in. Answers false when the typed code is taken.
cvl::Result<bool> insert_with_code(db::Executor& tx, CodeKind kind, const db::Sql& insert, db::Params params,
                                   const std::string& typed_code);

}  // namespace cvl::service::api::masters

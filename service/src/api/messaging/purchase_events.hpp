// The notification of a posted supplier bill: raised in the posting's transaction for every user
// of purchases but the one who posted it.
#pragma once

#include <string>

#include "db/db.hpp"
#include "cvl/result.hpp"

namespace cvl::service::api {

cvl::Status notify_purchase_posted(db::Executor& tx, const std::string& invoice_id, const std::string& posted_by);

}  // namespace cvl::service::api

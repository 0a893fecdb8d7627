#include "books/number_series.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "db/ids.hpp"
#include "domain/calendar_date.hpp"
#include "domain/financial_year.hpp"

namespace cvl::service::books {

namespace {

using domain::DomainError;

// A kind outside this list is refused, since the insert below would otherwise open a new series
// for a misspelt one.
constexpr std::array<std::string_view, 14> kKinds = {"INV", "RCT", "CRN", "SRN", "PUR", "GRN", "PRN",
                                                     "PO",  "PAY", "TRF", "ADJ", "CNT", "DLV", "JV"};

constexpr db::Sql kFindYear =
    "SELECT id, code, start_date, end_date, status FROM financial_years WHERE code = :code";

// Two postings that make the same year at once: the second waits for the first and inserts
// nothing, then both read the one row.
constexpr db::Sql kInsertYear =
    "INSERT INTO financial_years (id, code, start_date, end_date, status, created_at, updated_at) "
    "VALUES (:id, :code, :start_date, :end_date, 'OPEN', :now, :now) ON CONFLICT (code) DO NOTHING";

// The number is taken by the UPDATE itself: on PostgreSQL the row stays locked until the posting
// commits or rolls back, so a second posting waits and then reads the committed counter; a
// rolled-back posting leaves the counter as it was, which is what keeps the series gap-free.
constexpr db::Sql kTakeNumber =
    "UPDATE number_series SET next_number = next_number + 1, version = version + 1 "
    "WHERE branch_id = :branch_id AND document_kind = :kind AND financial_year_id = :year_id "
    "RETURNING next_number - 1 AS number, prefix, digits";

constexpr db::Sql kBooksLock = "SELECT books_locked_until FROM company";

// A year made after a later one was closed would change that year's opening balances.
constexpr db::Sql kClosedLater =
    "SELECT code FROM financial_years WHERE status <> 'OPEN' AND start_date > :start ORDER BY start_date LIMIT 1";

constexpr db::Sql kBranchCode = "SELECT code FROM branches WHERE id = :id";

// The counter and its width are not named here, so a new series starts from the table's defaults.
constexpr db::Sql kInsertSeries =
    "INSERT INTO number_series (id, branch_id, document_kind, financial_year_id, prefix, created_at, updated_at) "
    "VALUES (:id, :branch_id, :kind, :year_id, :prefix, :now, :now) "
    "ON CONFLICT (branch_id, document_kind, financial_year_id) DO NOTHING";



std::string formatted(const db::Row& row) {
  const std::int64_t number = row.int64("number");
  // The width is held to 1 to 18 so that the text fits its buffer. It is a minimum: with 6 digits,
  // 42 gives 000042 and 1234567 is written in full.
  const int digits = static_cast<int>(std::clamp<std::int64_t>(row.int64("digits"), 1, 18));
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", digits, static_cast<long long>(number));
  return row.text("prefix") + text;
}

// The books lock: nothing may be dated on or before the company's books_locked_until.
domain::Status outside_books_lock(db::Executor& tx, std::string_view date) {
  CVL_TRY(lock, tx.query_optional(kBooksLock));
  if (!lock || lock->is_null("books_locked_until")) return domain::ok_status();
  const std::string locked_until = lock->text("books_locked_until");
  // Text comparison orders the dates correctly because both are YYYY-MM-DD. With a lock at
  // 2026-04-30 that day is refused and 2026-05-01 passes.
  if (locked_until.empty() || date > std::string_view(locked_until)) return domain::ok_status();
  return DomainError::invalid({}, "Books are locked up to " + domain::format_date(locked_until) +
                                      ". Choose a later date.");
}

}  // namespace

domain::Result<FinancialYear> open_financial_year(db::Executor& tx, std::string_view date) {
  const auto day = domain::parse_iso_date(date);
  if (!day) return DomainError::invalid({}, "Enter a date as YYYY-MM-DD");
  const domain::FinancialYear wanted = domain::financial_year_of(std::chrono::year_month_day(*day));
  CVL_CHECK(outside_books_lock(tx, date));

  auto found = tx.query_optional(kFindYear, {{"code", wanted.code}});
  if (!found) return found.error();
  if (!*found) {
    CVL_TRY(closed, tx.query_optional(kClosedLater, {{"start", wanted.start_date}}));
    if (closed) {
      return DomainError::invalid({}, wanted.code + " comes before " + closed->text("code") +
                                          ", which is closed: no document or voucher can be dated in it.");
    }
    CVL_CHECK(tx.execute(kInsertYear, {{"id", db::new_id()},
                                         {"code", wanted.code},
                                         {"start_date", wanted.start_date},
                                         {"end_date", wanted.end_date},
                                         {"now", db::now_text()}}));
    found = tx.query_optional(kFindYear, {{"code", wanted.code}});
    if (!found) return found.error();
    if (!*found) return DomainError::internal("financial year " + wanted.code + " vanished after it was made");
  }
  const db::Row& row = **found;
  if (row.text("status") != "OPEN") {
    return DomainError::invalid({}, wanted.code + " is closed: no document or voucher can be dated in it.");
  }
  return FinancialYear{row.text("id"), row.text("code"), row.text("start_date"), row.text("end_date"),
                       wanted.short_code};
}

domain::Result<std::string> next_number_in_year(db::Executor& tx, std::string_view branch_id, std::string_view kind,
                                              const FinancialYear& year) {
  if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end()) {
    return DomainError::internal("unknown document kind " + std::string(kind));
  }
  const db::Params key = {{"branch_id", branch_id}, {"kind", kind}, {"year_id", year.id}};
  auto taken = tx.query_optional(kTakeNumber, key);
  if (!taken) return taken.error();
  // The usual case: the counter stood at 7, the update makes it 8 and returns 7.
  if (*taken) return formatted(**taken);

  // First number of this series: make the row, then take from it like any other posting.
  CVL_TRY(branch, tx.query_optional(kBranchCode, {{"id", branch_id}}));
  if (!branch) return DomainError::invalid({}, "No such branch");
  // For kind INV, branch MAIN and year 26-27 this is INV/MAIN/26-27/. It is stored with the
  // series, so a later change of the branch code does not alter the numbers of a series already
  // begun.
  const std::string prefix = std::string(kind) + "/" + branch->text("code") + "/" + year.short_code + "/";
  CVL_CHECK(tx.execute(kInsertSeries, {{"id", db::new_id()},
                                         {"branch_id", branch_id},
                                         {"kind", kind},
                                         {"year_id", year.id},
                                         {"prefix", prefix},
                                         {"now", db::now_text()}}));
  taken = tx.query_optional(kTakeNumber, key);
  if (!taken) return taken.error();
  if (!*taken) return DomainError::internal("number series vanished after it was made");
  return formatted(**taken);
}

domain::Result<std::string> next_document_number(db::Executor& tx, std::string_view branch_id, std::string_view kind,
                                               std::string_view date) {
  CVL_TRY(year, open_financial_year(tx, date));
  return next_number_in_year(tx, branch_id, kind, year);
}

}  // namespace cvl::service::books

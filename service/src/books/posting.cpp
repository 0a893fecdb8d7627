// Posting rules kept here (the callers rely on them):
// - Amounts are whole paise; an amount carrying a fraction of a paisa is refused rather than
//   rounded, because the document that computed it must round its own figures.
// - A line's debit and credit are netted: debit 10 and credit 3 post as a debit of 7, a negative
//   debit as a credit, and a line that nets to zero is dropped.
// - Every voucher, automatic or manual, takes its number from the JV series of its branch and
//   financial year, so the day book of a branch reads as one gap-free sequence.
// - A reversal is dated on or after the voucher it reverses, carries the original's source
//   (a cancelled invoice's reversal still points at the invoice) and mirrors its lines, even on
//   accounts made inactive since.
#include "books/posting.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

#include "audit/audit_trail.hpp"
#include "books/number_series.hpp"
#include "domain/text.hpp"
#include "db/ids.hpp"

namespace cvl::service::books {

namespace {

using domain::DomainError;
using FieldErrors = domain::FieldMessages;

// Turns a voucher draft into one vouchers row and its voucher_lines rows, written through the
// caller's executor. Posting and reversal both end in write_voucher, which checks the lines, opens
// the year, takes a number, inserts the header and then the lines, and records the audit event. A
// reversal first marks the original REVERSED, then builds a draft with the sides swapped and sends
// it down the same path. Nothing is remembered between calls, since the account cache lives for
// one check. A failure returns at once without undoing earlier writes, so the caller must roll its
// transaction back.
__extension__ typedef __int128 Wide;  // sums of many int64 paise amounts

// "BANK" names the default bank, which the chart may move from the system bank account to another.
constexpr db::Sql kSystemAccounts =
    "SELECT id, system_code, code, name, status FROM ledger_accounts WHERE system_code IS NOT NULL AND "
    "system_code <> 'BANK' UNION ALL SELECT id, 'BANK' AS system_code, code, name, status FROM ledger_accounts "
    "WHERE is_default_bank = 1";
// Reads the same columns as the system account query, so account_of can take a row of either.
constexpr db::Sql kAccountById = "SELECT id, system_code, code, name, status FROM ledger_accounts WHERE id = :id";

// A reversal is stored as POSTED too; what tells it apart is a filled reversal_of, which the other
// queries here test.
constexpr db::Sql kInsertVoucher =
    "INSERT INTO vouchers (id, voucher_no, voucher_type, voucher_date, branch_id, financial_year_id, narration, "
    "source_type, source_id, source_no, status, reversal_of, reversal_reason, total_paise, created_by, created_at, "
    "updated_at) VALUES (:id, :voucher_no, :voucher_type, :voucher_date, :branch_id, :financial_year_id, "
    ":narration, :source_type, :source_id, :source_no, 'POSTED', :reversal_of, :reversal_reason, :total, "
    ":created_by, :now, :now)";

// Each line repeats its voucher's date, so both must be written from the same draft.
constexpr db::Sql kInsertLine =
    "INSERT INTO voucher_lines (id, voucher_id, line_no, account_id, party_type, party_id, narration, debit_paise, "
    "credit_paise, voucher_date) VALUES (:id, :voucher_id, :line_no, :account_id, :party_type, :party_id, "
    ":narration, :debit, :credit, :voucher_date)";

// A plain read that takes no lock: the status seen here can be stale by the time of the update,
// and kMarkReversed has the last word.
constexpr db::Sql kVoucherToReverse =
    "SELECT id, voucher_no, voucher_date, branch_id, source_type, source_id, source_no, status, reversal_of "
    "FROM vouchers WHERE id = :id";

constexpr db::Sql kLinesToReverse =
    "SELECT account_id, party_type, party_id, narration, debit_paise, credit_paise FROM voucher_lines "
    "WHERE voucher_id = :id ORDER BY line_no";

// The guard that lets only one reversal through when two race (PostgreSQL's READ COMMITTED).
constexpr db::Sql kMarkReversed =
    "UPDATE vouchers SET status = 'REVERSED', version = version + 1, updated_at = :now "
    "WHERE id = :id AND status = 'POSTED' AND reversal_of IS NULL";

// Status is not tested, so a voucher that has already been reversed is still listed. voucher_no
// settles the order of vouchers that share a created_at.
constexpr db::Sql kVouchersOfSource =
    "SELECT id FROM vouchers WHERE source_type = :source_type AND source_id = :source_id AND reversal_of IS NULL "
    "ORDER BY created_at, voucher_no";



// The index counts from zero over the draft's lines: an error on the third line is keyed
// "lines[2].accountId".
std::string line_key(std::size_t index) { return "lines[" + std::to_string(index) + "].accountId"; }

// For messages: 12345 paise reads as 123.45.
std::string rupees(std::int64_t paise) { return domain::Decimal::of_units(paise, 2).to_string(); }

struct Account {
  std::string id;
  std::string label;  // "1000 · Cash in hand"
  bool active = false;
};

// Only the exact status ACTIVE counts as active; any other value makes the account refuse new
// postings.
Account account_of(const db::Row& row) {
  return {row.text("id"), row.text("code") + " · " + row.text("name"), row.text("status") == "ACTIVE"};
}

// One line as it is written: a single side, in paise.
struct PostedLine {
  std::string account_id;
  std::optional<std::string> party_type;
  std::optional<std::string> party_id;
  std::optional<std::string> narration;
  // Exactly one of debit and credit is above zero and neither is negative, because checked_lines
  // drops a line netting to zero before it builds one of these.
  std::int64_t debit = 0;
  std::int64_t credit = 0;
};

// Resolves accounts, reading the chart's system accounts in one statement the first time a line
// names one (documents name several) and accounts by id one at a time.
class AccountResolver {
 public:
  // Keeps a reference to the executor, so it must not outlive it. checked_lines makes a new
  // resolver per draft, so a cached status is never carried into another posting.
  explicit AccountResolver(db::Executor& tx) : tx_(tx) {}

  // A code the chart lacks gives an empty optional; an error means that the query itself failed.
  domain::Result<std::optional<Account>> by_system_code(const std::string& code) {
    // A flag rather than a test for an empty map, so that a chart without system accounts is not
    // read again for every line.
    if (!system_loaded_) {
      CVL_TRY(rows, tx_.query(kSystemAccounts));
      for (const db::Row& row : rows) system_.emplace(row.text("system_code"), account_of(row));
      system_loaded_ = true;
    }
    const auto found = system_.find(code);
    if (found == system_.end()) return std::optional<Account>();
    return std::optional<Account>(found->second);
  }

  // Misses are cached as well: an unknown id used on five lines costs one query.
  domain::Result<std::optional<Account>> by_id(const std::string& id) {
    if (const auto known = by_id_.find(id); known != by_id_.end()) return known->second;
    CVL_TRY(row, tx_.query_optional(kAccountById, {{"id", id}}));
    std::optional<Account> account;
    if (row) account = account_of(*row);
    by_id_.emplace(id, account);
    return account;
  }

 private:
  db::Executor& tx_;
  bool system_loaded_ = false;
  std::map<std::string, Account, std::less<>> system_;
  // An entry holding nullopt means the id was looked up and not found; no entry means it has not
  // been asked for yet.
  std::map<std::string, std::optional<Account>, std::less<>> by_id_;
};

// Whole paise of a draft amount, or nullopt when it carries a fraction of a paisa.
std::optional<std::int64_t> paise_of(const domain::Decimal& amount) {
  // Rescaling to two places must leave the value unchanged: 10.50 gives 1050, while 10.505 cannot
  // survive at two places and gives nullopt.
  const auto at_two = amount.rescaled(2);
  if (!at_two || *at_two != amount) return std::nullopt;
  return at_two->units();
}

// Matches the exact text against the header's list, so a new voucher type must be added there
// before anything can post it.
bool known_voucher_type(std::string_view type) {
  return std::find(std::begin(kVoucherTypes), std::end(kVoucherTypes), type) != std::end(kVoucherTypes);
}

// Checks a draft and turns it into the lines to write; nothing touches storage but reads.
domain::Result<std::vector<PostedLine>> checked_lines(db::Executor& tx, const VoucherDraft& draft,
                                                    bool mirrors_posted_lines, std::int64_t& total) {
  // Mistakes of the calling code stop the check at once with an internal error, while problems a
  // user can correct are gathered per line and returned together.
  if (!known_voucher_type(draft.voucher_type)) {
    return DomainError::internal("unknown voucher type " + draft.voucher_type);
  }
  if (draft.branch_id.empty() || draft.created_by.empty()) {
    return DomainError::internal("a voucher needs a branch and the user who posts it");
  }
  FieldErrors errors;
  AccountResolver accounts(tx);
  std::vector<PostedLine> lines;
  Wide debits = 0;
  Wide credits = 0;
  // i also counts lines that are dropped or refused, so the error keys match the positions the
  // caller sent.
  for (std::size_t i = 0; i < draft.lines.size(); ++i) {
    const VoucherLine& line = draft.lines[i];
    const auto debit = paise_of(line.debit);
    const auto credit = paise_of(line.credit);
    if (!debit || !credit) {
      errors.emplace("lines[" + std::to_string(i) + "].debit", "Amounts are kept to the paise");
      continue;
    }
    // Widened before subtracting, so that two extreme amounts cannot overflow. A debit of -5.00
    // with no credit nets to -500 and becomes a credit of 500 below.
    const Wide net = static_cast<Wide>(*debit) - *credit;
    // Skipped before the account is looked at, so a zero line passes even when its account is
    // unknown or not given.
    if (net == 0) continue;
    // The lower bound is the negated maximum, not the minimum, because the minimum of int64 has no
    // positive counterpart and the credit side stores -net.
    if (net > std::numeric_limits<std::int64_t>::max() || net < -std::numeric_limits<std::int64_t>::max()) {
      errors.emplace("lines[" + std::to_string(i) + "].debit", "Amount too large");
      continue;
    }

    std::optional<Account> account;
    // The two emptiness tests are equal exactly when both names are given or neither is.
    if (line.account_system_code.empty() == line.account_id.empty()) {
      return DomainError::internal("a voucher line names its account by system code or by id, not both or neither");
    }
    if (!line.account_system_code.empty()) {
      CVL_TRY(found, accounts.by_system_code(line.account_system_code));
      if (!found) {
        errors.emplace(line_key(i), "The chart of accounts has no account " + line.account_system_code);
        continue;
      }
      account = found;
    } else {
      CVL_TRY(found, accounts.by_id(line.account_id));
      if (!found) {
        errors.emplace(line_key(i), "No such account");
        continue;
      }
      account = found;
    }
    // The flag is set for reversals only, and it waives just this test: an account that does not
    // exist is refused above in either case.
    if (!account->active && !mirrors_posted_lines) {
      errors.emplace(line_key(i), "Account " + account->label + " is inactive");
      continue;
    }
    if (line.party_type.has_value() != line.party_id.has_value() ||
        (line.party_type && *line.party_type != "CUSTOMER" && *line.party_type != "SUPPLIER")) {
      return DomainError::internal("a voucher line's party needs a type (CUSTOMER or SUPPLIER) and an id");
    }

    PostedLine posted{account->id, line.party_type, line.party_id, line.narration};
    if (net > 0) {
      // The range test above guarantees that the value fits, here and on the credit side.
      posted.debit = static_cast<std::int64_t>(net);
      debits += net;
    } else {
      posted.credit = static_cast<std::int64_t>(-net);
      credits += -net;
    }
    lines.push_back(std::move(posted));
  }
  // Must come before the totals are compared: refused lines were left out of them, so the voucher
  // would also seem out of balance.
  if (!errors.empty()) {
    // The text is copied out before errors is moved into the result. A single error becomes the
    // headline itself; several get a general one.
    std::string detail = errors.size() == 1 ? errors.begin()->second : "Some voucher lines are not valid";
    return DomainError::invalid(std::move(errors), std::move(detail));
  }
  // Bounds debits before they are narrowed to int64, both in the message below and in total.
  if (debits > std::numeric_limits<std::int64_t>::max()) return DomainError::invalid({}, "Voucher total too large");
  if (debits != credits) {
    // Credits have not been bounded at this point, so the message caps them at the int64 maximum
    // instead of letting the cast wrap.
    return DomainError::invalid({}, "Debits (" + rupees(static_cast<std::int64_t>(debits)) + ") and credits (" +
                                        rupees(static_cast<std::int64_t>(std::min<Wide>(
                                            credits, std::numeric_limits<std::int64_t>::max()))) +
                                        ") do not agree");
  }
  // The sides are equal by now, so testing one is enough. This catches a draft with no lines and
  // one whose lines all netted to zero.
  if (debits == 0) return DomainError::invalid({}, "A voucher needs an amount above zero");
  // Set on success only; after an error the caller's value is untouched.
  total = static_cast<std::int64_t>(debits);
  return lines;
}

// Its presence in write_voucher is what makes a posting a reversal: it fills the reversal columns,
// lets inactive accounts through and changes the audit event.
struct Reversal {
  std::string of;
  std::string of_no;
  std::string reason;
};

// Counts the source's other vouchers of the same sort, with :reversals 0 for postings and 1 for
// reversals. The voucher just inserted is excluded by id, so a count of 0 means it is the first.
constexpr db::Sql kEarlierVouchersOfSource =
    "SELECT COUNT(*) FROM vouchers WHERE source_type = :source_type AND source_id = :source_id AND id <> :id AND "
    "(CASE WHEN reversal_of IS NULL THEN 0 ELSE 1 END) = :reversals";

// The audit event of a voucher just written: a document's posting (or, for a reversal, its
// cancellation) is told once, on its first voucher; a manual voucher and its reversal each time.
cvl::Status audit_voucher(db::Executor& tx, const VoucherDraft& draft, const PostedVoucher& posted,
                     const std::optional<Reversal>& reversal) {
  // These values suit a voucher with a source document; the branches for manual vouchers overwrite
  // the entity fields and the detail.
  audit::AuditEvent event{.action = reversal ? "CANCELLED" : "POSTED",
                          .entity_type = draft.source_type.value_or("VOUCHER"),
                          .entity_id = draft.source_id,
                          .entity_no = draft.source_no,
                          .detail = draft.voucher_type + " voucher " + posted.voucher_no,
                          .user_id = draft.created_by};
  if (draft.source_type && draft.source_id) {
    CVL_TRY(earlier, tx.query_int64(kEarlierVouchersOfSource, {{"source_type", *draft.source_type},
                                                                {"source_id", *draft.source_id},
                                                                {"id", posted.id},
                                                                {"reversals", reversal ? 1 : 0}}));
    // For an invoice that posts two vouchers, the first counts 0 and is recorded, the second
    // counts 1 and ends here. Reversals are counted apart, so cancelling it is again recorded
    // once.
    if (earlier > 0) return cvl::ok_status();
    if (reversal) event.detail = "Reversal voucher " + posted.voucher_no + ": " + reversal->reason;
  } else if (reversal) {
    // Filed under the original voucher rather than the new one, so its history shows both the
    // posting and the reversal.
    event.action = "REVERSED";
    event.entity_id = reversal->of;
    event.entity_no = reversal->of_no;
    event.detail = "Reversal voucher " + posted.voucher_no + ": " + reversal->reason;
  } else {
    event.entity_id = posted.id;
    event.entity_no = posted.voucher_no;
    event.detail = "Manual " + draft.voucher_type + " voucher";
  }
  return audit::record(tx, std::move(event));
}

// The order is deliberate: lines are checked and the year opened before a number is taken, so a
// refused draft never touches the series.
domain::Result<PostedVoucher> write_voucher(db::Executor& tx, const VoucherDraft& draft,
                                          const std::optional<Reversal>& reversal) {
  std::int64_t total = 0;
  CVL_TRY(lines, checked_lines(tx, draft, reversal.has_value(), total));
  CVL_TRY(year, open_financial_year(tx, draft.voucher_date));
  CVL_TRY(number, next_number_in_year(tx, draft.branch_id, "JV", year));

  // The id is made here rather than read back, because the lines and the audit event refer to it.
  PostedVoucher posted{db::new_id(), number};
  const std::string now = db::now_text();
  // The header goes in before its lines, which carry its id.
  auto inserted = tx.execute(kInsertVoucher,
                             {{"id", posted.id},
                              {"voucher_no", posted.voucher_no},
                              {"voucher_type", draft.voucher_type},
                              {"voucher_date", draft.voucher_date},
                              {"branch_id", draft.branch_id},
                              {"financial_year_id", year.id},
                              {"narration", draft.narration},
                              {"source_type", draft.source_type},
                              {"source_id", draft.source_id},
                              {"source_no", draft.source_no},
                              {"reversal_of", reversal ? db::Value(reversal->of) : db::Value()},
                              {"reversal_reason", reversal ? db::Value(reversal->reason) : db::Value()},
                              {"total", total},
                              {"created_by", draft.created_by},
                              {"now", now}});
  if (!inserted) return inserted.error();
  // Numbers start at 1 and run over the kept lines: if the second of three draft lines nets to
  // zero, the others are stored as 1 and 2.
  std::int64_t line_no = 0;
  for (const PostedLine& line : lines) {
    auto written = tx.execute(kInsertLine, {{"id", db::new_id()},
                                            {"voucher_id", posted.id},
                                            {"line_no", ++line_no},
                                            {"account_id", line.account_id},
                                            {"party_type", line.party_type},
                                            {"party_id", line.party_id},
                                            {"narration", line.narration},
                                            {"debit", line.debit},
                                            {"credit", line.credit},
                                            {"voucher_date", draft.voucher_date}});
    if (!written) return written.error();
  }
  // A failure to record the event fails the whole posting.
  CVL_CHECK(audit_voucher(tx, draft, posted, reversal));
  return posted;
}

}  // namespace

// Passing no reversal leaves the reversal columns null and keeps the inactive account check in
// force.
domain::Result<PostedVoucher> post_voucher(db::Executor& tx, const VoucherDraft& draft) {
  return write_voucher(tx, draft, std::nullopt);
}

domain::Result<PostedVoucher> post_reversal(db::Executor& tx, std::string_view voucher_id, std::string_view date,
                                          std::string_view reason, std::string_view created_by) {
  // Trimmed before the test, so a reason of blanks is refused, and the trimmed text is what gets
  // stored.
  const std::string why(domain::trim_blanks(reason));
  if (why.empty()) return DomainError::invalid({{"reason", "Enter a reason for the reversal"}});

  CVL_TRY(found, tx.query_optional(kVoucherToReverse, {{"id", voucher_id}}));
  if (!found) return DomainError::not_found("No such voucher");
  const db::Row& original = *found;
  const std::string number = original.text("voucher_no");
  // Needs its own test, since a reversal's status is POSTED and it would pass the next check.
  if (!original.is_null("reversal_of")) {
    return DomainError::conflict("Voucher " + number + " is itself a reversal and cannot be reversed.");
  }
  if (original.text("status") != "POSTED") {
    return DomainError::conflict("Voucher " + number + " has already been reversed.");
  }
  // Comparing text works because YYYY-MM-DD sorts in date order: "2026-04-09" comes before
  // "2026-04-10". The same day is allowed.
  if (date < std::string_view(original.text("voucher_date"))) {
    return DomainError::invalid({}, "A reversal cannot be dated before the voucher it reverses (" +
                                        original.text("voucher_date") + ").");
  }
  // Refusals first, so that the guard below is the last step that can fail for a reason of ours.
  CVL_CHECK(open_financial_year(tx, date));

  // The returned row count decides a race: if another reversal got in after the read above, no row
  // still matches and the count is 0.
  CVL_TRY(marked, tx.execute(kMarkReversed, {{"id", voucher_id}, {"now", db::now_text()}}));
  if (marked == 0) return DomainError::conflict("Voucher " + number + " has already been reversed.");

  CVL_TRY(rows, tx.query(kLinesToReverse, {{"id", voucher_id}}));
  VoucherDraft draft;
  draft.voucher_type = "REVERSAL";
  draft.voucher_date = std::string(date);
  // Staying in the original's branch puts the number in that branch's series, but in the year of
  // the reversal's date: a March voucher reversed in April is numbered in the new year.
  draft.branch_id = original.text("branch_id");
  draft.source_type = original.optional_text("source_type");
  draft.source_id = original.optional_text("source_id");
  draft.source_no = original.optional_text("source_no");
  draft.narration = "Reversal of " + number + ": " + why;
  draft.created_by = std::string(created_by);
  for (const db::Row& row : rows) {
    VoucherLine line;
    // By id, never by system code: if the default bank has moved since, the reversal must still
    // hit the account first posted to.
    line.account_id = row.text("account_id");
    // The columns are crossed: a line stored as debit 50000, credit 0 becomes debit 0, credit
    // 50000, which nets to -50000 and is written as a credit.
    line.debit = domain::Decimal::of_units(row.int64("credit_paise"), 2);
    line.credit = domain::Decimal::of_units(row.int64("debit_paise"), 2);
    line.party_type = row.optional_text("party_type");
    line.party_id = row.optional_text("party_id");
    line.narration = row.optional_text("narration");
    draft.lines.push_back(std::move(line));
  }
  // The mirrored lines may name an account made inactive since: the reversal still goes through,
  // since undoing an entry must not depend on the account staying open.
  return write_voucher(tx, draft, Reversal{std::string(voucher_id), number, why});
}

// Takes the front of the full list, so "first" means the same order as in vouchers_of_source. No
// voucher gives an empty optional, not an error.
domain::Result<std::optional<std::string>> voucher_of_source(db::Executor& tx, std::string_view source_type,
                                                           std::string_view source_id) {
  CVL_TRY(ids, vouchers_of_source(tx, source_type, source_id));
  if (ids.empty()) return std::optional<std::string>();
  return std::optional<std::string>(ids.front());
}

// A source that has posted nothing gives an empty list, not an error.
domain::Result<std::vector<std::string>> vouchers_of_source(db::Executor& tx, std::string_view source_type,
                                                          std::string_view source_id) {
  CVL_TRY(rows, tx.query(kVouchersOfSource, {{"source_type", source_type}, {"source_id", source_id}}));
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const db::Row& row : rows) ids.push_back(row.text("id"));
  return ids;
}

// Leaves account_id empty, as checked_lines demands exactly one of the two names. The code is not
// looked up until the line is posted.
VoucherLine system_line(std::string code, const domain::Decimal& debit, const domain::Decimal& credit) {
  VoucherLine line;
  line.account_system_code = std::move(code);
  line.debit = debit;
  line.credit = credit;
  return line;
}

// Paise become a decimal at two places, so 12345 is 123.45 and always passes the whole paise test.
VoucherLine system_line(std::string code, std::int64_t debit_paise, std::int64_t credit_paise) {
  return system_line(std::move(code), domain::Decimal::of_units(debit_paise, 2),
                     domain::Decimal::of_units(credit_paise, 2));
}

// Sets both party fields together, because posting refuses one without the other. The type itself
// is not checked until then.
VoucherLine party_line(std::string code, const domain::Decimal& debit, const domain::Decimal& credit,
                       std::string_view party_type, std::string party_id) {
  VoucherLine line = system_line(std::move(code), debit, credit);
  line.party_type = std::string(party_type);
  line.party_id = std::move(party_id);
  return line;
}

VoucherLine party_line(std::string code, std::int64_t debit_paise, std::int64_t credit_paise,
                       std::string_view party_type, std::string party_id) {
  return party_line(std::move(code), domain::Decimal::of_units(debit_paise, 2),
                    domain::Decimal::of_units(credit_paise, 2), party_type, std::move(party_id));
}

// The counterpart of system_line: the system code stays empty, and with no party set the line
// moves no customer or supplier ledger.
VoucherLine account_line(std::string account_id, std::int64_t debit_paise, std::int64_t credit_paise) {
  VoucherLine line;
  line.account_id = std::move(account_id);
  line.debit = domain::Decimal::of_units(debit_paise, 2);
  line.credit = domain::Decimal::of_units(credit_paise, 2);
  return line;
}

}  // namespace cvl::service::books

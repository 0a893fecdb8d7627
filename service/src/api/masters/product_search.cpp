#include "api/masters/product_search.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "db/ids.hpp"

namespace cvl::service::api::products {

namespace {

using http::ApiError;

constexpr db::Sql kProductNumber = "SELECT product_no FROM product_search_numbers WHERE product_id = :id";
// The counter's row lock orders concurrent first indexings of new products on PostgreSQL.
constexpr db::Sql kNextProductNumber =
    "UPDATE product_search_number_next SET last_no = last_no + 1 WHERE only_row = 1 RETURNING last_no";
constexpr db::Sql kAddProductNumber =
    "INSERT INTO product_search_numbers (product_no, product_id) VALUES (:no, :id)";
constexpr db::Sql kMarkProductNumber = "UPDATE products SET search_no = :no WHERE id = :id";
constexpr db::Sql kIndexStamp = "SELECT stamp FROM product_search_number_next WHERE only_row = 1";
constexpr db::Sql kNewIndexStamp = "UPDATE product_search_number_next SET stamp = :stamp WHERE only_row = 1";
constexpr db::Sql kAddGram =
    "INSERT INTO product_search_pieces (gram, product_no) VALUES (:gram, :no) ON CONFLICT DO NOTHING";
constexpr db::Sql kRemoveGram = "DELETE FROM product_search_pieces WHERE gram = :gram AND product_no = :no";
constexpr db::Sql kCountUp =
    "INSERT INTO product_search_gram_counts (gram, products) VALUES (:gram, 1) "
    "ON CONFLICT (gram) DO UPDATE SET products = product_search_gram_counts.products + 1";
constexpr db::Sql kCountDown =
    "UPDATE product_search_gram_counts SET products = products - 1 WHERE gram = :gram AND products > 0";

// At most this many grams of a search are weighed; longer searches use grams spread along them.
constexpr std::size_t kWeighedGrams = 8;
// The products holding all of a search's four rarest grams, counted up to :cap. A repeated gram
// is not probed again: each probe is a lookup in the gram index for every posting of :g1.
constexpr db::Sql kEstimateByGrams =
    "SELECT COUNT(*) FROM (SELECT g.product_no FROM product_search_pieces g WHERE g.gram = :g1 "
    "AND (:g2 = :g1 OR EXISTS (SELECT 1 FROM product_search_pieces h WHERE h.gram = :g2 "
    "AND h.product_no = g.product_no)) "
    "AND (:g3 = :g2 OR EXISTS (SELECT 1 FROM product_search_pieces h WHERE h.gram = :g3 "
    "AND h.product_no = g.product_no)) "
    "AND (:g4 = :g3 OR EXISTS (SELECT 1 FROM product_search_pieces h WHERE h.gram = :g4 "
    "AND h.product_no = g.product_no)) "
    "LIMIT :cap) x";
constexpr db::Sql kGramCounts =
    "SELECT gram, products FROM product_search_gram_counts "
    "WHERE gram IN (:g0, :g1, :g2, :g3, :g4, :g5, :g6, :g7)";

// The byte length of the UTF-8 character that starts with `lead` (1 for a stray byte).
std::size_t character_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Counts of products holding a search's grams, kept per tenant and grams under the index's stamp:
// counting a dense search's candidates probes a thousand postings or more, and the same searches
// come again and again while the catalogue stays as it is.
class KeptEstimates {
 public:
  struct Kept {
    std::string stamp;
    std::array<std::int64_t, kCandidateGrams> held{};  // each gram's product count, as a check
    std::int64_t estimate = 0;
  };

  std::optional<std::int64_t> find(const std::string& key, const Kept& now) {
    std::lock_guard lock(mutex_);
    auto found = kept_.find(key);
    if (found == kept_.end() || found->second.stamp != now.stamp || found->second.held != now.held) return std::nullopt;
    return found->second.estimate;
  }

  void keep(std::string key, Kept kept) {
    std::lock_guard lock(mutex_);
    if (kept_.size() >= kLimit) kept_.clear();  // a rough bound; the next searches refill it
    kept_.insert_or_assign(std::move(key), std::move(kept));
  }

 private:
  static constexpr std::size_t kLimit = 20'000;
  std::mutex mutex_;
  std::map<std::string, Kept> kept_;
};

KeptEstimates& kept_estimates() {
  static KeptEstimates kept;
  return kept;
}

std::vector<std::string> sorted(std::vector<std::string> grams) {
  std::sort(grams.begin(), grams.end());
  return grams;
}

// The product's search number, handed out when it is first indexed.
http::Result<std::int64_t> product_number(db::Executor& tx, const std::string& id) {
  CVL_TRY(known, tx.query_optional(kProductNumber, {{"id", id}}));
  if (known) return known->int64("product_no");
  CVL_TRY(next, tx.query_one(kNextProductNumber));
  const std::int64_t number = next.int64("last_no");
  if (auto added = tx.execute(kAddProductNumber, {{"no", number}, {"id", id}}); !added) return added.error();
  if (auto marked = tx.execute(kMarkProductNumber, {{"no", number}, {"id", id}}); !marked) return marked.error();
  return number;
}

// The products holding all of the plan's grams, up to kSearchCountCap: kept under the index's
// stamp, which is read first, so that what is counted after it is at least as new.
http::Result<std::int64_t> estimate_candidates(db::Executor& db, const std::string& tenant, const SearchPlan& plan,
                                               const std::map<std::string, std::int64_t>& counts) {
  CVL_TRY(stamp, db.query_one(kIndexStamp));
  KeptEstimates::Kept now{.stamp = stamp.text("stamp"), .held = {}, .estimate = 0};
  std::string key = tenant;
  for (std::size_t k = 0; k < kCandidateGrams; ++k) {
    now.held[k] = counts.at(plan.grams[k]);
    key += '\n' + plan.grams[k];
  }
  if (auto kept = kept_estimates().find(key, now)) return *kept;
  db::Params params = gram_params(plan);
  params.emplace_back("cap", kSearchCountCap);
  CVL_TRY(held, db.query_int64(kEstimateByGrams, params));
  now.estimate = held;
  kept_estimates().keep(std::move(key), std::move(now));
  return held;
}

}  // namespace

std::vector<std::string> search_grams(std::string_view text) {
  std::vector<std::size_t> starts;  // byte offset of each character
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    at += std::min(character_length(static_cast<unsigned char>(text[at])), text.size() - at);
  }
  std::vector<std::string> grams;
  for (std::size_t i = 0; i + 3 <= starts.size(); ++i) {
    const std::size_t end = i + 3 < starts.size() ? starts[i + 3] : text.size();
    std::string gram(text.substr(starts[i], end - starts[i]));
    if (std::find(grams.begin(), grams.end(), gram) == grams.end()) grams.push_back(std::move(gram));
  }
  return grams;
}

http::Status reindex_product_search(db::Executor& tx, const std::string& id, const std::string& old_text,
                                    const std::string& new_text) {
  if (old_text == new_text) return http::ok_status();
  // Sorted, so that concurrent writers take the counters' row locks in one order.
  const std::vector<std::string> before = sorted(search_grams(old_text));
  const std::vector<std::string> after = sorted(search_grams(new_text));
  std::vector<std::string> removed;
  std::vector<std::string> added;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  CVL_TRY(number, product_number(tx, id));
  if (removed.empty() && added.empty()) return http::ok_status();
  // Before the grams' counters, so that concurrent writers take the row locks in one order.
  if (auto stamped = tx.execute(kNewIndexStamp, {{"stamp", db::new_id()}}); !stamped) return stamped.error();
  for (const std::string& gram : removed) {
    CVL_TRY(gone, tx.execute(kRemoveGram, {{"gram", gram}, {"no", number}}));
    if (gone == 0) continue;
    if (auto counted = tx.execute(kCountDown, {{"gram", gram}}); !counted) {
      return counted.error();
    }
  }
  for (const std::string& gram : added) {
    CVL_TRY(put, tx.execute(kAddGram, {{"gram", gram}, {"no", number}}));
    if (put == 0) continue;
    if (auto counted = tx.execute(kCountUp, {{"gram", gram}}); !counted) {
      return counted.error();
    }
  }
  return http::ok_status();
}

http::Result<SearchPlan> plan_product_search(db::Executor& db, const std::string& tenant, const std::string& lowered) {
  const std::vector<std::string> grams = search_grams(lowered);
  if (grams.empty()) return SearchPlan{};
  // Weigh grams spread from the first to the last, so that a long search is judged by all of it.
  std::vector<std::string> weighed;
  for (std::size_t k = 0; k < std::min(grams.size(), kWeighedGrams); ++k) {
    const std::size_t at = grams.size() <= kWeighedGrams ? k : k * (grams.size() - 1) / (kWeighedGrams - 1);
    weighed.push_back(grams[at]);
  }
  static constexpr std::string_view kNames[kWeighedGrams] = {"g0", "g1", "g2", "g3", "g4", "g5", "g6", "g7"};
  db::Params params;
  for (std::size_t k = 0; k < kWeighedGrams; ++k) {
    params.push_back({kNames[k], weighed[std::min(k, weighed.size() - 1)]});
  }
  CVL_TRY(rows, db.query(kGramCounts, params));
  std::map<std::string, std::int64_t> counts;
  for (const db::Row& row : rows) counts[row.text("gram")] = row.int64("products");
  std::vector<std::pair<std::int64_t, std::string>> ranked;
  for (const std::string& gram : weighed) {
    auto found = counts.find(gram);
    const std::int64_t held = found == counts.end() ? 0 : found->second;
    if (held == 0) return SearchPlan{.kind = SearchPlan::Kind::NoMatch, .grams = {}, .estimate = 0};
    ranked.emplace_back(held, gram);
  }
  std::sort(ranked.begin(), ranked.end());
  SearchPlan plan{.kind = SearchPlan::Kind::Candidates, .grams = {}, .estimate = 0};
  for (std::size_t k = 0; k < kCandidateGrams; ++k) plan.grams[k] = ranked[std::min(k, ranked.size() - 1)].second;
  const std::int64_t rarest = ranked.front().first;
  if (rarest <= kRareGramLimit) {
    // Few products hold the rarest gram, so the candidates are few whatever the others hold:
    // they are confirmed one by one without counting them first.
    plan.estimate = rarest;
    return plan;
  }
  if (ranked.size() == 1) {
    // One gram: its products are the candidates, counted already.
    plan.estimate = std::min(rarest, kSearchCountCap);
  } else {
    // How many products hold all four grams, from the gram index alone: few are confirmed one
    // by one; many mean dense matches.
    CVL_TRY(estimate, estimate_candidates(db, tenant, plan, counts));
    plan.estimate = estimate;
  }
  if (plan.estimate == 0) plan.kind = SearchPlan::Kind::NoMatch;
  if (plan.estimate > kRareGramLimit) plan.kind = SearchPlan::Kind::Dense;
  return plan;
}

db::Params gram_params(const SearchPlan& plan) {
  return {{"g1", plan.grams[0]}, {"g2", plan.grams[1]}, {"g3", plan.grams[2]}, {"g4", plan.grams[3]}};
}

}  // namespace cvl::service::api::products

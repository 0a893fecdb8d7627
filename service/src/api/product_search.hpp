// Product search by part of a name, generic name or code, without scanning the catalogue.
//
// Every product's search_text is split into its distinct three-character pieces (grams, by
// character, so that they match SQL substr), kept in product_search_grams with a count of
// products per gram. A search text of three characters or more names the products that hold
// all of its grams; the list reads the products of its two rarest grams and confirms each with
// LIKE. When even the rarest gram is common (the search matches much of the catalogue), the
// list scans in name order instead, which stops as soon as a page is full, and the total is
// counted up to kSearchCountCap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "http/error.hpp"

namespace cvl::service::api::products {

// Above this many products per gram a search scans in name order instead.
inline constexpr std::int64_t kRareGramLimit = 4000;
// A scanning search counts its matches up to this many.
inline constexpr std::int64_t kSearchCountCap = 1000;

// The distinct three-character pieces of `text` (UTF-8; characters, not bytes), in first-seen
// order. Empty when the text is shorter than three characters.
std::vector<std::string> search_grams(std::string_view text);

// Brings the grams of product `id` from `old_text` (empty for a new product) to `new_text`,
// inside the product's write transaction.
http::Status reindex_product_search(db::Executor& tx, const std::string& id, const std::string& old_text,
                                    const std::string& new_text);

struct SearchPlan {
  enum class Kind {
    NoMatch,    // some gram of the search is held by no product
    RareGrams,  // read the products of `rarest` and `second`
    Scan,       // scan in name order; count up to kSearchCountCap
  };
  Kind kind = Kind::Scan;
  std::string rarest;
  std::string second;  // the same as `rarest` when the search has one gram
};

// `lowered` is the search text lower-cased as search_text is.
http::Result<SearchPlan> plan_product_search(db::Executor& db, const std::string& lowered);

}  // namespace cvl::service::api::products

// Product search by part of a name, generic name or code, without scanning the catalogue.
//
// Every product's search_text is split into its distinct three-character pieces (grams, by
// character, so that they match SQL substr), kept in product_search_pieces by the product's compact search number, with a count of
// products per gram. A product matches a search of three characters or more only if it holds
// every gram of the search, so:
// - a gram no product holds answers "no match" at once;
// - the candidates are the products holding the search's four rarest grams, counted from the
//   gram index alone (up to kSearchCountCap; kept per tenant while the index's stamp stays the
//   same), or known to be few from the rarest gram's count;
// - when they are few, each is read and confirmed with LIKE, and the page carries the count of
//   the confirmed matches;
// - when they are many but all known (under the cap), the page is still read from them with the
//   count of the confirmed matches, so that a search whose grams are common but whose matches are
//   rare neither scans the catalogue nor overstates its total;
// - at the cap, matches are dense: the page comes from a scan in name order that stops once the
//   page is full, and the total is the capped count (an upper bound, without the list's filters:
//   counting dense matches exactly would read every one of them).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "http/error.hpp"

namespace cvl::service::api::products {

// Above this many candidates a search counts as dense.
inline constexpr std::int64_t kRareGramLimit = 300;
// Dense and short searches count their matches up to this many.
inline constexpr std::int64_t kSearchCountCap = 1000;
// How many of a search's rarest grams select its candidates.
inline constexpr std::size_t kCandidateGrams = 4;

// The distinct three-character pieces of `text` (UTF-8; characters, not bytes), in first-seen
// order. Empty when the text is shorter than three characters.
std::vector<std::string> search_grams(std::string_view text);

// Brings the grams of product `id` from `old_text` (empty for a new product) to `new_text`,
// inside the product's write transaction.
http::Status reindex_product_search(db::Executor& tx, const std::string& id, const std::string& old_text,
                                    const std::string& new_text);

struct SearchPlan {
  enum class Kind {
    NoMatch,     // some gram of the search is held by no product
    Candidates,  // the products holding `grams`, confirmed one by one
    Dense,       // scan in name order; total from the gram index, capped
    Scan,        // under three characters: scan in name order; count up to kSearchCountCap
  };
  Kind kind = Kind::Scan;
  // The rarest grams, rarest first; repeated when the search has fewer.
  std::array<std::string, kCandidateGrams> grams;
  // Products holding all of `grams`, up to kSearchCountCap; for Candidates an upper bound when
  // the rarest gram alone showed them few.
  std::int64_t estimate = 0;

  // Whether every candidate is known, so the page can be read from them instead of a scan.
  bool pages_by_candidates() const {
    return kind == Kind::Candidates || (kind == Kind::Dense && estimate < kSearchCountCap);
  }
};

// The statements' parameters for the plan's grams: :g1 … :g4 (repeats when the search has fewer).
db::Params gram_params(const SearchPlan& plan);

// `lowered` is the search text lower-cased as search_text is; `tenant` keys what the plan keeps
// between searches (see estimate_candidates).
http::Result<SearchPlan> plan_product_search(db::Executor& db, const std::string& tenant, const std::string& lowered);

}  // namespace cvl::service::api::products

/*
 * Answers requests for product master data from an in-process store and reads from the database
 * what the store lacks. A lookup reads the tenant's stamp, asks the store for the ids under it,
 * loads the gaps in groups of ids and keeps the result under the stamp it read at the start. The
 * store has one stamp per tenant and is guarded by a mutex that is not held during database work.
 * Writers replace the stamp inside their own transaction, after which readers that see the new one
 * miss the old products.
 */
#include "sales/pricing_masters.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "db/ids.hpp"
#include "sales/batched_reads.hpp"

namespace cvl::service::sales {

namespace {

namespace pricing = domain::sales;

constexpr db::Sql kStamp = "SELECT stamp FROM pricing_masters_stamp WHERE only_row = 1";
constexpr db::Sql kNewStamp = "UPDATE pricing_masters_stamp SET stamp = :stamp WHERE only_row = 1";

constexpr db::Sql kProducts =
    "SELECT id, name, hsn_code, mrp, ptr, pts, selling_price, purchase_price, max_discount_thousandths, "
    "is_batch_tracked, status FROM products WHERE id IN " CVL_SLOTS;

// Packs are appended to the product as the rows arrive, so this ordering by position becomes the
// order of the packings list.
constexpr db::Sql kPackings =
    "SELECT id, product_id, label, units_per_pack, is_price_unit, is_default_sale FROM product_packings "
    "WHERE product_id IN " CVL_SLOTS " ORDER BY product_id, position";

// Inactive and out-of-date schemes are read as well, with their flag and dates. A kept product
// therefore doesn't depend on the day it was loaded, and whoever uses it must judge which schemes
// apply.
constexpr db::Sql kSchemes =
    "SELECT id, product_id, min_qty_thousandths, free_qty_thousandths, discount_thousandths, customer_type, "
    "valid_from, valid_to, active FROM product_schemes WHERE product_id IN " CVL_SLOTS;

// Rates belong to a tax profile, so the join goes through products to return them per product; two
// products sharing a profile get a copy each. The dated rates arrive oldest first and stay in that
// order in tax_rates.
constexpr db::Sql kTaxRates =
    "SELECT p.id AS product_id, r.effective_from, r.igst_thousandths, r.cgst_thousandths, r.sgst_thousandths, "
    "r.cess_thousandths FROM products p JOIN tax_rates r ON r.tax_profile_id = p.tax_profile_id "
    "WHERE p.id IN " CVL_SLOTS " ORDER BY p.id, r.effective_from";

// A tenant's kept products holds at most this many before it starts again: a bound on memory,
// far above the products a counter bills in a day.
constexpr std::size_t kKeptLimit = 20'000;

using Kept = std::shared_ptr<const MasterProduct>;

// The products in the map were all read under this one stamp, so the stamp may change only
// together with emptying the map.
struct TenantProducts {
  std::string stamp;
  std::unordered_map<std::string, Kept> products;
};

class KeptProducts {
 public:
  // The kept products of `ids` under `stamp`; null where none is kept.
  std::vector<Kept> find(const std::string& tenant, const std::string& stamp, const std::vector<std::string>& ids) {
    // Has one place per id in the order asked, so an early return below means a miss for each of
    // them.
    std::vector<Kept> found(ids.size());
    const std::lock_guard lock(mutex_);
    auto at = tenants_.find(tenant);
    // A differing stamp is a plain miss and drops nothing here; keep() replaces the old set once
    // fresh products are loaded.
    if (at == tenants_.end() || at->second.stamp != stamp) return found;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // Copies the shared pointer, not the product. The caller's products stay alive after the
      // lock is released, even if another thread then clears the map.
      if (auto kept = at->second.products.find(ids[i]); kept != at->second.products.end()) found[i] = kept->second;
    }
    return found;
  }

  // Keeps `loaded`, read under `stamp`; a tenant's products kept under another stamp are dropped.
  void keep(const std::string& tenant, const std::string& stamp,
            const std::vector<std::pair<std::string, Kept>>& loaded) {
    const std::lock_guard lock(mutex_);
    TenantProducts& kept = tenants_[tenant];
    // Stamps have no order and are compared for equality only, so a reader on an older snapshot
    // may replace a newer set; that costs a reload but serves no stale data. The size test counts
    // the incoming products: 19,990 kept and 20 loaded exceed 20,000, so the map is emptied and
    // restarts with those 20.
    if (kept.stamp != stamp || kept.products.size() + loaded.size() > kKeptLimit) {
      kept.products.clear();
      kept.stamp = stamp;
    }
    // Two requests can miss and load the same product at once; the later copy simply replaces the
    // earlier one, both having been read under the same stamp.
    for (const auto& [id, product] : loaded) kept.products.insert_or_assign(id, product);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, TenantProducts, std::less<>> tenants_;
};

// One store for the whole process, created on first use, which C++ makes thread-safe. Requests of
// different tenants share it, hence the tenant key and the mutex.
KeptProducts& kept_products() {
  static KeptProducts kept;
  return kept;
}

// Reads the products of `ids` (distinct) from storage.
http::Result<std::map<std::string, MasterProduct, std::less<>>> load(db::Executor& tx,
                                                                     const std::vector<std::string>& ids) {
  std::map<std::string, MasterProduct, std::less<>> loaded;
  // Gives nullptr when the first query did not return the product, so a stray child row is skipped
  // and does not create a half-filled entry.
  auto product_at = [&](const db::Row& row, std::string_view column) -> pricing::Product* {
    auto at = loaded.find(row.text(column));
    return at == loaded.end() ? nullptr : &at->second.product;
  };
  // Has to run before the other three queries, since it creates the entries they append to.
  // Inactive products are loaded too and carry a flag.
  CVL_CHECK(for_each_row(tx, kProducts, ids, {}, [&](const db::Row& row) {
    MasterProduct& master = loaded[row.text("id")];
    master.active = row.text("status") == "ACTIVE";
    pricing::Product& product = master.product;
    product.id = row.text("id");
    product.name = row.text("name");
    product.hsn_code = row.text("hsn_code");
    product.mrp = price4(row.int64("mrp"));
    product.ptr = optional_price(row, "ptr");
    product.pts = optional_price(row, "pts");
    product.selling_price = optional_price(row, "selling_price");
    product.purchase_price = optional_price(row, "purchase_price");
    if (auto cap = row.optional_int64("max_discount_thousandths")) product.max_discount_pct = pct3(*cap);
    product.is_batch_tracked = row.int64("is_batch_tracked") == 1;
  }));
  if (loaded.empty()) return loaded;
  CVL_CHECK(for_each_row(tx, kPackings, ids, {}, [&](const db::Row& row) {
    if (pricing::Product* product = product_at(row, "product_id")) {
      product->packings.push_back({.id = row.text("id"),
                                   .label = row.text("label"),
                                   .units_per_pack = row.int64("units_per_pack"),
                                   .is_price_unit = row.int64("is_price_unit") == 1,
                                   .is_default_sale = row.int64("is_default_sale") == 1});
    }
  }));
  CVL_CHECK(for_each_row(tx, kSchemes, ids, {}, [&](const db::Row& row) {
    if (pricing::Product* product = product_at(row, "product_id")) {
      // pct3 also serves for quantities, as both are stored in thousandths: a min_qty_thousandths
      // of 10000 becomes 10.
      product->schemes.push_back({.id = row.text("id"),
                                  .min_qty = pct3(row.int64("min_qty_thousandths")),
                                  .free_qty = pct3(row.int64("free_qty_thousandths")),
                                  .discount_pct = pct3(row.int64("discount_thousandths")),
                                  .customer_type = row.optional_text("customer_type"),
                                  .valid_from = row.text("valid_from"),
                                  .valid_to = row.optional_text("valid_to"),
                                  .active = row.int64("active") == 1});
    }
  }));
  CVL_CHECK(for_each_row(tx, kTaxRates, ids, {}, [&](const db::Row& row) {
    if (pricing::Product* product = product_at(row, "product_id")) {
      product->tax_rates.push_back({.effective_from = row.text("effective_from"),
                                    .igst_pct = pct3(row.int64("igst_thousandths")),
                                    .cgst_pct = pct3(row.int64("cgst_thousandths")),
                                    .sgst_pct = pct3(row.int64("sgst_thousandths")),
                                    .cess_pct = pct3(row.int64("cess_thousandths"))});
    }
  }));
  return loaded;
}

}  // namespace

http::Status note_pricing_masters_changed(db::Executor& tx) {
  CVL_TRY(changed, tx.execute(kNewStamp, {{"stamp", db::new_id()}}));
  // Without a stamp row the update changes nothing and raises no database error, and readers would
  // get no sign of the write. Returning an error lets the caller abandon its transaction.
  if (changed != 1) return http::ApiError::internal("the pricing masters' stamp is missing");
  return http::ok_status();
}

// The ids must be distinct: load() relies on it, and each loaded product is moved out of the map
// when its id is reached.
http::Result<std::vector<std::optional<MasterProduct>>> master_products(db::Executor& tx, const std::string& tenant,
                                                                        const std::vector<std::string>& ids) {
  // The stamp first: whatever is read after it is at least as new as the write that set it.
  CVL_TRY(stamped, tx.query_one(kStamp));
  const std::string stamp = stamped.text("stamp");
  const std::vector<Kept> kept = kept_products().find(tenant, stamp, ids);
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!kept[i]) missing.push_back(ids[i]);
  }
  std::map<std::string, MasterProduct, std::less<>> loaded;
  if (!missing.empty()) {
    CVL_TRY(read, load(tx, missing));
    loaded = std::move(read);
  }
  std::vector<std::optional<MasterProduct>> out(ids.size());
  std::vector<std::pair<std::string, Kept>> to_keep;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (kept[i]) {
      out[i] = *kept[i];
    } else if (auto at = loaded.find(ids[i]); at != loaded.end()) {
      auto product = std::make_shared<const MasterProduct>(std::move(at->second));
      // The caller gets its own copy, so changing it can't affect the product other requests
      // share.
      out[i] = *product;
      to_keep.emplace_back(ids[i], std::move(product));
    }
  }
  // Skips the lock when nothing was loaded. Ids without a product are not kept, so an unknown id
  // is queried again at the next request.
  if (!to_keep.empty()) kept_products().keep(tenant, stamp, to_keep);
  return out;
}

}  // namespace cvl::service::sales

/*
 * Serves a tenant's product catalogue: the searchable list, one product with its packings and
 * barcodes, create, update and status changes, and the product's price schemes. The list handler
 * picks a prepared SELECT by sort, backend and search plan, and binds the same filters to the
 * count and the page. Each write runs in one transaction, which for create and update checks
 * references, writes the product row, then its search grams, packings and barcodes, and reads the
 * answer back. The stored search_text links one write to the next, since an update passes it as
 * the old text when it replaces grams.
 */
#include "api/masters/products.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "api/masters/product_search.hpp"
#include "api/masters/products_form.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "http/paging.hpp"
#include "http/records.hpp"
#include "stock/warehouse_access.hpp"
#include "sales/pricing_masters.hpp"

namespace cvl::service::api {

namespace {

using domain::Decimal;
using http::ApiError;
using http::Json;
using http::Result;
using products::ProductForm;
using products::SchemeForm;

// ---- Statements.

#define CVL_PRODUCT_COLUMNS                                                                                \
  "p.id, p.code, p.name, p.generic_name, p.brand_name, p.manufacturer_id, m.name AS manufacturer_name, " \
  "p.composition, p.category_id, p.dosage_form, p.strength, p.hsn_code, p.tax_profile_id, "              \
  "t.code AS tax_profile_code, p.schedule_code, p.base_unit, p.mrp, p.ptr, p.pts, p.purchase_price, "     \
  "p.selling_price, p.max_discount_thousandths, p.reorder_level_thousandths, p.is_batch_tracked, "        \
  "p.status, p.version "                                                                                  \
  "FROM products p LEFT JOIN manufacturers m ON m.id = p.manufacturer_id "                               \
  "JOIN tax_profiles t ON t.id = p.tax_profile_id "

// The list's filters over the narrow search index (alias s), and the products whose code or one
// of whose barcodes is exactly the search text (lower-cased).
#define CVL_PRODUCT_FILTER                                                                  \
  "(:status IS NULL OR s.status = :status) "                                                \
  "AND (:manufacturer_id IS NULL OR s.manufacturer_id = :manufacturer_id) "                 \
  "AND (:category_id IS NULL OR s.category_id = :category_id) "
// A NULL :pattern makes this condition true, so the same statement serves a list with and without
// search text. The fragment starts with AND and has to follow CVL_PRODUCT_FILTER. In SQL the
// escape character is a single backslash, so :pattern has to mark a literal % or _ with one.
#define CVL_PRODUCT_TEXT "AND (:pattern IS NULL OR s.search_text LIKE :pattern ESCAPE '\\') "
// For a page read in name order on PostgreSQL: the pattern behind a subquery, so that it plans
// without its value. Its estimate of a pattern's matches is often far too low (a part of a
// generic name held by 2% of the products taken for 0.01%), and it then reads and sorts the whole
// catalogue (14 ms at 50,000 products) instead of walking the index in name order until the page
// is full (under 1 ms).
#define CVL_PRODUCT_TEXT_IN_ORDER \
  "AND (:pattern IS NULL OR s.search_text LIKE (SELECT CAST(:pattern AS TEXT)) ESCAPE '\\') "
// :exact has to arrive lower-cased: it is compared with lower(code) and with barcode_key, which
// write_barcodes stores through ascii_lower. Because the ids go through IN, a product whose code
// and barcode both equal the text is counted and listed once.
#define CVL_PRODUCT_EXACT                                                                   \
  "AND s.id IN (SELECT e.id FROM products e WHERE lower(e.code) = :exact "                  \
  "UNION SELECT b.product_id FROM product_barcodes b WHERE b.barcode_key = :exact) "
// CVL_PRODUCT_COLUMNS already ends with the FROM clause and its joins, so each user continues it
// with WHERE or JOIN. The manufacturer is left-joined, so a product without one still appears with
// a null name.
constexpr db::Sql kSelectProduct = "SELECT " CVL_PRODUCT_COLUMNS "WHERE p.id = :id";

// Run only when the list has no search text, so :pattern is NULL here and the count is exact. A
// list with text takes its count from the capped statement or from the grams.
constexpr db::Sql kCountProducts = "SELECT COUNT(*) FROM products s WHERE " CVL_PRODUCT_FILTER CVL_PRODUCT_TEXT;
// Binds :exact in place of :pattern. A result above zero is what switches the list to exact
// matches, and the filters count too: a code whose product is INACTIVE does not match under
// status=ACTIVE, and the search goes on to the text.
constexpr db::Sql kCountExact = "SELECT COUNT(*) FROM products s WHERE " CVL_PRODUCT_FILTER CVL_PRODUCT_EXACT;

// By name: the page's ids come from the search index in its own order, so SQLite stops after
// the page instead of sorting every match. On PostgreSQL the pattern goes behind a subquery (see
// CVL_PRODUCT_TEXT_IN_ORDER); SQLite would only pay for it, on every row.
#define CVL_PAGE_BY_NAME(TEXT, ORDER)                                                                      \
  "SELECT " CVL_PRODUCT_COLUMNS "WHERE p.id IN (SELECT s.id FROM products s WHERE " CVL_PRODUCT_FILTER TEXT \
  "ORDER BY s.search_text " ORDER ", s.id " ORDER " LIMIT :limit OFFSET :offset) "                          \
  "ORDER BY p.search_text " ORDER ", p.id " ORDER
// The inner query picks the page's ids and the outer one orders them again, because IN does not
// pass on an order. The id settles equal search texts, so a product cannot move between pages when
// two texts are the same. A sort direction cannot be bound as a parameter, hence one constant for
// each direction.
constexpr db::Sql kPageByName = CVL_PAGE_BY_NAME(CVL_PRODUCT_TEXT, "ASC");
constexpr db::Sql kPageByNameDescending = CVL_PAGE_BY_NAME(CVL_PRODUCT_TEXT, "DESC");
constexpr db::Sql kPageByNamePostgres = CVL_PAGE_BY_NAME(CVL_PRODUCT_TEXT_IN_ORDER, "ASC");
constexpr db::Sql kPageByNameDescendingPostgres = CVL_PAGE_BY_NAME(CVL_PRODUCT_TEXT_IN_ORDER, "DESC");
// Ordered by the list's sort whitelist.
constexpr db::Sql kListSorted =
    "SELECT " CVL_PRODUCT_COLUMNS "WHERE p.id IN (SELECT s.id FROM products s WHERE " CVL_PRODUCT_FILTER
    CVL_PRODUCT_TEXT ")";
// Has no ORDER BY or LIMIT of its own: page_statement adds them for each sort, by name included.
constexpr db::Sql kListExact =
    "SELECT " CVL_PRODUCT_COLUMNS "WHERE p.id IN (SELECT s.id FROM products s WHERE " CVL_PRODUCT_FILTER
    CVL_PRODUCT_EXACT ")";

// A search's scan counts its matches only up to a cap (see product_search.hpp).
constexpr db::Sql kCountProductsCapped =
    "SELECT COUNT(*) FROM (SELECT 1 FROM products s WHERE " CVL_PRODUCT_FILTER CVL_PRODUCT_TEXT
    "LIMIT :cap) capped";

// A search's candidates: the products holding its four rarest grams, found in the gram index
// alone, then confirmed by LIKE in the products' index by search number (which covers the
// filters and the order, so a candidate that does not match costs no read of its row). CROSS JOIN
// keeps SQLite reading from the candidates rather than the catalogue; PostgreSQL plans the same
// way as long as these are plain EXISTS (the estimate's skipping of repeated grams here would make
// it read the catalogue first). The page carries the count of all confirmed matches, so the
// candidates are gathered once for both.
#define CVL_PRODUCT_CANDIDATES                                                                       \
  "SELECT g.product_no FROM product_search_pieces g WHERE g.gram = :g1 "                                   \
  "AND EXISTS (SELECT 1 FROM product_search_pieces h WHERE h.gram = :g2 AND h.product_no = g.product_no) " \
  "AND EXISTS (SELECT 1 FROM product_search_pieces h WHERE h.gram = :g3 AND h.product_no = g.product_no) " \
  "AND EXISTS (SELECT 1 FROM product_search_pieces h WHERE h.gram = :g4 AND h.product_no = g.product_no)"
// Ends with AND, so CVL_PRODUCT_FILTER has to follow. Holding the grams is needed but does not
// prove a match: for the search "abcd" the text "abcxbcd" holds both "abc" and "bcd" and is still
// no match, which is why CVL_PRODUCT_TEXT comes after. Products are joined by search_no, which
// reindex_product_search sets when it first indexes a product.
#define CVL_PRODUCT_GRAMS                                  \
  "FROM (" CVL_PRODUCT_CANDIDATES ") c CROSS JOIN products s " \
  "WHERE s.search_no = c.product_no AND "
// Only for a page past the last match, which carries no count.
constexpr db::Sql kCountByGrams = "SELECT COUNT(*) " CVL_PRODUCT_GRAMS CVL_PRODUCT_FILTER CVL_PRODUCT_TEXT;
// The window count is taken over the confirmed matches before LIMIT cuts the page, so each row
// carries the full total. With 37 matches, a limit of 20 and an offset of 20, the page has 17 rows
// and each says 37.
constexpr db::Sql kPageByGramsByName =
    "SELECT c.matches, " CVL_PRODUCT_COLUMNS "JOIN (SELECT s.id, COUNT(*) OVER () AS matches " CVL_PRODUCT_GRAMS
    CVL_PRODUCT_FILTER CVL_PRODUCT_TEXT "ORDER BY s.search_text ASC, s.id ASC LIMIT :limit OFFSET :offset) c "
    "ON c.id = p.id ORDER BY p.search_text ASC, p.id ASC";
constexpr db::Sql kPageByGramsByNameDescending =
    "SELECT c.matches, " CVL_PRODUCT_COLUMNS "JOIN (SELECT s.id, COUNT(*) OVER () AS matches " CVL_PRODUCT_GRAMS
    CVL_PRODUCT_FILTER CVL_PRODUCT_TEXT "ORDER BY s.search_text DESC, s.id DESC LIMIT :limit OFFSET :offset) c "
    "ON c.id = p.id ORDER BY p.search_text DESC, p.id DESC";
// Here the count sits in the outer query. It still covers all matches, since the LIMIT that
// page_statement adds applies after the window is computed.
constexpr db::Sql kListByGramsSorted =
    "SELECT COUNT(*) OVER () AS matches, " CVL_PRODUCT_COLUMNS "WHERE p.id IN (SELECT s.id " CVL_PRODUCT_GRAMS
    CVL_PRODUCT_FILTER CVL_PRODUCT_TEXT ")";

#undef CVL_PRODUCT_CANDIDATES
#undef CVL_PRODUCT_GRAMS
#undef CVL_PRODUCT_EXACT
#undef CVL_PAGE_BY_NAME
#undef CVL_PRODUCT_TEXT_IN_ORDER
#undef CVL_PRODUCT_TEXT
#undef CVL_PRODUCT_FILTER
#undef CVL_PRODUCT_COLUMNS

// Besides proving that the product exists, this gives update_product the present code, for a form
// that leaves it blank, and the present search_text, from which the old grams are worked out.
constexpr db::Sql kProductExists = "SELECT id, code, search_text FROM products WHERE id = :id";

// position is the packing's index in the form last saved, so packings come back in the order they
// were sent.
constexpr db::Sql kSelectPackings =
    "SELECT id, unit_code, label, units_per_pack, is_price_unit, is_default_sale, is_default_purchase "
    "FROM product_packings WHERE product_id = :id ORDER BY position, id";

// What a picker shows beside a product: the pack it is sold in by default, and what can be sold
// from one warehouse now (active, unexpired batches, less what is reserved) with its nearest expiry.
constexpr db::Sql kSalePack =
    "SELECT label FROM product_packings WHERE product_id = :id ORDER BY is_default_sale DESC, position, id LIMIT 1";
// An aggregate without GROUP BY yields one row even when nothing matches, so query_one works for a
// product without stock: available is 0 and nearest_expiry is NULL. A fully reserved batch is left
// out, so it cannot supply the nearest expiry. With 10000 on hand and 4000 reserved in one batch,
// and 5000 on hand and 5000 reserved in an earlier one, available is 6000 thousandths and the
// expiry is the first batch's. A batch expiring today still counts.
constexpr db::Sql kSellableStock =
    "SELECT coalesce(SUM(sb.on_hand_thousandths - sb.reserved_thousandths), 0) AS available, "
    "MIN(b.expiry_date) AS nearest_expiry FROM stock_balances sb JOIN batches b ON b.id = sb.batch_id "
    "WHERE sb.product_id = :id AND sb.warehouse_id = :warehouse_id AND b.status = 'ACTIVE' "
    "AND sb.on_hand_thousandths > sb.reserved_thousandths AND b.expiry_date >= :today";

constexpr db::Sql kSelectBarcodes =
    "SELECT barcode FROM product_barcodes WHERE product_id = :id ORDER BY position, barcode_key";

// These lookups all bind :id, including those on tables keyed by code, so that one helper can run
// whichever it is given.
constexpr db::Sql kManufacturerExists = "SELECT id FROM manufacturers WHERE id = :id";
constexpr db::Sql kCategoryExists = "SELECT id FROM categories WHERE id = :id";
constexpr db::Sql kTaxProfileExists = "SELECT id FROM tax_profiles WHERE id = :id";
constexpr db::Sql kDosageFormExists = "SELECT code FROM dosage_forms WHERE code = :id";
constexpr db::Sql kScheduleExists = "SELECT code FROM drug_schedules WHERE code = :id";
constexpr db::Sql kUnitExists = "SELECT code FROM units WHERE code = :id";
constexpr db::Sql kCustomerTypeExists = "SELECT code FROM customer_types WHERE code = :id";

// RETURNING sees the row after the update, so next_number - 1 is the number just taken: a series
// standing at 42 moves to 43 and returns 42. Taking and advancing in a single statement keeps two
// concurrent creates from getting the same number.
constexpr db::Sql kNextProductCode =
    "UPDATE code_series SET next_number = next_number + 1, updated_at = :now WHERE kind = 'PRODUCT' "
    "RETURNING prefix, next_number - 1 AS number, digits";

// A conflict gives zero changed rows instead of an error. insert_product relies on that to try the
// next number, because on PostgreSQL a failed statement would make the rest of the transaction
// unusable. :max_discount and :reorder_level are shorter than their column names and must match
// product_params.
constexpr db::Sql kInsertProduct =
    "INSERT INTO products (id, code, name, generic_name, brand_name, manufacturer_id, composition, category_id, "
    "dosage_form, strength, hsn_code, tax_profile_id, schedule_code, base_unit, mrp, ptr, pts, purchase_price, "
    "selling_price, max_discount_thousandths, reorder_level_thousandths, is_batch_tracked, search_text, status, "
    "created_at, updated_at, version) VALUES (:id, :code, :name, :generic_name, :brand_name, :manufacturer_id, "
    ":composition, :category_id, :dosage_form, :strength, :hsn_code, :tax_profile_id, :schedule_code, "
    ":base_unit, :mrp, :ptr, :pts, :purchase_price, :selling_price, :max_discount, :reorder_level, "
    ":is_batch_tracked, :search_text, 'ACTIVE', :now, :now, 1) ON CONFLICT DO NOTHING";

// Compares without regard to case and leaves out the product itself, so keeping its code, or
// changing only the case of its letters, is not taken for a clash.
constexpr db::Sql kCodeTaken = "SELECT id FROM products WHERE lower(code) = lower(:code) AND id <> :id";

// The version in the WHERE clause makes the write conditional: if the row changed after the caller
// read it, no row is updated and update_product answers with a stale version.
constexpr db::Sql kUpdateProduct =
    "UPDATE products SET code = :code, name = :name, generic_name = :generic_name, brand_name = :brand_name, "
    "manufacturer_id = :manufacturer_id, composition = :composition, category_id = :category_id, "
    "dosage_form = :dosage_form, strength = :strength, hsn_code = :hsn_code, tax_profile_id = :tax_profile_id, "
    "schedule_code = :schedule_code, base_unit = :base_unit, mrp = :mrp, ptr = :ptr, pts = :pts, "
    "purchase_price = :purchase_price, selling_price = :selling_price, max_discount_thousandths = :max_discount, "
    "reorder_level_thousandths = :reorder_level, is_batch_tracked = :is_batch_tracked, "
    "search_text = :search_text, updated_at = :now, version = version + 1 WHERE id = :id AND version = :version";

// Raises the version as well, so an update_product request holding the version from before the
// status change no longer fits.
constexpr db::Sql kProductStatus =
    "UPDATE products SET status = :status, updated_at = :now, version = version + 1 WHERE id = :id";

constexpr db::Sql kInsertPacking =
    "INSERT INTO product_packings (id, product_id, position, unit_code, label, units_per_pack, is_price_unit, "
    "is_default_sale, is_default_purchase, created_at, updated_at, version) VALUES (:id, :product_id, :position, "
    ":unit_code, :label, :units_per_pack, :is_price_unit, :is_default_sale, :is_default_purchase, :now, :now, 1)";

// The product_id condition keeps a packing id from reaching another product's row. The names bound
// are the same as in kInsertPacking, so write_packings builds one parameter list for both.
constexpr db::Sql kUpdatePacking =
    "UPDATE product_packings SET position = :position, unit_code = :unit_code, label = :label, "
    "units_per_pack = :units_per_pack, is_price_unit = :is_price_unit, is_default_sale = :is_default_sale, "
    "is_default_purchase = :is_default_purchase, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND product_id = :product_id";

constexpr db::Sql kPackingIds = "SELECT id FROM product_packings WHERE product_id = :id";
constexpr db::Sql kDeletePacking = "DELETE FROM product_packings WHERE id = :id AND product_id = :product_id";

constexpr db::Sql kDeleteBarcodes = "DELETE FROM product_barcodes WHERE product_id = :id";
// barcode_key is the lower-cased barcode and carries the uniqueness, while barcode keeps the text
// as typed. Zero rows inserted tells write_barcodes that the key is taken.
constexpr db::Sql kInsertBarcode =
    "INSERT INTO product_barcodes (barcode_key, barcode, product_id, position, created_at) "
    "VALUES (:key, :barcode, :product_id, :position, :now) ON CONFLICT DO NOTHING";
constexpr db::Sql kBarcodeOwner =
    "SELECT p.code FROM product_barcodes b JOIN products p ON p.id = b.product_id WHERE b.barcode_key = :key";

constexpr db::Sql kSelectSchemes =
    "SELECT id, name, min_qty_thousandths, free_qty_thousandths, discount_thousandths, customer_type, valid_from, "
    "valid_to, active, version FROM product_schemes WHERE product_id = :product_id "
    "ORDER BY valid_from, lower(name), id";

// Both ids have to agree, so a scheme asked for under another product's path is not found.
constexpr db::Sql kSelectScheme =
    "SELECT id, name, min_qty_thousandths, free_qty_thousandths, discount_thousandths, customer_type, valid_from, "
    "valid_to, active, version FROM product_schemes WHERE id = :id AND product_id = :product_id";

// A new scheme starts active at version 1. The form's active flag is bound only by kUpdateScheme.
constexpr db::Sql kInsertScheme =
    "INSERT INTO product_schemes (id, product_id, name, min_qty_thousandths, free_qty_thousandths, "
    "discount_thousandths, customer_type, valid_from, valid_to, active, created_at, updated_at, version) "
    "VALUES (:id, :product_id, :name, :min_qty, :free_qty, :discount, :customer_type, :valid_from, :valid_to, 1, "
    ":now, :now, 1)";

// A NULL :version turns the version guard off, so a request without a version is applied to
// whatever is stored. With a version, a mismatch changes no row.
constexpr db::Sql kUpdateScheme =
    "UPDATE product_schemes SET name = :name, min_qty_thousandths = :min_qty, free_qty_thousandths = :free_qty, "
    "discount_thousandths = :discount, customer_type = :customer_type, valid_from = :valid_from, "
    "valid_to = :valid_to, active = :active, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND product_id = :product_id AND (:version IS NULL OR version = :version)";

// ---- Helpers.


db::Value text_or_null(const std::string& text) { return text.empty() ? db::Value() : db::Value(text); }

Json text_or_null(const db::Row& row, const char* column) {
  auto text = row.optional_text(column);
  return text ? Json(*text) : Json(nullptr);
}

// A stored fixed-point column as its decimal string, or null.
Json decimal_or_null(const db::Row& row, const char* column, int scale) {
  // The scale says how many of the stored integer's digits are decimals: 125000 at scale 4 is
  // 12.5, and 12500 at scale 3 is also 12.5. Passing the wrong scale would shift the value by a
  // power of ten without any error.
  auto units = row.optional_int64(column);
  return units ? Json(Decimal::of_units(*units, scale).to_string()) : Json(nullptr);
}

// Binds the decimal's raw integer units, so its scale has to equal the one product_json reads the
// column with: 4 for prices, 3 for the discount and the reorder level.
db::Value units_or_null(const std::optional<Decimal>& value) {
  return value ? db::Value(value->units()) : db::Value();
}

// Reads columns by the names CVL_PRODUCT_COLUMNS selects, so a field added here has to be added
// there too. Columns that may be NULL go through text_or_null or decimal_or_null. The extra
// matches column of the gram statements is not read here and so does not reach the client.
Json product_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"code", row.text("code")},
          {"name", row.text("name")},
          {"genericName", text_or_null(row, "generic_name")},
          {"brandName", text_or_null(row, "brand_name")},
          {"manufacturerId", text_or_null(row, "manufacturer_id")},
          {"manufacturerName", text_or_null(row, "manufacturer_name")},
          {"composition", text_or_null(row, "composition")},
          {"categoryId", text_or_null(row, "category_id")},
          {"dosageForm", row.text("dosage_form")},
          {"strength", text_or_null(row, "strength")},
          {"hsnCode", row.text("hsn_code")},
          {"taxProfileId", row.text("tax_profile_id")},
          {"taxProfileCode", row.text("tax_profile_code")},
          {"scheduleCode", row.text("schedule_code")},
          {"baseUnit", row.text("base_unit")},
          {"mrp", decimal_or_null(row, "mrp", 4)},
          {"ptr", decimal_or_null(row, "ptr", 4)},
          {"pts", decimal_or_null(row, "pts", 4)},
          {"purchasePrice", decimal_or_null(row, "purchase_price", 4)},
          {"sellingPrice", decimal_or_null(row, "selling_price", 4)},
          {"maxDiscountPct", decimal_or_null(row, "max_discount_thousandths", 3)},
          {"reorderLevel", decimal_or_null(row, "reorder_level_thousandths", 3)},
          {"isBatchTracked", row.int64("is_batch_tracked") != 0},
          {"status", row.text("status")},
          {"version", row.int64("version")}};
}

Json packing_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"unitCode", row.text("unit_code")},
          {"label", row.text("label")},
          {"unitsPerPack", row.int64("units_per_pack")},
          {"isPriceUnit", row.int64("is_price_unit") != 0},
          {"isDefaultSale", row.int64("is_default_sale") != 0},
          {"isDefaultPurchase", row.int64("is_default_purchase") != 0}};
}

Json scheme_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"name", row.text("name")},
          {"minQty", decimal_or_null(row, "min_qty_thousandths", 3)},
          {"freeQty", decimal_or_null(row, "free_qty_thousandths", 3)},
          {"discountPct", decimal_or_null(row, "discount_thousandths", 3)},
          {"customerType", text_or_null(row, "customer_type")},
          {"validFrom", row.text("valid_from")},
          {"validTo", text_or_null(row, "valid_to")},
          {"active", row.int64("active") != 0},
          {"version", row.int64("version")}};
}

// The detail envelope {product, packings, barcodes}; 404 when the id is not this tenant's.
Result<Json> read_envelope(db::Executor& db, const std::string& id) {
  // Takes an Executor, so it works on the tenant database for a plain read and on an open
  // transaction after a write. In the second case it sees that transaction's own changes, which is
  // how create and update answer with the new version and the generated ids.
  CVL_TRY(row, db.query_optional(kSelectProduct, {{"id", id}}));
  if (!row) return ApiError::not_found("No such product");
  CVL_TRY(packings, db.query(kSelectPackings, {{"id", id}}));
  CVL_TRY(barcodes, db.query(kSelectBarcodes, {{"id", id}}));
  Json envelope = {{"product", product_json(*row)}, {"packings", Json::array()}, {"barcodes", Json::array()}};
  for (const db::Row& packing : packings) envelope["packings"].push_back(packing_json(packing));
  for (const db::Row& barcode : barcodes) envelope["barcodes"].push_back(barcode.text("barcode"));
  return envelope;
}

// Every reference of the form must name one of this tenant's records.
http::Status check_references(db::Executor& db, const ProductForm& form) {
  // Mistakes are collected and answered together, so one reply marks each bad field. CVL_CHECK
  // around a call leaves early only when the query itself fails; a missing record just adds an
  // entry to errors.
  http::FieldErrors errors;
  const auto check = [&](const db::Sql& exists, const std::string& value, const std::string& field,
                         std::string_view message) -> http::Status {
    // A blank value is not looked up. For the manufacturer and category it is stored as NULL by
    // product_params.
    if (value.empty() || errors.contains(field)) return http::ok_status();
    CVL_TRY(found, db.query_optional(exists, {{"id", value}}));
    if (!found) errors.emplace(field, std::string(message));
    return http::ok_status();
  };
  CVL_CHECK(check(kManufacturerExists, form.manufacturer_id, "manufacturerId", "Select a manufacturer"));
  CVL_CHECK(check(kCategoryExists, form.category_id, "categoryId", "Select a category"));
  CVL_CHECK(check(kTaxProfileExists, form.tax_profile_id, "taxProfileId", "Select a GST profile"));
  CVL_CHECK(check(kDosageFormExists, form.dosage_form, "dosageForm", "Select a dosage form"));
  CVL_CHECK(check(kScheduleExists, form.schedule_code, "scheduleCode", "Select a drug schedule"));
  CVL_CHECK(check(kUnitExists, form.base_unit, "baseUnit", "Select a unit"));
  // The field name carries the packing's index, as in packings[0].unitCode for the first, so the
  // message can be placed on the right row of the form.
  for (std::size_t i = 0; i < form.packings.size(); ++i) {
    CVL_CHECK(check(kUnitExists, form.packings[i].unit_code, "packings[" + std::to_string(i) + "].unitCode", "Unit"));
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return http::ok_status();
}

// The code is a separate argument because the form's own may be blank: insert_product passes a
// numbered one and update_product the present one. The copy with that code is what search_text is
// built from, so a product can be found by a code it was given automatically. The callers build
// the text for the gram index from the same code, and the column and the grams have to agree for
// the next update to remove the right grams.
db::Params product_params(const ProductForm& form, const std::string& id, const std::string& code) {
  ProductForm coded = form;
  coded.code = code;
  return {{"id", id},
          {"code", code},
          {"name", form.name},
          {"generic_name", text_or_null(form.generic_name)},
          {"brand_name", text_or_null(form.brand_name)},
          {"manufacturer_id", text_or_null(form.manufacturer_id)},
          {"composition", text_or_null(form.composition)},
          {"category_id", text_or_null(form.category_id)},
          {"dosage_form", form.dosage_form},
          {"strength", text_or_null(form.strength)},
          {"hsn_code", form.hsn_code},
          {"tax_profile_id", form.tax_profile_id},
          {"schedule_code", form.schedule_code},
          {"base_unit", form.base_unit},
          {"mrp", form.mrp.units()},
          {"ptr", units_or_null(form.ptr)},
          {"pts", units_or_null(form.pts)},
          {"purchase_price", units_or_null(form.purchase_price)},
          {"selling_price", units_or_null(form.selling_price)},
          {"max_discount", units_or_null(form.max_discount_pct)},
          {"reorder_level", units_or_null(form.reorder_level)},
          {"is_batch_tracked", form.is_batch_tracked},
          {"search_text", products::search_text(coded)},
          {"now", db::now_text()}};
}

// Inserts the product under the code given, or under the next free number of the PRODUCT code
// series when none was given (numbers already taken by hand are skipped).
Result<std::string> insert_product(db::Transaction& tx, const ProductForm& form, const std::string& id) {
  // A typed code gets a single try, and a conflict is reported on the code field. The number
  // series is not touched on this path.
  if (!form.code.empty()) {
    auto inserted = tx.execute(kInsertProduct, product_params(form, id, form.code));
    if (!inserted) return inserted.error();
    if (*inserted == 0) return ApiError::validation({{"code", "This code is already in use"}});
    return form.code;
  }
  // Each round uses up one number whether or not its code is free. If the series stands at 42 and
  // someone typed that code by hand, the first insert changes no row and the second round tries
  // 43. The limit stops the loop from running on through a long block of taken codes.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    CVL_TRY(next, tx.query_one(kNextProductCode, {{"now", db::now_text()}}));
    std::string number = std::to_string(next.int64("number"));
    const auto digits = static_cast<std::size_t>(next.int64("digits"));
    // Pads to the series' width: 42 with five digits becomes 00042. A longer number such as 123456
    // is kept whole, and the size test also keeps the unsigned subtraction from wrapping round.
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    const std::string code = next.text("prefix") + number;
    CVL_TRY(inserted, tx.execute(kInsertProduct, product_params(form, id, code)));
    if (inserted == 1) return code;
  }
  return ApiError::internal("no free product code in 1000 numbers");
}

// Brings the stored packings in line with the form and keeps the ids of those that stay. With A
// and B stored and a form listing B and a new one, A is deleted, B is updated to position 0 and
// the new one is inserted at position 1. For a new product existing is false and nothing is read.
http::Status write_packings(db::Transaction& tx, const ProductForm& form, const std::string& product_id,
                            bool existing) {
  std::set<std::string> stored;
  if (existing) {
    CVL_TRY(ids, tx.query(kPackingIds, {{"id", product_id}}));
    for (const db::Row& row : ids) stored.insert(row.text("id"));
  }
  std::set<std::string> kept;
  http::FieldErrors errors;
  for (std::size_t i = 0; i < form.packings.size(); ++i) {
    const products::PackingForm& packing = form.packings[i];
    // An id must belong to this product and may appear once, so a second use of the same id is
    // refused like an unknown one. On create the stored set is empty, which refuses any id sent.
    if (packing.id && (!stored.contains(*packing.id) || kept.contains(*packing.id))) {
      errors.emplace("packings[" + std::to_string(i) + "].id", "Unknown packing");
    } else if (packing.id) {
      kept.insert(*packing.id);
    }
  }
  // The ids are checked in full before the first delete, so a form with an unknown id changes no
  // packing.
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  const std::string now = db::now_text();
  for (const std::string& id : stored) {
    if (kept.contains(id)) continue;
    CVL_CHECK(tx.execute(kDeletePacking, {{"id", id}, {"product_id", product_id}}));
  }
  for (std::size_t i = 0; i < form.packings.size(); ++i) {
    const products::PackingForm& packing = form.packings[i];
    db::Params params = {{"id", packing.id ? *packing.id : db::new_id()},
                         {"product_id", product_id},
                         {"position", static_cast<std::int64_t>(i)},
                         {"unit_code", packing.unit_code},
                         {"label", packing.label},
                         {"units_per_pack", packing.units_per_pack},
                         {"is_price_unit", packing.is_price_unit},
                         {"is_default_sale", packing.is_default_sale},
                         {"is_default_purchase", packing.is_default_purchase},
                         {"now", now}};
    // Packings with an id are known to be stored by now, so the update finds its row; the others
    // get a fresh id and are inserted.
    CVL_CHECK(tx.execute(packing.id ? kUpdatePacking : kInsertPacking, params));
  }
  return http::ok_status();
}

// Replaces the product's barcodes; one that another product holds is refused by name.
http::Status write_barcodes(db::Transaction& tx, const ProductForm& form, const std::string& product_id) {
  // The old rows go first, otherwise a barcode the product keeps would conflict with its own row
  // in the insert below. It also lets the positions simply follow the form's order.
  CVL_CHECK(tx.execute(kDeleteBarcodes, {{"id", product_id}}));
  const std::string now = db::now_text();
  for (std::size_t i = 0; i < form.barcodes.size(); ++i) {
    const std::string& barcode = form.barcodes[i];
    const std::string key = products::ascii_lower(barcode);
    CVL_TRY(inserted, tx.execute(kInsertBarcode, {{"key", key},
                                                {"barcode", barcode},
                                                {"product_id", product_id},
                                                {"position", static_cast<std::int64_t>(i)},
                                                {"now", now}}));
    if (inserted == 0) {
      // The holder is looked up after the conflict to name it in the message. It may be gone by
      // the time of this query, hence the general wording as a fallback.
      CVL_TRY(owner, tx.query_optional(kBarcodeOwner, {{"key", key}}));
      const std::string code = owner ? owner->text("code") : std::string("another product");
      return ApiError::validation({{"barcodes", "Barcode " + barcode + " is already used by product " + code}});
    }
  }
  return http::ok_status();
}

// ---- Handlers.

const http::SortWhitelist& product_sorts() {
  // The expressions use the aliases p and m, so they fit only statements built on
  // CVL_PRODUCT_COLUMNS. coalesce gives products without a manufacturer an empty name; otherwise
  // SQLite and PostgreSQL would put the NULLs at opposite ends. Ending on p.id gives equal rows a
  // fixed order across pages.
  static const http::SortWhitelist whitelist({{"code", "lower(p.code)"},
                                              {"name", "p.search_text"},
                                              {"manufacturer", "lower(coalesce(m.name, ''))"},
                                              {"mrp", "p.mrp"},
                                              {"status", "p.status"}},
                                             "name", http::SortDirection::Ascending, "p.search_text ASC, p.id ASC");
  return whitelist;
}

// An optional filter of the list; empty is no filter.
std::optional<std::string> filter(const http::Request& request, std::string_view name) {
  // An empty value, as in ?status=, counts as absent. It is then bound as NULL, and the matching
  // condition in CVL_PRODUCT_FILTER is true for each row.
  auto value = request.query_param(name);
  if (!value || value->empty()) return std::nullopt;
  return std::string(*value);
}

// With ?warehouseId= each listed product carries `salePack`, and for a caller who bills or sees
// stock, `available` (base units) and `nearestExpiry` in that warehouse.
http::Status add_picker_hints(const http::Request& request, TenantContext& context, Json& items) {
  const std::optional<std::string> warehouse = filter(request, "warehouseId");
  if (!warehouse) return http::ok_status();
  // Checked before any stock is read, so a warehouse this user may not use ends the request with
  // an error instead of a list without hints.
  CVL_CHECK(stock::allowed_warehouse(context.db, context.user().user_id, *warehouse));
  const bool sees_stock = context.holds_any({"INVENTORY_VIEW", "SALES_CREATE"});
  for (Json& item : items) {
    const std::string id = item["id"];
    CVL_TRY(pack, context.db.query_optional(kSalePack, {{"id", id}}));
    item["salePack"] = pack ? Json(pack->text("label")) : Json(nullptr);
    // Such a caller gets salePack alone; the stock keys are left out of the item, not sent as
    // null.
    if (!sees_stock) continue;
    CVL_TRY(stock, context.db.query_one(kSellableStock, {{"id", id}, {"warehouse_id", *warehouse}, {"today", context.today()}}));
    item["available"] = Decimal::of_units(stock.int64("available"), 3).to_string();
    item["nearestExpiry"] = text_or_null(stock, "nearest_expiry");
  }
  return http::ok_status();
}

// With ?withBarcodes=true each listed product carries its barcodes (a device's offline catalog).
http::Status add_barcodes(const http::Request& request, TenantContext& context, Json& items) {
  // Only the exact text "true" turns this on. A product without barcodes then gets an empty array.
  if (filter(request, "withBarcodes") != std::optional<std::string>("true")) return http::ok_status();
  for (Json& item : items) {
    CVL_TRY(barcodes, context.db.query(kSelectBarcodes, {{"id", item["id"].get<std::string>()}}));
    Json list = Json::array();
    for (const db::Row& barcode : barcodes) list.push_back(barcode.text("barcode"));
    item["barcodes"] = std::move(list);
  }
  return http::ok_status();
}

// Works in three steps. It first looks for an exact code or barcode, and if there is none asks
// plan_product_search how to find the text. It then counts, unless the page will bring its own
// count, and last reads the page with the statement that fits the plan, sort and backend. The
// parameters grow along the way and have to match the names in the statement chosen, so a change
// to one branch usually needs the same change in the other.
Result<http::Response> list_products(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, product_sorts()));
  const std::optional<std::string> status = filter(request, "status");
  if (status && *status != "ACTIVE" && *status != "INACTIVE") {
    return ApiError::bad_request("status must be ACTIVE or INACTIVE");
  }
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  // Serves twice: as :exact for the code and barcode lookup, and as the lower-cased text that
  // plan_product_search cuts into grams.
  const std::optional<std::string> exact =
      page.q.empty() ? std::nullopt : std::optional<std::string>(products::ascii_lower(page.q));
  // Shared by the count and the page, so that both see the same products. An absent filter is
  // bound as NULL.
  const db::Params filters = {{"status", status},
                              {"manufacturer_id", filter(request, "manufacturerId")},
                              {"category_id", filter(request, "categoryId")}};
  // Exact code or barcode matches first; only when there are none, the text anywhere.
  bool exact_only = false;
  std::int64_t total = 0;
  if (exact) {
    db::Params params = filters;
    params.push_back({"exact", *exact});
    CVL_TRY(exact_total, context.db.query_int64(kCountExact, params));
    total = exact_total;
    exact_only = total > 0;
  }
  db::Params params = filters;
  // Otherwise the text anywhere (see product_search.hpp for the plans).
  products::SearchPlan plan;
  if (exact_only) {
    params.push_back({"exact", *exact});
  } else {
    // Bound even when there is no search text, because the statements on this path name :pattern.
    // Without text the plan also keeps its default kind, Scan.
    params.push_back({"pattern", pattern});
    if (exact) {
      CVL_TRY(planned, products::plan_product_search(context.db, context.caller.tenant_code, *exact));
      plan = std::move(planned);
    }
    using Kind = products::SearchPlan::Kind;
    // The dense estimate leaves out the filters; a manufacturer or category can narrow a dense
    // search to a few products, so those are counted exactly.
    const bool narrowed = filter(request, "manufacturerId") || filter(request, "categoryId");
    // As Candidates the plan pages from the grams even when its estimate has reached the cap. A
    // search estimated at 1000 but holding five products of the chosen category then reports five.
    if (plan.kind == Kind::Dense && narrowed) plan.kind = Kind::Candidates;
    if (plan.pages_by_candidates()) {
      for (db::Param& gram : products::gram_params(plan)) params.push_back(std::move(gram));
    }
    // Starts at zero, and NoMatch leaves it so. No page query runs for that plan, as by_grams is
    // false too.
    Result<std::int64_t> counted = std::int64_t{0};
    switch (plan.kind) {
      case Kind::NoMatch: break;
      case Kind::Candidates: break;  // counted with the page
      // This stays the total only when the estimate is at the cap. Below it the page is read from
      // the candidates, and their own count replaces this number.
      case Kind::Dense: counted = plan.estimate; break;
      case Kind::Scan: {
        if (!pattern) {
          counted = context.db.query_int64(kCountProducts, params);
          break;
        }
        // The cap goes into a copy because the page statement has no :cap. A two-letter search
        // matching 5000 products reports 1000, while its pages are still read from the full set.
        db::Params capped = params;
        capped.push_back({"cap", products::kSearchCountCap});
        counted = context.db.query_int64(kCountProductsCapped, capped);
        break;
      }
    }
    if (!counted) return std::move(counted).error();
    total = *counted;
  }
  // Every candidate known: the page counts the confirmed matches exactly, also for a dense search
  // whose pieces are common but whose text is rare (the piece count would overstate it).
  const bool by_grams = !exact_only && plan.pages_by_candidates();
  Json items = Json::array();
  // For candidates the total is still zero at this point, so by_grams has to let the page query
  // run.
  if (total > 0 || by_grams) {
    const http::SqlPage sql_page = http::to_sql_page(page);
    const bool by_name = page.sort->name == "name";
    const bool descending = page.direction == http::SortDirection::Descending;
    const bool postgres = context.db.backend() == db::Backend::Postgres;
    // limit and offset must stay the last parameters added, since the later count drops them by
    // cutting the list back to this size.
    const std::size_t filter_params = params.size();  // the count past the last match takes these
    params.push_back({"limit", sql_page.limit});
    params.push_back({"offset", sql_page.offset});
    const auto sorted = [&](db::Sql select) { return http::page_statement(select, page, product_sorts()); };
    // exact_only is tested first because its parameters hold neither :pattern nor the grams.
    // Ordering by name has ready-made statements; the other sorts go through page_statement. The
    // backend matters only for the name-ordered scans, where PostgreSQL gets the pattern behind a
    // subquery.
    const db::Sql statement = exact_only    ? sorted(kListExact)
                              : by_grams    ? (!by_name ? sorted(kListByGramsSorted)
                                               : descending ? kPageByGramsByNameDescending
                                                            : kPageByGramsByName)
                              : !by_name    ? sorted(kListSorted)
                              : descending  ? (postgres ? kPageByNameDescendingPostgres : kPageByNameDescending)
                                            : (postgres ? kPageByNamePostgres : kPageByName);
    CVL_TRY(rows, context.db.query(statement, params));
    for (const db::Row& row : rows) items.push_back(product_json(row));
    if (by_grams) {
      // The rows agree on matches, so the first is enough.
      if (!rows.empty()) {
        total = rows.front().int64("matches");
      } else if (sql_page.offset > 0) {
        // A page past the last match carries no count.
        params.erase(params.begin() + static_cast<std::ptrdiff_t>(filter_params), params.end());
        // With 37 matches, a limit of 20 and an offset of 40 the page is empty, but the answer
        // still reports 37. Without this query a dense search would keep its estimate as the total
        // and a candidate search would report 0.
        CVL_TRY(all, context.db.query_int64(kCountByGrams, params));
        total = all;
      } else {
        // An empty first page means that no candidate passed LIKE and the filters. A dense plan
        // has already set the total to its estimate, say 600, so it has to be put back to zero.
        total = 0;
      }
    }
  }
  // Both helpers add keys to the finished items by their id, so they come after the page is read.
  // They run their queries per listed product, and their cost grows with the page size.
  CVL_CHECK(add_picker_hints(request, context, items));
  CVL_CHECK(add_barcodes(request, context, items));
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

Result<http::Response> get_product(const http::Request& request, TenantContext& context) {
  CVL_TRY(envelope, read_envelope(context.db, std::string(request.param("id"))));
  return http::Response::json(200, envelope);
}

Result<http::Response> create_product(const http::Request& request, TenantContext& context) {
  CVL_TRY(form, products::read_product_form(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(sales::note_pricing_masters_changed(tx));
    CVL_CHECK(check_references(tx, form));
    const std::string id = db::new_id();
    CVL_TRY(code, insert_product(tx, form, id));
    ProductForm coded = form;
    coded.code = code;
    // Has to come after the insert, because indexing a new product also writes its search number
    // into the products row. The empty old text makes each gram of the new text an added one.
    CVL_CHECK(products::reindex_product_search(tx, id, "", products::search_text(coded)));
    CVL_CHECK(write_packings(tx, form, id, false));
    CVL_CHECK(write_barcodes(tx, form, id));
    CVL_TRY(envelope, read_envelope(tx, id));
    return http::Response::json(201, envelope);
  });
}

Result<http::Response> update_product(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(form, products::read_product_form(request.json));
  CVL_TRY(version, http::required_version(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(sales::note_pricing_masters_changed(tx));
    CVL_TRY(current, tx.query_optional(kProductExists, {{"id", id}}));
    if (!current) return ApiError::not_found("No such product");
    CVL_TRY(stored, read_envelope(tx, id));
    // Comparing versions first reports a stale form as stale before its references or code are
    // judged. The guarded UPDATE below still covers a change that lands between this read and the
    // write.
    CVL_CHECK(http::check_version(version, stored["product"]["version"].get<std::int64_t>()));
    CVL_CHECK(check_references(tx, form));
    // A blank code keeps the product's number.
    const std::string code = form.code.empty() ? current->text("code") : form.code;
    // The UPDATE has no ON CONFLICT clause, so the code is looked up beforehand to answer a clash
    // as an error on the code field.
    CVL_TRY(taken, tx.query_optional(kCodeTaken, {{"code", code}, {"id", id}}));
    if (taken) return ApiError::validation({{"code", "This code is already in use"}});
    db::Params params = product_params(form, id, code);
    params.push_back({"version", version});
    CVL_TRY(changed, tx.execute(kUpdateProduct, params));
    if (changed == 0) return ApiError::stale_version();
    ProductForm coded = form;
    coded.code = code;
    // The old text must be the one read before the UPDATE, as current holds it. Read again here,
    // the column would already contain the new text, the two would be equal, and the grams would
    // stay as they were.
    CVL_CHECK(products::reindex_product_search(tx, id, current->text("search_text"), products::search_text(coded)));
    CVL_CHECK(write_packings(tx, form, id, true));
    CVL_CHECK(write_barcodes(tx, form, id));
    CVL_TRY(envelope, read_envelope(tx, id));
    return http::Response::json(200, envelope);
  });
}

Result<http::Response> change_product_status(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(status, http::required_status(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(sales::note_pricing_masters_changed(tx));
    CVL_TRY(changed, tx.execute(kProductStatus, {{"id", id}, {"status", status}, {"now", db::now_text()}}));
    // The UPDATE is limited by the id alone, so zero rows means there is no such product. Setting
    // the status it already has still counts as a change and raises the version.
    if (changed == 0) return ApiError::not_found("No such product");
    CVL_TRY(envelope, read_envelope(tx, id));
    return http::Response::json(200, envelope);
  });
}

// ---- Schemes.

http::Status require_product(db::Executor& db, const std::string& id) {
  // Used by the scheme handlers that need a product but none of its data.
  CVL_TRY(found, db.query_optional(kProductExists, {{"id", id}}));
  if (!found) return ApiError::not_found("No such product");
  return http::ok_status();
}

http::Status check_customer_type(db::Executor& db, const SchemeForm& form) {
  // A blank customer type is accepted and stored as NULL by scheme_params.
  if (form.customer_type.empty()) return http::ok_status();
  CVL_TRY(found, db.query_optional(kCustomerTypeExists, {{"id", form.customer_type}}));
  if (!found) return ApiError::validation({{"customerType", "Select a customer type"}});
  return http::ok_status();
}

db::Params scheme_params(const SchemeForm& form, const std::string& id, const std::string& product_id) {
  return {{"id", id},
          {"product_id", product_id},
          {"name", form.name},
          {"min_qty", form.min_qty.units()},
          {"free_qty", form.free_qty.units()},
          {"discount", form.discount_pct.units()},
          {"customer_type", text_or_null(form.customer_type)},
          {"valid_from", form.valid_from},
          {"valid_to", text_or_null(form.valid_to)},
          {"now", db::now_text()}};
}

Result<http::Response> list_schemes(const http::Request& request, TenantContext& context) {
  const std::string product_id(request.param("id"));
  // Tells an unknown product, which is a 404, from one without schemes, which answers an empty
  // array.
  CVL_CHECK(require_product(context.db, product_id));
  CVL_TRY(rows, context.db.query(kSelectSchemes, {{"product_id", product_id}}));
  Json schemes = Json::array();
  for (const db::Row& row : rows) schemes.push_back(scheme_json(row));
  return http::Response::json(200, schemes);
}

Result<http::Response> create_scheme(const http::Request& request, TenantContext& context) {
  const std::string product_id(request.param("id"));
  // Checked here so that an unknown product answers 404 before the body is judged, and again
  // inside the transaction, because it may have gone in the meantime.
  CVL_CHECK(require_product(context.db, product_id));
  CVL_TRY(form, products::read_scheme_form(request.json, false));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(sales::note_pricing_masters_changed(tx));
    CVL_CHECK(require_product(tx, product_id));
    CVL_CHECK(check_customer_type(tx, form));
    const std::string id = db::new_id();
    CVL_CHECK(tx.execute(kInsertScheme, scheme_params(form, id, product_id)));
    CVL_TRY(row, tx.query_one(kSelectScheme, {{"id", id}, {"product_id", product_id}}));
    return http::Response::json(201, scheme_json(row));
  });
}

Result<http::Response> update_scheme(const http::Request& request, TenantContext& context) {
  const std::string product_id(request.param("id"));
  const std::string id(request.param("schemeId"));
  CVL_TRY(form, products::read_scheme_form(request.json, true));
  std::optional<std::int64_t> version;
  // The version is optional for schemes: absent or null leaves it unset, which switches off the
  // guard in kUpdateScheme. A version that is sent still goes through required_version, so a
  // malformed one is not treated as missing.
  if (const auto sent = request.json.find("version"); sent != request.json.end() && !sent->is_null()) {
    CVL_TRY(checked, http::required_version(request.json));
    version = checked;
  }
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(sales::note_pricing_masters_changed(tx));
    CVL_TRY(current, tx.query_optional(kSelectScheme, {{"id", id}, {"product_id", product_id}}));
    if (!current) return ApiError::not_found("No such scheme");
    CVL_CHECK(check_customer_type(tx, form));
    db::Params params = scheme_params(form, id, product_id);
    params.push_back({"active", form.active});
    params.push_back({"version", version});
    CVL_TRY(changed, tx.execute(kUpdateScheme, params));
    // The scheme was found earlier in this transaction, so no changed row is answered as a version
    // that no longer fits, not as a 404.
    if (changed == 0) return ApiError::stale_version();
    CVL_TRY(row, tx.query_one(kSelectScheme, {{"id", id}, {"product_id", product_id}}));
    return http::Response::json(200, scheme_json(row));
  });
}

}  // namespace

void add_product_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Access;
  using http::Method;
  // Reading needs PRODUCT_VIEW, for schemes as well, while writing schemes needs PRICING_MANAGE
  // instead of the product rights.
  const auto view = Access::all_of({"PRODUCT_VIEW"});
  routes.add({.method = Method::Get, .path = "/products", .access = view, .handler = list_products});
  routes.add({.method = Method::Get, .path = "/products/{id}", .access = view, .handler = get_product});
  routes.add({.method = Method::Post,
              .path = "/products",
              .access = Access::all_of({"PRODUCT_CREATE"}),
              .handler = create_product});
  routes.add({.method = Method::Put,
              .path = "/products/{id}",
              .access = Access::all_of({"PRODUCT_UPDATE"}),
              .handler = update_product});
  // Either right is enough here, so a caller with PRODUCT_DELETE alone can change the status but
  // cannot edit the product through PUT.
  routes.add({.method = Method::Patch,
              .path = "/products/{id}/status",
              .access = Access::any_of({"PRODUCT_UPDATE", "PRODUCT_DELETE"}),
              .handler = change_product_status});
  routes.add({.method = Method::Get,
              .path = "/products/{id}/schemes",
              .access = view,
              .handler = list_schemes});
  routes.add({.method = Method::Post,
              .path = "/products/{id}/schemes",
              .access = Access::all_of({"PRICING_MANAGE"}),
              .handler = create_scheme});
  routes.add({.method = Method::Put,
              .path = "/products/{id}/schemes/{schemeId}",
              .access = Access::all_of({"PRICING_MANAGE"}),
              .handler = update_scheme});
}

}  // namespace cvl::service::api

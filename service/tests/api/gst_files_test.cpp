// The portal's own files over loopback, on both backends: the GSTR-1 file checked against a
// schema written from the portal's published offline-tool format, and GSTR-2B matching.
#include <regex>

#include "domain/calendar_date.hpp"
#include "gst/gstr2b_matching.hpp"
#include "gst_fixture.hpp"

namespace cvl::service::api::testing {
namespace {

// The part of JSON Schema the file's format needs: type, required, properties,
// additionalProperties: false, items, pattern, enum and anyOf. Answers the first fault's path.
std::string schema_fault(const Json& schema, const Json& value, const std::string& path = "$") {
  // One passing option is enough. Both outcomes return here, so keywords standing beside anyOf are
  // not looked at, and the fault names the place without saying why each option failed.
  if (schema.contains("anyOf")) {
    for (const Json& option : schema["anyOf"]) {
      if (schema_fault(option, value, path).empty()) return "";
    }
    return path + ": matches no anyOf";
  }
  // Must come before the pattern check, which reads the value as a string and would throw on
  // another type. An integer also passes as "number", but 1.0 does not pass as "integer". A type
  // name outside these five fails for any value.
  if (schema.contains("type")) {
    const std::string type = schema["type"];
    const bool ok = (type == "object" && value.is_object()) || (type == "array" && value.is_array()) ||
                    (type == "string" && value.is_string()) || (type == "number" && value.is_number()) ||
                    (type == "integer" && value.is_number_integer());
    if (!ok) return path + ": not " + type;
  }
  if (schema.contains("enum") && std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end()) {
    return path + ": not one of " + schema["enum"].dump();
  }
  // regex_match has to cover the whole text, so a pattern cannot be satisfied by a part of it,
  // with or without its anchors.
  if (schema.contains("pattern") && !std::regex_match(value.get<std::string>(), std::regex(schema["pattern"].get<std::string>()))) {
    return path + ": " + value.dump() + " does not match " + schema["pattern"].get<std::string>();
  }
  for (const Json& name : schema.value("required", Json::array())) {
    if (!value.contains(name.get<std::string>())) return path + ": lacks " + name.get<std::string>();
  }
  // Walks the members the value has, not those the schema lists, since absent ones were dealt with
  // under required. Undeclared members pass unless additionalProperties is false. The contains
  // test also guards the lookup: operator[] on a const Json must not be given a missing key.
  if (value.is_object() && schema.contains("properties")) {
    for (const auto& [name, member] : value.items()) {
      if (schema["properties"].contains(name)) {
        if (auto fault = schema_fault(schema["properties"][name], member, path + "." + name); !fault.empty()) return fault;
      } else if (schema.value("additionalProperties", true) == false) {
        return path + ": unexpected " + name;
      }
    }
  }
  // Goes through the elements in order and stops at the first fault, extending the path on the way
  // down, so a failure reads like $.b2b[0].inv[1].val: not number.
  if (value.is_array() && schema.contains("items")) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto fault = schema_fault(schema["items"], value[i], path + "[" + std::to_string(i) + "]"); !fault.empty()) {
        return fault;
      }
    }
  }
  // An empty string means the value fits, which is what the anyOf branch and the test compare
  // against.
  return "";
}

// The GSTR-1 offline-tool format, as the portal publishes it, for the sections this file uses.
Json gstr1_schema() {
  // Accepts whole and decimal numbers alike. Once parsed, 500.00 and 500 look the same, so the two
  // decimals are checked on the raw text in the test instead.
  const Json amount = {{"type", "number"}};
  const Json pos = {{"type", "string"}, {"pattern", "^[0-9]{2}$"}};
  // Checks the layout and not the calendar: 2024-08-05 fails, while 39-19-2024 would pass. The
  // test compares one date exactly for that reason.
  const Json date = {{"type", "string"}, {"pattern", "^[0-3][0-9]-[01][0-9]-[0-9]{4}$"}};
  const Json gstin = {{"type", "string"}, {"pattern", "^[0-9]{2}[0-9A-Z]{13}$"}};
  // The object is closed, so leaving camt and samt out of the properties forbids them. With
  // igst_only set, an invoice line that carries CGST or SGST is a fault instead of being ignored.
  auto details = [&](bool igst_only) {
    Json properties = {{"rt", amount}, {"txval", amount}, {"iamt", amount}, {"csamt", amount}};
    if (!igst_only) {
      properties["camt"] = amount;
      properties["samt"] = amount;
    }
    return Json{{"type", "object"},
                {"required", {"rt", "txval"}},
                {"additionalProperties", false},
                {"properties", properties}};
  };
  // Wraps the tax details in the numbered entries the format uses: num is a line number and
  // itm_det holds the amounts. The flag is passed straight through to details.
  auto items = [&](bool igst_only) {
    return Json{{"type", "array"},
                {"items",
                 {{"type", "object"},
                  {"required", {"num", "itm_det"}},
                  {"additionalProperties", false},
                  {"properties", {{"num", {{"type", "integer"}}}, {"itm_det", details(igst_only)}}}}}};
  };
  // Closed to undeclared members, so a field added to the b2b export must be added here as well or
  // the test fails with "unexpected".
  const Json invoice = {{"type", "object"},
                        {"required", {"inum", "idt", "val", "pos", "rchrg", "inv_typ", "itms"}},
                        {"additionalProperties", false},
                        {"properties",
                         {{"inum", {{"type", "string"}, {"pattern", "^[A-Za-z0-9/-]+$"}}},
                          {"idt", date},
                          {"val", amount},
                          {"pos", pos},
                          {"rchrg", {{"enum", {"Y", "N"}}}},
                          {"inv_typ", {{"enum", {"R", "SEWP", "SEWOP", "DE", "CBW"}}}},
                          {"itms", items(false)}}}};
  // Shared by cdnr, where notes sit under a buyer's GSTIN, and cdnur, where they stand alone. It
  // stays open to other members, and typ is optional, so one shape serves both.
  const Json note = {{"type", "object"},
                     {"required", {"ntty", "nt_num", "nt_dt", "val", "pos", "itms"}},
                     {"properties",
                      {{"ntty", {{"enum", {"C", "D"}}}},
                       {"nt_num", {{"type", "string"}}},
                       {"nt_dt", date},
                       {"val", amount},
                       {"pos", pos},
                       {"typ", {{"enum", {"B2CL", "EXPWP", "EXPWOP"}}}},
                       {"itms", items(false)}}}};
  const Json hsn_row = {{"type", "object"},
                        {"required", {"num", "hsn_sc", "uqc", "qty", "rt", "txval", "iamt", "camt", "samt", "csamt"}},
                        {"properties",
                         {{"num", {{"type", "integer"}}},
                          {"hsn_sc", {{"type", "string"}, {"pattern", "^[0-9]{4,8}$"}}},
                          {"uqc", {{"type", "string"}, {"pattern", "^[A-Z]{3}$"}}},
                          {"qty", amount},
                          {"rt", amount},
                          {"txval", amount},
                          {"iamt", amount},
                          {"camt", amount},
                          {"samt", amount},
                          {"csamt", amount}}}};
  const Json hsn_rows = {{"type", "array"}, {"items", hsn_row}};
  // Describes a list grouped by buyer: each entry has one GSTIN and an inner list under the key
  // passed in, "inv" for b2b and "nt" for cdnr. The size of such a section therefore counts
  // buyers, not documents.
  auto by_ctin = [&](const char* list, const Json& entry) {
    return Json{{"type", "array"},
                {"items",
                 {{"type", "object"},
                  {"required", {"ctin", list}},
                  {"properties", {{"ctin", gstin}, {list, {{"type", "array"}, {"items", entry}}}}}}}};
  };
  // In these braces, a list made up of pairs that start with a string becomes a JSON object, and
  // other lists become arrays; an extra or missing brace changes the schema without a compile
  // error. The nil section is described but not required. Both hsn shapes are closed, so a file
  // that mixes data with hsn_b2b fits neither.
  return {
      {"type", "object"},
      {"required", {"gstin", "fp", "b2b", "b2cl", "b2cs", "cdnr", "cdnur", "hsn", "doc_issue"}},
      {"properties",
       {{"gstin", gstin},
        {"fp", {{"type", "string"}, {"pattern", "^(0[1-9]|1[0-2])[0-9]{4}$"}}},
        {"b2b", by_ctin("inv", invoice)},
        {"cdnr", by_ctin("nt", note)},
        {"b2cl",
         {{"type", "array"},
          {"items",
           {{"type", "object"},
            {"required", {"pos", "inv"}},
            {"properties",
             {{"pos", pos},
              {"inv",
               {{"type", "array"},
                {"items",
                 {{"type", "object"},
                  {"required", {"inum", "idt", "val", "itms"}},
                  {"properties", {{"inum", {{"type", "string"}}}, {"idt", date}, {"val", amount}, {"itms", items(true)}}}}}}}}}}}}},
        {"b2cs",
         {{"type", "array"},
          {"items",
           {{"type", "object"},
            {"required", {"sply_ty", "pos", "typ", "rt", "txval"}},
            {"properties",
             {{"sply_ty", {{"enum", {"INTER", "INTRA"}}}}, {"pos", pos}, {"typ", {{"enum", {"OE", "E"}}}}, {"rt", amount},
              {"txval", amount}, {"iamt", amount}, {"camt", amount}, {"samt", amount}, {"csamt", amount}}}}}}},
        {"cdnur", {{"type", "array"}, {"items", note}}},
        {"nil",
         {{"type", "object"},
          {"required", {"inv"}},
          {"properties",
           {{"inv",
             {{"type", "array"},
              {"items",
               {{"type", "object"},
                {"required", {"sply_ty", "nil_amt", "expt_amt", "ngsup_amt"}},
                {"additionalProperties", false},
                {"properties",
                 {{"sply_ty", {{"enum", {"INTRB2B", "INTRAB2B", "INTRB2C", "INTRAB2C"}}}},
                  {"nil_amt", amount},
                  {"expt_amt", amount},
                  {"ngsup_amt", amount}}}}}}}}}}},
        {"hsn",
         {{"anyOf",
           {{{"type", "object"}, {"required", {"data"}}, {"additionalProperties", false}, {"properties", {{"data", hsn_rows}}}},
            {{"type", "object"},
             {"required", {"hsn_b2b", "hsn_b2c"}},
             {"additionalProperties", false},
             {"properties", {{"hsn_b2b", hsn_rows}, {"hsn_b2c", hsn_rows}}}}}}}},
        {"doc_issue",
         {{"type", "object"},
          {"required", {"doc_det"}},
          {"properties",
           {{"doc_det",
             {{"type", "array"},
              {"items",
               {{"type", "object"},
                {"required", {"doc_num", "docs"}},
                {"properties",
                 {{"doc_num", {{"type", "integer"}}},
                  {"docs",
                   {{"type", "array"},
                    {"items",
                     {{"type", "object"},
                      {"required", {"num", "from", "to", "totnum", "cancel", "net_issue"}},
                      {"properties",
                       {{"num", {{"type", "integer"}}},
                        {"totnum", {{"type", "integer"}}},
                        {"cancel", {{"type", "integer"}}},
                        {"net_issue", {{"type", "integer"}}}}}}}}}}}}}}}}}}}}}};
}

using GstFilesApiTest = GstTest;

// Posts the same set of sales in two months, one on each side of the change in the HSN section,
// then exports each month and holds the file against the schema and against the on-screen GSTR-1.
// Returns are added in the current month alone, so the first month also covers empty credit note
// sections.
TEST_P(GstFilesApiTest, Gstr1PortalFileFollowsThePublishedFormatBeforeAndAfterTheHsnSplit) {
  // Taken from the clock because the return request carries no date of its own. The first seven
  // characters of the ISO date are the year and month.
  const std::string month = domain::today_utc().substr(0, 7);
  for (const std::string& day : {std::string("2024-08-05"), month + "-01"}) {
    // The nil-rated line is what fills the nil section checked below; no other sale here has one.
    const Json b2b = post(local_b2b_, day, {line(twelve_, "3"), line(five_, "2"), line(nil_, "4")});
    post(other_b2b_, day, {line(eighteen_, "2")});
    // At ₹1,000 a unit, 134 units with 12% tax come to ₹150,080, large enough for this sale to an
    // unregistered buyer in another state to be listed by invoice under b2cl.
    const Json large = post(other_b2c_, day, {line(twelve_, "134")});
    post(local_b2c_, day, {line(five_, "4")});
    if (day != month + "-01") continue;  // a return is dated today, in this month
    // One return against a registered buyer and one against an unregistered buyer, to give cdnr
    // and cdnur an entry each. The 5 is in base units, smaller than the unit billed, so it fits
    // within an invoice line of 3.
    for (const Json& invoice : {b2b, large}) {
      ASSERT_EQ(call("POST", "/sales-returns",
                     {{"salesInvoiceId", invoice["id"]},
                      {"reason", "Damaged"},
                      {"refundMode", nullptr},
                      {"items", Json::array({{{"salesInvoiceItemId", invoice["items"][0]["id"]},
                                              {"baseQuantity", "5"},
                                              {"resaleable", false}}})}},
                     acme_token_)
                    .status,
                201);
    }
  }
  const Json schema = gstr1_schema();
  for (const std::string& from : {std::string("2024-08-01"), month + "-01"}) {
    const std::string to = from.substr(0, 8) + "28";
    const auto file = get("/gst/gstr1/portal-json?from=" + from + "&to=" + to, acme_token_);
    ASSERT_EQ(file.status, 200) << file.body;
    const Json g = file.json();
    // Comparing with an empty string makes a failure print the path of the first fault.
    EXPECT_EQ(schema_fault(schema, g), "") << from;
    EXPECT_EQ(g["gstin"], "27AAPFU0939F1ZV");
    // The period is month then year: 2024-08-01 gives 082024.
    EXPECT_EQ(g["fp"], from.substr(5, 2) + from.substr(0, 4));
    EXPECT_EQ(g["b2b"].size(), 2u);  // two buyers
    EXPECT_EQ(g["b2cl"].size(), 1u);
    // Credit notes only this month.
    const bool this_month = from == month + "-01";
    // An empty section must still be present as a list, since the schema requires both keys even
    // in the month without returns.
    EXPECT_EQ(g["cdnr"].size(), this_month ? 1u : 0u);
    EXPECT_EQ(g["cdnur"].size(), this_month ? 1u : 0u);
    // ISO dates sort as text, so a plain string comparison picks the period. 2024-08-01 comes
    // before the limit and expects the single data list; the current month expects the split
    // lists.
    EXPECT_EQ(g["hsn"].contains("hsn_b2b"), from >= "2025-05-01") << from;
    ASSERT_EQ(g["nil"]["inv"].size(), 1u);
    // Intra-state and registered, because the nil-rated line was sold to the local registered
    // buyer.
    EXPECT_EQ(g["nil"]["inv"][0]["sply_ty"], "INTRAB2B");
    // Amounts keep two decimals in the file's text, and agree with the screen's figures.
    const Json screen = get("/gst/gstr1?from=" + from + "&to=" + to, acme_token_).json();
    // The screen gives the value as text with its decimals. Searching the file's body for that
    // same text catches a figure written as 150080.0, which a comparison of parsed numbers would
    // miss.
    const std::string value = screen["b2cl"][0]["value"];
    EXPECT_NE(file.body.find("\"val\": " + value), std::string::npos) << value;
    EXPECT_EQ(g["b2cl"][0]["inv"][0]["inum"], screen["b2cl"][0]["documentNo"]);
    // The earlier invoices were posted on the 5th, not on the first day of the period. Rearranged,
    // 2024-08-05 becomes 05-08-2024.
    const std::string day = from == "2024-08-01" ? "2024-08-05" : from;
    EXPECT_EQ(g["b2cl"][0]["inv"][0]["idt"], day.substr(8, 2) + "-" + day.substr(5, 2) + "-" + day.substr(0, 4));
  }
}

// Compares the two normalised forms with each other instead of with a fixed text, so the form
// itself may change as long as the same pairs stay equal.
TEST(Gstr2bNumbers, CaseBlanksSeparatorsAndLeadingZerosAreIgnored) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Leading zeros go from each run of digits while the separators still mark the runs:
  // INV/2024/007 has to equal inv-2024-7, and dropping the slashes first would leave the zeros of
  // 007 buried inside 2024007. Trailing zeros count, so 100 is not 10. A run made up of zeros
  // keeps a trace: INV-0 equals INV-000 but not INV.
  for (const Case& c : {Case{"INV/2024/007", "inv-2024-7", true}, Case{"INV 0012", "inv12", true},
                        Case{"0045", "45", true}, Case{"A.B_C\\1", "abc1", true}, Case{"INV/100", "INV/10", false},
                        Case{"INV-0", "INV-000", true}, Case{"INV-0", "INV", false}, Case{"B-12", "A-12", false}}) {
    EXPECT_EQ(gst::normalised_invoice_no(c.a) == gst::normalised_invoice_no(c.b), c.same) << c.a << " vs " << c.b;
  }
}

// Puts four posted bills straight into the database and sends a statement of four invoices. Three
// pairs share a supplier and number, of which one differs in tax; one bill and one statement entry
// are left over, so all four lists are filled.
TEST_P(GstFilesApiTest, Gstr2bMatchingSortsBillsIntoFourLists) {
  const std::string supplier = db::new_id();
  // Written by SQL to fix the GSTIN, which must agree with the statement's ctin for a match. The
  // 'x' timestamps are placeholders this test does not read.
  ASSERT_TRUE(acme_->execute("INSERT INTO suppliers (id, code, name, status, state_code, state, gstin, created_at, "
                             "updated_at, version) VALUES (:id, 'S1', 'Zen Pharma', 'ACTIVE', '27', 'Maharashtra', "
                             "'27AAACZ3333C1Z1', 'x', 'x', 1)",
                             {{"id", supplier}})
                  .ok());
  const std::string branch = stock::testing::query_text(*acme_, "SELECT id FROM branches");
  // Amounts are in paise, and half is the CGST and the SGST alike. For the first bill, 100000 + 2
  // × 6000 makes 112000, the ₹1,120.00 the statement shows.
  auto bill = [&](const std::string& number, const std::string& date, std::int64_t taxable, std::int64_t half) {
    // A failed ASSERT leaves just this lambda and not the test, and it needs a function that
    // returns nothing.
    ASSERT_TRUE(acme_->execute(
                    "INSERT INTO purchase_invoices (id, document_no, status, branch_id, warehouse_id, supplier_id, "
                    "supplier_name, supplier_gstin, supplier_state_code, supplier_invoice_no, supplier_invoice_date, "
                    "taxable_paise, cgst_paise, sgst_paise, total_paise, created_by, created_at, updated_at) VALUES "
                    "(:id, :no, 'POSTED', :branch, :warehouse, :supplier, 'Zen Pharma', '27AAACZ3333C1Z1', '27', "
                    ":bill_no, :date, :taxable, :half, :half, :total, :owner, 'x', 'x')",
                    {{"id", db::new_id()}, {"no", "PUR/" + number}, {"branch", branch}, {"warehouse", main_},
                     {"supplier", supplier}, {"bill_no", number}, {"date", date}, {"taxable", taxable},
                     {"half", half}, {"total", taxable + 2 * half}, {"owner", owner_}})
                    .ok());
  };
  bill("ZP/0101", "2026-11-03", 100000, 6000);   // matched, written differently on the statement
  bill("ZP/0102", "2026-11-04", 200000, 12000);  // the statement's tax differs
  bill("ZP/0103", "2026-11-05", 50000, 3000);    // only in the books
  // Dated before the period asked for below, so bills from outside the from and to dates must be
  // considered when a statement entry is matched.
  bill("ZP/0090", "2026-10-28", 70000, 4200);    // last month's bill, reported late: matched
  // The entries vary on purpose. The supplier's GSTIN is in lower case; the first invoice has its
  // amounts inside items and the others on the invoice itself; the last two leave out igst and
  // cess, which must count as zero for ZP/90 to match its bill.
  const std::string statement = R"({"data": {"gstin": "27AAPFU0939F1ZV", "rtnprd": "112026", "docdata": {"b2b": [
    {"ctin": "27aaacz3333c1z1", "trdnm": "Zen Pharma", "inv": [
      {"inum": "zp-101", "dt": "03-11-2026", "val": 1120.00, "items": [{"num": 1, "rt": 12, "txval": 1000.00, "igst": 0, "cgst": 60.00, "sgst": 60.00, "cess": 0}]},
      {"inum": "ZP/0102", "dt": "04-11-2026", "val": 2240.10, "txval": 2000.00, "igst": 0, "cgst": 120.05, "sgst": 120.05, "cess": 0},
      {"inum": "ZP/90", "dt": "28-10-2026", "val": 784, "txval": 700, "cgst": 42, "sgst": 42},
      {"inum": "ZP/0104", "dt": "06-11-2026", "val": 560, "txval": 500, "cgst": 30, "sgst": 30}]}]}}})";
  const auto answer = call("POST", "/gst/gstr2b/match?from=2026-11-01&to=2026-11-30", Json::parse(statement), acme_token_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const Json m = answer.json();
  ASSERT_EQ(m["matched"].size(), 2u);
  // The statement's own spelling is kept beside the number from the books, so a user can find the
  // invoice in either place. The two matches come in the order the statement lists them.
  EXPECT_EQ(m["matched"][0]["statementInvoiceNo"], "zp-101");
  EXPECT_EQ(m["matched"][0]["invoiceNo"], "ZP/0101");
  EXPECT_EQ(m["matched"][1]["invoiceNo"], "ZP/0090");
  ASSERT_EQ(m["amountsDiffer"].size(), 1u);
  // The statement less the books: 120.05 - 120.00 = 0.05. Five paise in each half of the tax is
  // already enough to keep the pair out of the matched list, although the taxable values agree.
  EXPECT_EQ(m["amountsDiffer"][0]["difference"]["cgst"], "0.05");
  EXPECT_EQ(m["amountsDiffer"][0]["difference"]["taxableValue"], "0.00");
  ASSERT_EQ(m["onlyInStatement"].size(), 1u);
  EXPECT_EQ(m["onlyInStatement"][0]["invoiceNo"], "ZP/0104");
  ASSERT_EQ(m["onlyInBooks"].size(), 1u);
  EXPECT_EQ(m["onlyInBooks"][0]["invoiceNo"], "ZP/0103");
  // Matching writes nothing, and a file that is no statement is refused.
  EXPECT_EQ(*acme_->query_int64("SELECT COUNT(*) FROM purchase_invoices"), 4);
  // Valid JSON, but without the data and docdata that hold the invoices, so it must be refused and
  // not read as a statement with no entries.
  EXPECT_EQ(call("POST", "/gst/gstr2b/match?from=2026-11-01&to=2026-11-30", {{"gstin", "x"}}, acme_token_).status, 422);
}

}  // namespace

// Runs the fixture-based tests above on both databases. Gstr2bNumbers is a plain TEST that needs
// no database, so it is not part of this suite and runs once.
CVL_BOTH_BACKENDS(GstFilesApiTest);

}  // namespace cvl::service::api::testing

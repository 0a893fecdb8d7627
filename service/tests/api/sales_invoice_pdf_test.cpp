// The official invoice PDF over loopback, both backends: a posted invoice as a PDF whose text
// holds its number, buyer and amount in words; drafts refused; permissions, tenant isolation;
// file names that can never be a path.
#include "api/sales/sales_invoice_pdf.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "receipts_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;

// The PDF's text as poppler's pdftotext reads it, one run of blanks as one space.
std::string pdf_text(const std::string& pdf) {
  // The folder name ends in a fresh id, so two calls, or two test runs at once, do not write over
  // each other's invoice.pdf.
  const auto folder = std::filesystem::temp_directory_path() / ("cvl-pdf-" + db::new_id());
  std::filesystem::create_directories(folder);
  const auto file = folder / "invoice.pdf";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before pdftotext opens it. Binary mode keeps the PDF's bytes free of newline translation.
  std::ofstream(file, std::ios::binary) << pdf;
  // The lone "-" sends the text to standard output, where the pipe below reads it. The quotes keep
  // a temporary path with blanks in it as one argument.
  const std::string command = "pdftotext -layout '" + file.string() + "' - 2>/dev/null";
  std::string text;
  // If the tool cannot run, the text stays empty and the searches for expected words fail.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    std::size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), read);
    // pclose waits for pdftotext to end, so the folder is removed only when nothing reads it any
    // more.
    pclose(pipe);
  }
  std::filesystem::remove_all(folder);
  std::string squeezed;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f';
    // A blank after a blank is dropped, so words that the layout spreads over columns or lines can
    // be found as one phrase: "Sixty-Eight \n  Only" becomes "Sixty-Eight Only".
    if (blank && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed.push_back(blank ? ' ' : c);
  }
  return squeezed;
}

// Adds the PDF routes to the base fixture's router on the same store, so an invoice posted or
// cancelled over HTTP is the one the PDF is made from.
class SalesInvoicePdfApiTest : public testing::SalesAccountsTest {
 protected:
  void add_routes(http::Router& router) override {
    SalesAccountsTest::add_routes(router);
    add_sales_invoice_pdf_routes(router, store());
  }
  std::string pdf_path(const Json& invoice) { return "/sales-invoices/" + invoice["id"].get<std::string>() + "/pdf"; }
};

TEST_P(SalesInvoicePdfApiTest, PostedInvoiceIsAnInlinePdfWithItsNumberBuyerAndAmountInWords) {
  // A buyer name an attacker might choose is printed as it is.
  ASSERT_TRUE(acme_->execute("UPDATE customers SET name = :name WHERE id = :id",
                             {{"name", "O'Brien \"Chemists\"; DROP TABLE x; ../etc"}, {"id", customer_}})
                  .ok());
  // Posted after the buyer was renamed, so the bill is made out to the new name.
  const Json posted = post_invoice("10", "2026-11-10");  // ten strips bill 168.00
  const std::string number = posted["documentNo"].get<std::string>();

  const auto answer = get(pdf_path(posted), acme_token_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.header("Content-Type"), "application/pdf");
  // The expected file name is built from the number actually given: INV/HO/26-27/000042 would
  // become INV-HO-26-27-000042.
  std::string file_name = number;
  for (char& c : file_name) {
    if (c == '/') c = '-';
  }
  EXPECT_EQ(answer.header("Content-Disposition"), "inline; filename=\"" + file_name + ".pdf\"");
  // The test stops here if the body is no PDF, since the text searches would mean nothing. Only
  // the first 16 bytes are printed, to keep binary data out of the log.
  ASSERT_TRUE(answer.body.starts_with("%PDF")) << answer.body.substr(0, 16);

  const std::string text = pdf_text(answer.body);
  EXPECT_NE(text.find(number), std::string::npos) << text;
  EXPECT_NE(text.find("O'Brien \"Chemists\"; DROP TABLE x; ../etc"), std::string::npos) << text;
  EXPECT_NE(text.find("Rupees One Hundred Sixty-Eight Only"), std::string::npos) << text;
  // Checked before a prescriber is stored, so that finding the line later shows it came from the
  // stored fields.
  EXPECT_EQ(text.find("Prescriber"), std::string::npos) << text;

  // The prescriber a scheduled retail bill stores is printed under the buyer.
  ASSERT_TRUE(acme_->execute("UPDATE sales_invoices SET prescriber_name = 'Dr A Rao', prescriber_reg_no = 'MMC-1234' "
                             "WHERE id = :id",
                             {{"id", posted["id"].get<std::string>()}})
                  .ok());
  // The PDF is fetched again: it has to follow the invoice row as it stands now, even when that
  // changed after posting.
  const std::string prescribed = pdf_text(get(pdf_path(posted), acme_token_).body);
  EXPECT_NE(prescribed.find("Prescriber: Dr A Rao (Reg. MMC-1234)"), std::string::npos) << prescribed;

  // Cancelled, it still prints, marked as such.
  const std::string id = posted["id"].get<std::string>();
  // Cancelling keeps the id, so the path built from the first answer still leads to the invoice.
  ASSERT_EQ(call("POST", "/sales-invoices/" + id + "/cancel", {{"reason", "Wrong buyer"}}, acme_token_).status, 200);
  const auto cancelled = get(pdf_path(posted), acme_token_);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_NE(pdf_text(cancelled.body).find("CANCELLED INVOICE"), std::string::npos);
}

// A draft exists but is in the wrong state, hence 409. Another tenant's invoice answers 404 just
// like an unknown id, so the answer does not tell that it exists.
TEST_P(SalesInvoicePdfApiTest, DraftsUnknownIdsStrangersAndOtherTenantsGetNoPdf) {
  const Json posted = post_invoice("1", "2026-11-10");
  Json draft_body = {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer_},
                     {"invoiceDate", "2026-11-10"}, {"post", false},
                     {"items", Json::array({Json{{"productId", para_}, {"quantity", "1"}}})}, {"payments", Json::array()}};
  const auto draft = call("POST", "/sales-invoices", draft_body, acme_token_);
  ASSERT_EQ(draft.status, 201) << draft.body;
  const auto clerk = user_token("viewer", "");  // signed in, without SALES_VIEW

  struct Case {
    const char* what;
    std::string path;
    std::string token;
    int status;
  };
  const std::array<Case, 5> cases = {{
      {"draft", pdf_path(draft.json()), acme_token_, 409},
      {"unknown id", "/sales-invoices/no-such-invoice/pdf", acme_token_, 404},
      {"no token", pdf_path(posted), "", 401},
      {"no permission", pdf_path(posted), clerk, 403},
      {"another tenant's token", pdf_path(posted), beta_token_, 404},
  }};
  for (const Case& c : cases) {
    const auto answer = get(c.path, c.token);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    EXPECT_FALSE(answer.body.starts_with("%PDF")) << c.what;
  }
  EXPECT_EQ(get(pdf_path(draft.json()), acme_token_).json()["detail"],
            "A draft has no official PDF yet. Post the invoice first.");
}

// Each replaced character gives one dash: the six characters of "../../" become six dashes, and
// "\r\n" becomes two. An empty number falls back to "invoice".
TEST(InvoicePdfFileName, KeepsSafeCharactersAndNeverMakesAPath) {
  const std::array<std::pair<const char*, const char*>, 5> cases = {{
      {"INV/HO/26-27/000042", "INV-HO-26-27-000042.pdf"},
      {"../../etc/passwd", "------etc-passwd.pdf"},
      {"a\"b;c\r\nd", "a-b-c--d.pdf"},
      {".hidden", "-hidden.pdf"},
      {"", "invoice.pdf"},
  }};
  for (const auto& [number, expected] : cases) EXPECT_EQ(pdf_file_name(number), expected) << number;
}

// TEST_P bodies run only once their suite is instantiated, here for the two backends.
CVL_BOTH_BACKENDS(SalesInvoicePdfApiTest);

}  // namespace
}  // namespace cvl::service::api

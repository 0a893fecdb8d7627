// The invoice document's pieces (heading, seller address, GST summary by rate) and the PDF
// renderer. The PDF's text is checked through pdftotext when poppler-utils is installed.
#include "documents/invoice_pdf.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

#include "documents/invoice_document.hpp"

namespace cvl::service::documents {
namespace {

// Amounts are given in paise, so money(12550) is 125.50.
Decimal money(std::int64_t paise) { return Decimal::of_units(paise, 2); }
// Rates are given in hundredths of a percent, so percent(600) is 6.00 %.
Decimal percent(std::int64_t hundredths) { return Decimal::of_units(hundredths, 2); }

// Fills in the rates but no tax amounts or line total. A test that needs those sets them itself,
// because they are printed and summed as recorded rather than worked out from the rates.
InvoiceLine line(std::string name, std::int64_t taxable_paise, std::int64_t cgst_rate, std::int64_t sgst_rate,
                 std::int64_t igst_rate = 0) {
  InvoiceLine made;
  made.product_name = std::move(name);
  made.pack_label = "10 TAB";
  made.hsn_code = "30049099";
  made.batch_no = "B2401";
  made.expiry_date = "2027-06-30";
  made.mrp = money(12550);
  // Quantities and the discount have three decimals, so these are 10 billed, 1 free and 2.5 % off.
  // The rendering test looks for them as "10 + 1" and "2.5%".
  made.quantity = Decimal::of_units(10000, 3);
  made.free_quantity = Decimal::of_units(1000, 3);
  made.rate = money(9000);
  made.discount_pct = Decimal::of_units(2500, 3);
  made.taxable_amount = money(taxable_paise);
  made.cgst_rate = percent(cgst_rate);
  made.sgst_rate = percent(sgst_rate);
  made.igst_rate = percent(igst_rate);
  return made;
}

// Builds a full intra-state invoice whose line count is the one thing that varies, so the same
// data serves for a single page and for several.
InvoiceDocument sample_invoice(int line_count) {
  InvoiceDocument invoice;
  invoice.document_no = "INV/HO/26-27/000042";
  invoice.invoice_date = "2027-01-15";
  invoice.due_date = "2027-02-14";
  invoice.seller = {.trade_name = "Acme Pharma",
                    .legal_name = "Acme Pharma Distributors Pvt Ltd",
                    .address_line1 = "12 Market Road",
                    .city = "Pune",
                    .pincode = "411001",
                    .state = "Maharashtra",
                    .phone = "020 1234",
                    .email = "accounts@acme.example",
                    .gstin = "27AAPFU0939F1ZV",
                    .drug_licence_no = "MH-20B-1",
                    .drug_licence_no2 = "MH-21B-1",
                    .bank_name = "State Bank",
                    .bank_account_no = "000123",
                    .bank_ifsc = "SBIN0001234",
                    .invoice_terms = "Goods once sold will not be taken back.",
                    .invoice_footer = "Thank you for your business"};
  invoice.buyer = {.name = "City Medicals",
                   .gstin = "27AABCC1234D1ZB",
                   .drug_licence_no = "MH-PUN-77",
                   .address = "4 Station Road, Pune",
                   .phone = "98200 00000",
                   .state = "Maharashtra",
                   .state_code = "27"};
  for (int i = 0; i < line_count; ++i) {
    InvoiceLine item = line("Paracetamol 500 mg tablets, strip of ten (line " + std::to_string(i + 1) + ")", 10000,
                            600, 600);
    item.cgst_amount = money(600);
    item.sgst_amount = money(600);
    item.line_total = money(11200);
    invoice.lines.push_back(item);
  }
  // The total is fixed at 1,23,456.78 and does not add up from the lines, which come to 224.00 for
  // two of them. A renderer that summed the lines itself would miss the figure and the words the
  // tests look for.
  invoice.totals = {.taxable_amount = money(10000LL * line_count),
                    .cgst_amount = money(600LL * line_count),
                    .sgst_amount = money(600LL * line_count),
                    .round_off = money(0),
                    .total_amount = money(12345678),
                    .amount_paid = money(0),
                    .outstanding = money(12345678)};
  return invoice;
}

// Counts page objects in the raw bytes, which works as long as those objects stand uncompressed in
// the file.
int page_count(const std::string& pdf) {
  // The character after "Page" must not be an "s", or the "/Type /Pages" node of the page tree
  // would count as a page too.
  static const std::regex page(R"(/Type\s*/Page[^s])");
  return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

bool have_pdftotext() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

// The PDF's text, pages separated by form feeds.
std::string pdf_text(const std::string& pdf) {
  // The process id keeps test processes that run side by side from overwriting each other's file.
  // Calls within one process reuse the name, one after the other.
  const auto path = std::filesystem::temp_directory_path() / ("cvl-invoice-" + std::to_string(::getpid()) + ".pdf");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // pdftotext opens the file.
  std::ofstream(path, std::ios::binary) << pdf;
  std::string text;
  // The "-" sends the text to standard output, which the pipe reads. If the pipe cannot be opened,
  // the result is an empty string and the caller's searches fail.
  if (FILE* out = ::popen(("pdftotext -enc UTF-8 '" + path.string() + "' - 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    ::pclose(out);
  }
  // The file may go only now: pclose has waited for pdftotext to finish with it.
  std::filesystem::remove(path);
  return text;
}

TEST(InvoiceDocument, HeadingAndSellerAddressFollowWhatTheSellerHas) {
  InvoiceDocument invoice = sample_invoice(1);
  EXPECT_EQ(document_heading(invoice), "TAX INVOICE");
  invoice.seller.gstin.clear();
  EXPECT_EQ(document_heading(invoice), "BILL OF SUPPLY");
  // The GSTIN is put back so that the next heading can come from the cancelled flag alone, which
  // wins over "TAX INVOICE".
  invoice.seller.gstin = "27AAPFU0939F1ZV";
  invoice.cancelled = true;
  EXPECT_EQ(document_heading(invoice), "CANCELLED INVOICE");

  SellerDetails seller = invoice.seller;
  EXPECT_EQ(seller_name(seller), "Acme Pharma");
  EXPECT_EQ(seller_address(seller), "12 Market Road, Pune - 411001, Maharashtra");
  // City and pincode are joined by " - " only when both are there. Without the city the pincode
  // becomes an ordinary comma-separated part, and the name falls back to the legal one.
  seller.city.clear();
  seller.trade_name.clear();
  EXPECT_EQ(seller_name(seller), "Acme Pharma Distributors Pvt Ltd");
  EXPECT_EQ(seller_address(seller), "12 Market Road, 411001, Maharashtra");
  seller.pincode.clear();
  seller.city = "Pune";
  seller.address_line1.clear();
  EXPECT_EQ(seller_address(seller), "Pune, Maharashtra");
}

// A row's key is CGST + SGST + IGST, so 6 + 6 and a plain 12 meet in one row. Rows come out by
// rising rate, whatever the order of the lines.
TEST(InvoiceDocument, GstSummaryGroupsLinesByRateAndAddsRoundedFigures) {
  std::vector<InvoiceLine> lines = {
      line("A", 20000, 600, 600),      // 12 % intra-state
      line("B", 10000, 250, 250),      // 5 %
      line("C", 5000, 0, 0, 1200),     // 12 % as IGST: joins the 12 % row
      line("D", 1000, 0, 0),           // exempt
  };
  lines[0].cgst_amount = money(1200);
  lines[0].sgst_amount = money(1200);
  lines[1].cgst_amount = money(250);
  lines[1].sgst_amount = money(250);
  lines[2].igst_amount = money(600);
  lines[2].cess_amount = money(50);
  // Three thirds: each rounded to paise first, so 99.99 and not 100.00.
  for (int i = 0; i < 3; ++i) {
    InvoiceLine third = line("E", 0, 900, 900);
    // Each 33.333 becomes 33.33 before it is added, giving 99.99. Adding first would give 99.999
    // and then 100.00.
    third.taxable_amount = Decimal::of_units(33333, 3);
    lines.push_back(third);
  }

  const auto summary = gst_summary(lines);
  ASSERT_TRUE(summary.ok()) << summary.error().message;
  // Seven lines fall under four rates: 0, 5, 12 and 18 %.
  ASSERT_EQ(summary->size(), 4u);
  EXPECT_EQ((*summary)[0].rate, percent(0));
  EXPECT_EQ((*summary)[0].taxable, money(1000));
  EXPECT_EQ((*summary)[1].rate, percent(500));
  EXPECT_EQ((*summary)[1].cgst, money(250));
  // Lines A and C meet here: taxable 200.00 + 50.00 = 250.00, with CGST from A alone and IGST and
  // cess from C alone.
  const GstSummaryRow& twelve = (*summary)[2];
  EXPECT_EQ(twelve.rate, percent(1200));
  EXPECT_EQ(twelve.taxable, money(25000));
  EXPECT_EQ(twelve.cgst, money(1200));
  EXPECT_EQ(twelve.igst, money(600));
  EXPECT_EQ(twelve.cess, money(50));
  EXPECT_EQ((*summary)[3].rate, percent(1800));
  EXPECT_EQ((*summary)[3].taxable, money(9999));
}

TEST(InvoicePdf, IsAValidPdfThatGrowsPagesWithItsLines) {
  const auto short_pdf = render_invoice_pdf(sample_invoice(3));
  ASSERT_TRUE(short_pdf.ok()) << short_pdf.error().message;
  EXPECT_EQ(short_pdf->rfind("%PDF-", 0), 0u);
  EXPECT_NE(short_pdf->find("%%EOF"), std::string::npos);
  EXPECT_EQ(page_count(*short_pdf), 1);

  const auto long_pdf = render_invoice_pdf(sample_invoice(80));
  ASSERT_TRUE(long_pdf.ok()) << long_pdf.error().message;
  // The count taken from the raw bytes serves below as the total that each page's "Page n of m"
  // must show.
  const int pages = page_count(*long_pdf);
  EXPECT_GE(pages, 2);

  // Terms far longer than a page flow on instead of running off the sheet.
  InvoiceDocument wordy = sample_invoice(3);
  wordy.seller.invoice_terms.clear();
  for (int i = 1; i <= 150; ++i) wordy.seller.invoice_terms += "Term " + std::to_string(i) + "\n";
  const auto wordy_pdf = render_invoice_pdf(wordy);
  ASSERT_TRUE(wordy_pdf.ok()) << wordy_pdf.error().message;
  EXPECT_GE(page_count(*wordy_pdf), 2);

  // The skip comes after the structural checks, so those still run on a machine without pdftotext.
  // It leaves the test at this point.
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const std::string text = pdf_text(*long_pdf);
  // Every page carries the line table's header again, and knows the page count.
  std::size_t start = 0;
  for (int page = 1; page <= pages; ++page) {
    // When no form feed follows, find returns npos, and the minimum cuts that back to the end of
    // the text.
    const std::size_t end = std::min(text.find('\f', start), text.size());
    const std::string page_text = text.substr(start, end - start);
    SCOPED_TRACE("page " + std::to_string(page));
    EXPECT_NE(page_text.find("Product"), std::string::npos);
    EXPECT_NE(page_text.find("Page " + std::to_string(page) + " of " + std::to_string(pages)), std::string::npos);
    start = end + 1;
  }
  // The last line's own number shows that the table was not cut short at a page break.
  EXPECT_NE(text.find("(line 80)"), std::string::npos);
  const std::string wordy_text = pdf_text(*wordy_pdf);
  // The last term and the signature block after it must both survive the overflow onto further
  // pages.
  EXPECT_NE(wordy_text.find("Term 150"), std::string::npos);
  EXPECT_NE(wordy_text.find("Authorised signatory"), std::string::npos);
}

TEST(InvoicePdf, PrintsTheInvoiceAsRecorded) {
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  InvoiceDocument invoice = sample_invoice(2);
  invoice.lines[1].product_name = "<b>Cough syrup</b> & 'Co' \xff";  // a stray byte too
  invoice.print.header_note = "Get well soon";
  const auto pdf = render_invoice_pdf(invoice);
  ASSERT_TRUE(pdf.ok()) << pdf.error().message;
  const std::string text = pdf_text(*pdf);
  for (const char* expected : {"TAX INVOICE", "INV/HO/26-27/000042", "15 Jan 2027", "Due 14 Feb 2027",
                               "27AAPFU0939F1ZV", "DL MH-20B-1, MH-21B-1", "Acme Pharma Distributors Pvt Ltd",
                               "Bill to:", "City Medicals · GSTIN 27AABCC1234D1ZB · DL MH-PUN-77",
                               "Place of supply: Maharashtra (27)", "Get well soon", "HSN", "30049099", "06/2027",
                               "10 + 1", "2.5%", "<b>Cough syrup</b> & 'Co'", "CGST", "SGST", "GST %",
                               "₹1,23,456.78", "Balance due",
                               "Rupees One Lakh Twenty-Three Thousand Four Hundred Fifty-Six and Seventy-Eight Paise Only",
                               "Bank: State Bank · A/c 000123 · IFSC SBIN0001234", "Terms:",
                               "Goods once sold will not be taken back.", "Thank you for your business",
                               "For Acme Pharma", "Authorised signatory"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected;
  }
  EXPECT_EQ(text.find("IGST"), std::string::npos);
  EXPECT_EQ(text.find("Prescriber"), std::string::npos);  // a wholesale bill names none

  // The print options leave out what the tenant turned off; an inter-state bill shows IGST.
  invoice.print = {.show_batch_expiry = false, .show_hsn = false, .show_gst_summary = false, .show_terms = false};
  invoice.is_interstate = true;
  invoice.seller.gstin.clear();
  const auto plain = render_invoice_pdf(invoice);
  ASSERT_TRUE(plain.ok()) << plain.error().message;
  const std::string plain_text = pdf_text(*plain);
  EXPECT_NE(plain_text.find("BILL OF SUPPLY"), std::string::npos);
  EXPECT_NE(plain_text.find("IGST"), std::string::npos);
  for (const char* absent : {"HSN", "30049099", "Batch", "B2401", "GST %", "Terms:", "Goods once sold", "CGST",
                             "Get well soon"}) {
    EXPECT_EQ(plain_text.find(absent), std::string::npos) << "printed: " << absent;
  }
}

TEST(InvoicePdf, NamesThePrescriberOfAScheduledRetailBill) {
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  struct Case {
    const char* name;
    const char* reg_no;
    const char* expected;
  };
  for (const Case& c : {Case{"Dr A Rao", "MMC-1234", "Prescriber: Dr A Rao (Reg. MMC-1234)"},
                        Case{"Dr A Rao", "", "Prescriber: Dr A Rao"}, Case{"", "MMC-1234", "Prescriber: (Reg. MMC-1234)"}}) {
    SCOPED_TRACE(c.expected);
    InvoiceDocument invoice = sample_invoice(1);
    invoice.type = InvoiceType::Retail;
    invoice.buyer.prescriber_name = c.name;
    invoice.buyer.prescriber_reg_no = c.reg_no;
    const auto pdf = render_invoice_pdf(invoice);
    ASSERT_TRUE(pdf.ok()) << pdf.error().message;
    const std::string text = pdf_text(*pdf);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace cvl::service::documents

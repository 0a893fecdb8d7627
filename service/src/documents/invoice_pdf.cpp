/*
 * Lays out an invoice as a PDF in two full passes: the first is run only for its page count, the
 * second prints that count in each page footer. The GST rows are worked out once and shared by
 * both passes. Each pass opens its own canvas, hooks the footer to the end of a page, and lets a
 * writer draw the sections in reading order. The sections share one vertical position, which each
 * reads, checks against the page bottom and moves down, so their order of calls is their order on
 * paper. Failures come back as results and end the pass.
 */
#include "documents/invoice_pdf.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/amount_in_words.hpp"
#include "documents/number_format.hpp"
#include "documents/pdf_canvas.hpp"

namespace cvl::service::documents {

namespace {

// The vertical position grows downwards: content starts at kTop and moves towards kBottom, between
// side margins of equal width.
constexpr double kLeft = PdfCanvas::kMargin;
constexpr double kWidth = PdfCanvas::kPageWidth - 2 * PdfCanvas::kMargin;
constexpr double kTop = PdfCanvas::kMargin;
// Content stops here; the page footer sits below.
constexpr double kBottom = PdfCanvas::kPageHeight - PdfCanvas::kMargin - 14;

// Measuring and drawing a cell both subtract this padding from the column width. If only one of
// them did, text could wrap to more lines than its row has room for.
constexpr double kCellPadX = 2.5;
constexpr double kCellPadY = 2.0;
// Grey levels as fractions of 255: the border is 153/255 = 0.6, the header fill 238/255, about
// 0.93.
constexpr double kBorderGrey = 0x99 / 255.0;
constexpr double kHeaderFill = 0xee / 255.0;

// Shared styles for running text and table cells. Places that need another size or right alignment
// build their own style.
constexpr TextStyle kBody{.size = 8};
constexpr TextStyle kBold{.size = 8, .bold = true};
constexpr TextStyle kMuted{.size = 8, .muted = true};
constexpr TextStyle kCell{.size = 7};
constexpr TextStyle kCellNote{.size = 6.5, .muted = true};

// Cells are matched to columns by position, so a row needs its cells in the same order as the
// columns it is drawn with.
struct Column {
  std::string title;
  // Several columns of width 0 share the remaining space equally.
  double width;  // 0: takes what the fixed columns leave
  // Applies to the column's header, cell text and note alike.
  Align align = Align::Left;
};

// One table cell: its text and, below it in small grey type, an optional note.
struct Cell {
  std::string text;
  // Wraps within the same column width as the text and adds to the height of the row.
  std::string note;
};

using Row = std::vector<Cell>;

// Borderless only drops the lines around cells; padding and column widths are worked out the same
// way.
enum class Grid { Ruled, Borderless };

// Empty parts are skipped together with their separator, so {"A", "", "B"} with ", " gives "A, B",
// and a list of empty parts gives an empty text.
std::string joined(std::initializer_list<std::string> parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// An absent value loses its label too, which lets joined() drop the whole part: a missing phone
// leaves no lone "Ph ".
std::string prefixed(std::string_view prefix, const std::string& value) {
  return value.empty() ? std::string() : std::string(prefix) + value;
}

// "Prescriber: Dr A Rao (Reg. MMC-1234)"; empty when the bill names no prescriber.
std::string prescriber_line(const BuyerDetails& buyer) {
  const std::string registration = prefixed("(Reg. ", buyer.prescriber_reg_no);
  // The closing bracket is added only when a registration number opened one. A number without a
  // name still prints, as "Prescriber: (Reg. MMC-1234)".
  const std::string named = joined({buyer.prescriber_name, registration.empty() ? registration : registration + ")"}, " ");
  return prefixed("Prescriber: ", named);
}

// Draws one invoice on a canvas, top to bottom, moving to a new page where the next piece
// does not fit.
class InvoiceWriter {
 public:
  // The canvas and the invoice are held by reference and must outlive the writer; the summary rows
  // are its own copy.
  InvoiceWriter(PdfCanvas& canvas, const InvoiceDocument& invoice, std::vector<GstSummaryRow> summary)
      : canvas_(canvas), invoice_(invoice), summary_(std::move(summary)) {}

  // Call once per writer, on a fresh canvas, because the position starts at the top of the first
  // page. Only the amount in words can fail here; the sections after it are then not drawn, and
  // the caller must drop the canvas.
  cvl::Status write() {
    header();
    buyer();
    line_table();
    if (invoice_.print.show_gst_summary && !summary_.empty()) gst_summary_table();
    totals();
    if (auto words = amount_words(); !words) return words;
    bank_and_texts();
    signature();
    return cvl::ok_status();
  }

 private:
  // Room for `height` more points on this page, else a new page.
  void ensure(double height) {
    // The second test keeps a piece taller than a whole page from asking for a new page when it
    // already stands at the top of one, which would only leave an empty page behind.
    if (y_ + height > kBottom && y_ > kTop) {
      canvas_.next_page();
      y_ = kTop;
    }
  }

  // "Label " in bold followed by text on the same line, wrapping under the text.
  void labelled(std::string_view label, const std::string& text, const TextStyle& style = kBody) {
    const TextStyle bold{.size = style.size, .bold = true};
    // The width includes the space after the label, so the text starts right behind it. The extra
    // point given to the label when it is measured and drawn is slack against wrapping at its
    // exact width.
    const double label_width = canvas_.text_width(std::string(label) + " ", bold);
    const double height = std::max(canvas_.text_height(label, label_width + 1, bold),
                                   canvas_.text_height(text, kWidth - label_width, style));
    // The taller of label and text is reserved before either is drawn, so both start on the same
    // page.
    ensure(height);
    canvas_.draw_text(kLeft, y_, label_width + 1, label, bold);
    canvas_.draw_text(kLeft + label_width, y_, kWidth - label_width, text, style);
    y_ += height;
  }

  // Draws the seller on the left and the invoice's particulars on the right, each column with its
  // own running position from the same start. It checks for no page break, as it runs first, at
  // the top of the first page.
  void header() {
    const SellerDetails& seller = invoice_.seller;
    // The left column takes 60% of the width; a gap of 12 points comes out of the right column's
    // 40%.
    const double left_width = kWidth * 0.6;
    const double right_x = kLeft + left_width + 12;
    const double right_width = kWidth - left_width - 12;

    double left = y_;
    left += canvas_.draw_text(kLeft, left, left_width, seller_name(seller), {.size = 13, .bold = true});
    // seller_name() already prints the legal name when there is no trade name, so a second line is
    // due only when both exist and differ.
    if (!seller.trade_name.empty() && !seller.legal_name.empty() && seller.legal_name != seller.trade_name) {
      left += canvas_.draw_text(kLeft, left, left_width, seller.legal_name, kBody);
    }
    left += canvas_.draw_text(kLeft, left, left_width, seller_address(seller), kBody);
    left += canvas_.draw_text(kLeft, left, left_width, joined({prefixed("Ph ", seller.phone), seller.email}, " "),
                              kBody);
    const std::string licences = joined({seller.drug_licence_no, seller.drug_licence_no2}, ", ");
    left += canvas_.draw_text(kLeft, left, left_width,
                              joined({prefixed("GSTIN ", seller.gstin), prefixed("DL ", licences)}, " · "), kBody);

    const TextStyle right_body{.size = 8, .align = Align::Right};
    double right = y_;
    right += canvas_.draw_text(right_x, right, right_width, document_heading(invoice_),
                               {.size = 14, .bold = true, .align = Align::Right});
    right += 2;
    right += canvas_.draw_text(right_x, right, right_width, "No. " + invoice_.document_no,
                               {.size = 9, .bold = true, .align = Align::Right});
    right += canvas_.draw_text(right_x, right, right_width, "Date " + format_date(invoice_.invoice_date), right_body);
    if (!invoice_.due_date.empty()) {
      right += canvas_.draw_text(right_x, right, right_width, "Due " + format_date(invoice_.due_date), right_body);
    }
    right += canvas_.draw_text(right_x, right, right_width,
                               invoice_.type == InvoiceType::Retail ? "Retail" : "Wholesale",
                               {.size = 8, .muted = true, .align = Align::Right});
    if (invoice_.cancelled && !invoice_.cancel_reason.empty()) {
      right += canvas_.draw_text(right_x, right, right_width, "Cancelled: " + invoice_.cancel_reason,
                                 {.size = 8, .bold = true, .align = Align::Right});
    }

    // The rule goes below the longer of the two columns, so neither side can run into it.
    y_ = std::max(left, right) + 6;
    canvas_.draw_line(kLeft, y_, kLeft + kWidth, y_, 2);
    y_ += 8;
    if (!invoice_.print.header_note.empty()) {
      // No room is reserved beforehand: the flowing text is given the page bottom as its limit,
      // unlike the blocks drawn after ensure().
      canvas_.draw_flowing_text(kLeft, y_, kWidth, kBottom, invoice_.print.header_note, kMuted);
      y_ += 6;
    }
  }

  void buyer() {
    const BuyerDetails& buyer = invoice_.buyer;
    labelled("Bill to:", joined({or_dash(buyer.name), prefixed("GSTIN ", buyer.gstin),
                                 prefixed("DL ", buyer.drug_licence_no)}, " · "));
    // Each present line is measured and placed separately, so a page break may fall between the
    // address, the phone and the prescriber.
    for (const std::string& line : {buyer.address, prefixed("Ph ", buyer.phone), prescriber_line(buyer)}) {
      if (line.empty()) continue;
      ensure(canvas_.text_height(line, kWidth, kBody));
      y_ += canvas_.draw_text(kLeft, y_, kWidth, line, kBody);
    }
    // The bracket is opened by prefixed() and closed below under the same condition, a state code
    // being present: state "Kerala" with code "32" reads "Place of supply: Kerala (32)".
    const std::string place = "Place of supply: " + joined({buyer.state, prefixed("(", buyer.state_code)}, " ") +
                              (buyer.state_code.empty() ? "" : ")");
    ensure(canvas_.text_height(place, kWidth, kMuted));
    y_ += canvas_.draw_text(kLeft, y_, kWidth, place, kMuted);
    y_ += 8;
  }

  // The order and conditions here must match line_row() exactly, since cells find their column by
  // index. With everything shown, the fixed columns take 418 points for an intra-state invoice and
  // 388 for an interstate one; the product name gets the rest, and hiding the HSN gives it 40
  // more.
  std::vector<Column> line_columns() const {
    std::vector<Column> columns = {{"#", 14, Align::Right}, {"Product", 0}};
    if (invoice_.print.show_hsn) columns.push_back({"HSN", 40});
    if (invoice_.print.show_batch_expiry) {
      columns.push_back({"Batch", 40});
      columns.push_back({"Expiry", 32});
    }
    columns.insert(columns.end(), {{"MRP", 36, Align::Right},
                                   {"Qty", 34, Align::Right},
                                   {"Rate", 36, Align::Right},
                                   {"Disc", 24, Align::Right},
                                   {"Taxable", 44, Align::Right}});
    if (invoice_.is_interstate) {
      columns.push_back({"IGST", 42, Align::Right});
    } else {
      columns.push_back({"CGST", 36, Align::Right});
      columns.push_back({"SGST", 36, Align::Right});
    }
    columns.push_back({"Amount", 46, Align::Right});
    return columns;
  }

  // The rate goes into the note, so tax amount and rate share one narrow column.
  static Cell tax_cell(const Decimal& amount, const Decimal& rate) {
    return {format_amount(amount), "@ " + format_percent(rate) + "%"};
  }

  // Pushes one cell for each column of line_columns(), under the same print options and the same
  // interstate flag. A column added there needs its cell here at the same place.
  Row line_row(std::size_t index, const InvoiceLine& line) const {
    Row row = {{std::to_string(index + 1), {}}, {line.product_name, line.pack_label}};
    if (invoice_.print.show_hsn) row.push_back({line.hsn_code, {}});
    if (invoice_.print.show_batch_expiry) {
      row.push_back({line.batch_no, {}});
      row.push_back({format_expiry(line.expiry_date), {}});
    }
    std::string quantity = format_quantity(line.quantity);
    // Free goods are shown beside the billed quantity, so 10 billed and 2 free read as "10 + 2";
    // without free goods the plus sign is left out.
    if (line.free_quantity > Decimal()) quantity += " + " + format_quantity(line.free_quantity);
    // Only an MRP that was not recorded gets the empty-value mark; a recorded zero is printed as
    // an amount.
    row.push_back({line.mrp ? format_amount(*line.mrp) : std::string(kEmptyValue), {}});
    row.push_back({quantity, {}});
    row.push_back({format_amount(line.rate), {}});
    // Without a discount the cell stays blank but is still pushed, to keep the later cells under
    // their own columns.
    row.push_back({line.discount_pct > Decimal() ? format_percent(line.discount_pct) + "%" : "", {}});
    row.push_back({format_amount(line.taxable_amount), {}});
    if (invoice_.is_interstate) {
      row.push_back(tax_cell(line.igst_amount, line.igst_rate));
    } else {
      row.push_back(tax_cell(line.cgst_amount, line.cgst_rate));
      row.push_back(tax_cell(line.sgst_amount, line.sgst_rate));
    }
    row.push_back({format_amount(line.line_total), {}});
    return row;
  }

  void line_table() {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < invoice_.lines.size(); ++i) rows.push_back(line_row(i, invoice_.lines[i]));
    table(line_columns(), rows, kLeft, kWidth, Grid::Ruled);
    y_ += 8;
  }

  void gst_summary_table() {
    // The invoice type decides which tax columns appear at least; any row with a non-zero amount
    // of the other kind adds that kind's columns too. An interstate invoice with one row carrying
    // CGST thus shows CGST, SGST and IGST, and no amount in the summary is hidden.
    bool split = !invoice_.is_interstate;
    bool igst = invoice_.is_interstate;
    bool cess = false;
    for (const GstSummaryRow& row : summary_) {
      split = split || !row.cgst.is_zero() || !row.sgst.is_zero();
      igst = igst || !row.igst.is_zero();
      cess = cess || !row.cess.is_zero();
    }
    // All columns have width 0 and split the table evenly: four of them on 60% of the page width
    // get 15% each.
    std::vector<Column> columns = {{"GST %", 0}, {"Taxable", 0, Align::Right}};
    if (split) columns.insert(columns.end(), {{"CGST", 0, Align::Right}, {"SGST", 0, Align::Right}});
    if (igst) columns.push_back({"IGST", 0, Align::Right});
    if (cess) columns.push_back({"Cess", 0, Align::Right});

    std::vector<Row> rows;
    for (const GstSummaryRow& summary : summary_) {
      Row row = {{format_percent(summary.rate) + "%", {}}, {format_amount(summary.taxable), {}}};
      // The same three flags that chose the columns choose the cells, so each row has as many
      // cells as there are columns.
      if (split) row.insert(row.end(), {{format_amount(summary.cgst), {}}, {format_amount(summary.sgst), {}}});
      if (igst) row.push_back({format_amount(summary.igst), {}});
      if (cess) row.push_back({format_amount(summary.cess), {}});
      rows.push_back(std::move(row));
    }
    table(columns, rows, kLeft, kWidth * 0.6, Grid::Ruled);
    y_ += 6;
  }

  // Draws three pieces under one another: the parts of the total, the grand total under a line,
  // and the payments. The room reserved up front is an estimate that also counts the last two:
  // four part rows ask for (4 + 3) * 11 + 18 = 95 points.
  void totals() {
    const InvoiceTotals& totals = invoice_.totals;
    std::vector<Row> rows = {{{"Taxable", {}}, {format_rupees(totals.taxable_amount), {}}}};
    if (invoice_.is_interstate) {
      rows.push_back({{"IGST", {}}, {format_rupees(totals.igst_amount), {}}});
    } else {
      rows.push_back({{"CGST", {}}, {format_rupees(totals.cgst_amount), {}}});
      rows.push_back({{"SGST", {}}, {format_rupees(totals.sgst_amount), {}}});
    }
    if (totals.cess_amount > Decimal()) rows.push_back({{"Cess", {}}, {format_rupees(totals.cess_amount), {}}});
    rows.push_back({{"Round off", {}}, {format_rupees(totals.round_off), {}}});

    const double width = kWidth * 0.45;
    const double x = kLeft + kWidth - width;
    // Empty titles switch off the header row in table(). The same two columns serve the rows above
    // and below the grand total, which keeps the amounts aligned.
    const std::vector<Column> columns = {{"", 0}, {"", 0, Align::Right}};
    // Kept on one page: the grand total must not stand apart from its parts.
    ensure(static_cast<double>(rows.size() + 3) * 11 + 18);
    table(columns, rows, x, width, Grid::Borderless, kBody);

    const TextStyle grand{.size = 10, .bold = true};
    const TextStyle grand_right{.size = 10, .bold = true, .align = Align::Right};
    canvas_.draw_line(x, y_ + 1, x + width, y_ + 1, 1);
    y_ += 3;
    // The label leaves the position alone; only the amount drawn after it moves down, so both
    // stand on one line. The padding is added by hand to line them up with the table cells.
    canvas_.draw_text(x + kCellPadX, y_, width / 2, "Total", grand);
    y_ += canvas_.draw_text(x + width / 2, y_, width / 2 - kCellPadX, format_rupees(totals.total_amount), grand_right);
    y_ += 2;
    std::vector<Row> after = {{{"Paid", {}}, {format_rupees(totals.amount_paid), {}}}};
    // A settled invoice shows what was paid and no balance row.
    if (totals.outstanding > Decimal()) after.push_back({{"Balance due", {}}, {format_rupees(totals.outstanding), {}}});
    table(columns, after, x, width, Grid::Borderless, kBody);
    y_ += 8;
  }

  cvl::Status amount_words() {
    const auto words = amount_in_words(invoice_.totals.total_amount);
    // There are no words for a total that does not fit once rounded to paise, and the whole
    // document fails rather than being printed without them.
    if (!words) return cvl::Error{"the invoice total is out of range"};
    labelled("Amount in words:", *words);
    y_ += 6;
    return cvl::ok_status();
  }

  void bank_and_texts() {
    const SellerDetails& seller = invoice_.seller;
    // The bank name decides whether the block appears: an account number or IFSC without it is not
    // printed.
    if (!seller.bank_name.empty()) {
      const std::string bank = joined({"Bank: " + seller.bank_name, prefixed("A/c ", seller.bank_account_no),
                                       prefixed("IFSC ", seller.bank_ifsc)}, " · ");
      ensure(canvas_.text_height(bank, kWidth, kMuted));
      y_ += canvas_.draw_text(kLeft, y_, kWidth, bank, kMuted);
      y_ += 6;
    }
    if (invoice_.print.show_terms && !seller.invoice_terms.empty()) {
      // Reserves the heading and one line of text together, so that "Terms:" is not left alone at
      // the foot of a page.
      ensure(canvas_.text_height("Terms:", kWidth, kBold) + canvas_.text_height("T", kWidth, kBody));
      y_ += canvas_.draw_text(kLeft, y_, kWidth, "Terms:", kBold);
      canvas_.draw_flowing_text(kLeft, y_, kWidth, kBottom, seller.invoice_terms, kBody);
      y_ += 6;
    }
    if (!seller.invoice_footer.empty()) {
      canvas_.draw_flowing_text(kLeft, y_, kWidth, kBottom, seller.invoice_footer, kBody);
      y_ += 6;
    }
  }

  void signature() {
    const TextStyle right{.size = 8, .align = Align::Right};
    const TextStyle right_bold{.size = 8, .bold = true, .align = Align::Right};
    const std::string for_seller = "For " + seller_name(invoice_.seller);
    // The height covers the seller's name, which may wrap, 28 points of blank space to sign in and
    // 12 for the caption. The 14 points of distance from the text above are added when reserving,
    // so the block is not split.
    const double height = canvas_.text_height(for_seller, kWidth * 0.5, right_bold) + 28 + 12;
    ensure(height + 14);
    y_ += 14;
    const double x = kLeft + kWidth * 0.5;
    y_ += canvas_.draw_text(x, y_, kWidth * 0.5, for_seller, right_bold);
    y_ += 28;
    y_ += canvas_.draw_text(x, y_, kWidth * 0.5, "Authorised signatory", right);
  }

  static std::string format_expiry(const std::string& iso_date) {
    // Packs carry month and year; so does the bill: "06/2027".
    if (iso_date.size() == 10 && iso_date[4] == '-' && iso_date[7] == '-') {
      // "2027-06-30" gives "06" from position 5 and "2027" from position 0.
      return iso_date.substr(5, 2) + "/" + iso_date.substr(0, 4);
    }
    // Only the length and the two dashes are tested; any other text, the empty one included, is
    // printed as it stands.
    return iso_date;
  }

  // Returns one width per column, in column order. Fixed widths are kept, and the zero-width
  // columns share what is left, never less than zero: two of them in a table 200 wide get 100
  // each.
  std::vector<double> column_widths(const std::vector<Column>& columns, double width) const {
    double fixed = 0;
    int flexible = 0;
    for (const Column& column : columns) {
      fixed += column.width;
      if (column.width == 0) ++flexible;
    }
    const double share = flexible > 0 ? std::max(width - fixed, 0.0) / flexible : 0;
    std::vector<double> widths;
    for (const Column& column : columns) widths.push_back(column.width == 0 ? share : column.width);
    return widths;
  }

  // The row is as high as its tallest cell, text plus note. It has to measure with the same inner
  // widths and fonts that draw_row() uses, because the page break and the borders rely on the
  // result.
  double row_height(const std::vector<double>& widths, const std::vector<Column>& columns, const Row& row,
                    const TextStyle& style) const {
    double height = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const double inner = widths[i] - 2 * kCellPadX;
      const TextStyle cell{.size = style.size, .bold = style.bold, .align = columns[i].align};
      height = std::max(height, canvas_.text_height(row[i].text, inner, cell) +
                                    canvas_.text_height(row[i].note, inner, kCellNote));
    }
    // A row of empty cells still gets the height of one text line.
    return std::max(height, canvas_.text_height("0", 100, style)) + 2 * kCellPadY;
  }

  // Draws at the current position without checking for room; table() has done that. The height is
  // passed in so that all cells of the row get boxes of equal size.
  void draw_row(const std::vector<double>& widths, const std::vector<Column>& columns, const Row& row,
                const TextStyle& style, double x, double height, Grid grid, bool header) {
    double cell_x = x;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Fill, border and text go in this order, as a later fill would cover what is already drawn.
      if (header) canvas_.fill_rect(cell_x, y_, widths[i], height, kHeaderFill);
      if (grid == Grid::Ruled) canvas_.stroke_rect(cell_x, y_, widths[i], height, 0.5, kBorderGrey);
      const double inner = widths[i] - 2 * kCellPadX;
      const TextStyle cell{.size = style.size, .bold = style.bold, .align = columns[i].align};
      const double text = canvas_.draw_text(cell_x + kCellPadX, y_ + kCellPadY, inner, row[i].text, cell);
      TextStyle note = kCellNote;
      note.align = columns[i].align;
      canvas_.draw_text(cell_x + kCellPadX, y_ + kCellPadY + text, inner, row[i].note, note);
      cell_x += widths[i];
    }
    // The position moves once, after the last cell, since all cells share the same top edge.
    y_ += height;
  }

  // A table that continues on the next page with its header row repeated. Columns without
  // titles have no header row.
  void table(const std::vector<Column>& columns, const std::vector<Row>& rows, double x, double width, Grid grid,
             const TextStyle& style = kCell) {
    // Widths are worked out once, so columns keep their place across pages.
    const std::vector<double> widths = column_widths(columns, width);
    const bool titled = std::any_of(columns.begin(), columns.end(), [](const Column& c) { return !c.title.empty(); });
    Row header;
    for (const Column& column : columns) header.push_back({column.title, {}});
    const TextStyle header_style{.size = style.size, .bold = true};
    const double header_height = titled ? row_height(widths, columns, header, header_style) : 0;

    // The header waits until a row is about to be drawn, and its height counts in that row's page
    // check. With 25 points left, a 12-point header and a 20-point row both move to the next page,
    // while the row alone would have stayed. A table without rows draws nothing, not even its
    // header.
    bool header_due = titled;
    for (const Row& row : rows) {
      const double height = row_height(widths, columns, row, style);
      // A row is never split between pages. One taller than a page is drawn from the top of a page
      // instead of asking for new pages again.
      if (y_ + (header_due ? header_height : 0) + height > kBottom && y_ > kTop) {
        canvas_.next_page();
        y_ = kTop;
        header_due = titled;
      }
      if (header_due) {
        draw_row(widths, columns, header, header_style, x, header_height, grid, true);
        header_due = false;
      }
      draw_row(widths, columns, row, style, x, height, grid, false);
    }
  }

  PdfCanvas& canvas_;
  const InvoiceDocument& invoice_;
  std::vector<GstSummaryRow> summary_;
  // Top edge of the next piece to draw; each drawing method leaves it below what it drew.
  double y_ = kTop;
};

// One pass over the document; `total_pages` 0 while it is not yet known.
cvl::Result<std::string> render(const InvoiceDocument& invoice, const std::vector<GstSummaryRow>& summary,
                                int total_pages, int& pages) {
  // The document number is handed to the canvas as it opens; a failure here returns before
  // anything is drawn.
  CVL_TRY(canvas, PdfCanvas::open(invoice.document_no));
  // Set before the writer starts, because pages can already end while it draws. The callback
  // refers to this function's arguments, so the canvas must not be used after the function
  // returns.
  canvas->on_page_end([&](PdfCanvas& page, int number) {
    // Overwritten at each page end, so the number of the last page remains as the count.
    pages = number;
    std::string footer = invoice.document_no + " · Page " + std::to_string(number);
    if (total_pages > 0) footer += " of " + std::to_string(total_pages);
    // The footer starts 8 points below kBottom, clear of the content.
    page.draw_text(kLeft, PdfCanvas::kPageHeight - PdfCanvas::kMargin - 6, kWidth, footer,
                   {.size = 7, .muted = true, .align = Align::Right});
  });
  InvoiceWriter writer(*canvas, invoice, summary);
  CVL_CHECK(writer.write());
  return canvas->finish();
}

}  // namespace

// Both passes get the same invoice and summary, so they break pages at the same places and the
// count from the first holds for the second.
cvl::Result<std::string> render_invoice_pdf(const InvoiceDocument& invoice) {
  auto summary = gst_summary(invoice.lines);
  if (!summary) return cvl::prefixed("invoice PDF: ", summary.error());
  // The first pass counts the pages for "Page n of N"; the footer does not change the layout.
  int pages = 0;
  auto counted = render(invoice, *summary, 0, pages);
  if (!counted) return cvl::prefixed("invoice PDF: ", counted.error());
  // The total is passed by value, so it stays fixed while this pass writes its own page numbers
  // into the same variable. After a first pass of 3 pages the footers read "Page 1 of 3" to "Page
  // 3 of 3".
  auto pdf = render(invoice, *summary, pages, pages);
  if (!pdf) return cvl::prefixed("invoice PDF: ", pdf.error());
  return pdf;
}

}  // namespace cvl::service::documents

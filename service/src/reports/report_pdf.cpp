/*
 * Prints a report result as a table over one or more pages. pdf_bytes chooses the orientation,
 * opens the canvas and lets ReportPdf draw in two passes: it sets the column widths and finds the
 * first row of each page, then draws the pages from that list. The page count has to be known
 * before drawing because each footer names it. Both passes take their heights from row_height, so
 * a change to how a row is drawn must be made there too.
 */
#include "reports/report_pdf.hpp"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "documents/number_format.hpp"
#include "documents/pdf_canvas.hpp"

namespace cvl::service::reports {

namespace {

using documents::Align;
using documents::PdfCanvas;
using documents::TextStyle;

constexpr double kMargin = PdfCanvas::kMargin;
constexpr double kPad = 2.5;          // inside a cell, each side
constexpr double kFooter = 22;        // below the table: the page number
constexpr double kLandscapeAbove = 100;  // declared characters beyond which the page is turned
constexpr TextStyle kCell{.size = 7};
constexpr TextStyle kHead{.size = 7, .bold = true};

// Header, body and totals cells all pass through here, so a column's label lines up with its
// figures.
TextStyle style_for(const Column& column, TextStyle base) {
  base.align = is_numeric(column.type) ? Align::Right : Align::Left;
  return base;
}

// lay_out fills this once, before page_breaks and the drawing methods read it.
struct Layout {
  std::vector<double> widths;  // per column, points
  double page_width = 0, page_height = 0;
  double table_top = 0;        // below the title block
  double bottom = 0;           // the last y a row may reach
};

class ReportPdf {
 public:
  ReportPdf(const Result& result, PdfCanvas& canvas) : result_(result), columns_(result.definition->columns), canvas_(canvas) {}

  void draw() {
    lay_out();
    // Each entry is a row index and the list's size is the page count: with breaks {0, 40} and 45
    // rows, the first page draws rows 0 to 39 and the second 40 to 44.
    const std::vector<std::size_t> breaks = page_breaks();
    const int pages = static_cast<int>(breaks.size());
    canvas_.on_page_end([this, pages](PdfCanvas& page, int number) {
      const std::string text = "Page " + std::to_string(number) + " of " + std::to_string(pages);
      page.draw_text(kMargin, layout_.page_height - kMargin - 8, layout_.page_width - 2 * kMargin, text,
                     {.size = 7, .muted = true, .align = Align::Right});
    });
    for (std::size_t page = 0; page < breaks.size(); ++page) {
      if (page > 0) canvas_.next_page();
      double y = page_heading();
      const std::size_t end = page + 1 < breaks.size() ? breaks[page + 1] : result_.rows.size();
      for (std::size_t row = breaks[page]; row < end; ++row) y += draw_row(y, texts(result_.rows[row]), kCell, false);
      if (page + 1 == breaks.size()) last_page_ending(y);
    }
  }

 private:
  std::vector<std::string> texts(const Cells& cells) const {
    std::vector<std::string> out;
    out.reserve(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) out.push_back(cell_text(cells[i], columns_[i].type));
    return out;
  }

  // The label is put in the first column only when that cell prints as empty, so a total there is
  // not overwritten.
  std::vector<std::string> totals_texts() const {
    std::vector<std::string> out = texts(result_.totals);
    if (out[0].empty()) out[0] = "Total";
    return out;
  }

  void lay_out() {
    // The page size comes first, since the widths and heading_height both depend on it.
    layout_.page_width = canvas_.page_width();
    layout_.page_height = canvas_.page_height();
    const double declared = std::accumulate(columns_.begin(), columns_.end(), 0.0,
                                            [](double sum, const Column& column) { return sum + column.width; });
    const double usable = layout_.page_width - 2 * kMargin;
    // Declared widths are shares of the usable width, not points: with 500 points usable and 80
    // declared in all, a column of 12 gets 75.
    for (const Column& column : columns_) layout_.widths.push_back(usable * column.width / declared);
    layout_.table_top = kMargin + heading_height();
    layout_.bottom = layout_.page_height - kMargin - kFooter;
  }

  std::string filters_line() const {
    std::string line;
    for (const AppliedFilter& filter : result_.filters) {
      if (!line.empty()) line += " · ";
      line += filter.name + ": " + filter.value;
    }
    return line.empty() ? "All data" : line;
  }

  // Measures what page_heading draws, with the same styles and the same gaps of 3 and 8. If the
  // two differ, page_breaks counts its rows from another height than the page does.
  double heading_height() const {
    const double usable = layout_.page_width - 2 * kMargin;
    return canvas_.text_height(std::string(result_.definition->title), usable, {.size = 12, .bold = true}) + 3 +
           canvas_.text_height(filters_line(), usable, {.size = 7.5, .muted = true}) + 8;
  }

  // The title block and the header row; answers the y below them.
  double page_heading() {
    const double usable = layout_.page_width - 2 * kMargin;
    double y = kMargin;
    y += canvas_.draw_text(kMargin, y, usable, result_.definition->title, {.size = 12, .bold = true}) + 3;
    y += canvas_.draw_text(kMargin, y, usable, filters_line(), {.size = 7.5, .muted = true}) + 8;
    return y + draw_row(y, header_texts(), kHead, true);
  }

  // A cell's height: one line unless the text may be wider than its column.
  double cell_height(const std::string& text, std::size_t column, const TextStyle& style) const {
    const double width = layout_.widths[column] - 2 * kPad;
    // Measuring is skipped when a rough width of 0.62 of the type size per byte fits. At size 7,
    // ten bytes count as 43.4 points and pass in a width of 45, while eleven count as 47.74 and
    // are measured. Characters of several bytes count as wider, which only leads to measuring.
    if (text.empty() || static_cast<double>(text.size()) * style.size * 0.62 <= width) return style.size * 1.25;
    return canvas_.text_height(text, width, style);
  }

  double row_height(const std::vector<std::string>& cells, const TextStyle& style) const {
    double height = style.size * 1.25;
    for (std::size_t i = 0; i < cells.size(); ++i) height = std::max(height, cell_height(cells[i], i, style));
    return height + 2 * kPad;
  }

  double draw_row(double y, const std::vector<std::string>& cells, const TextStyle& style, bool rule) {
    const double height = row_height(cells, style);
    // The shading goes first because the text is drawn over it.
    if (rule) canvas_.fill_rect(kMargin, y, layout_.page_width - 2 * kMargin, height, 0.92);
    double x = kMargin;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      canvas_.draw_text(x + kPad, y + kPad, layout_.widths[i] - 2 * kPad, cells[i], style_for(columns_[i], style));
      x += layout_.widths[i];
    }
    canvas_.draw_line(kMargin, y + height, layout_.page_width - kMargin, y + height, 0.3, 0.75);
    return height;
  }

  // The room page_breaks keeps for last_page_ending; both cover the same three parts and must
  // change together.
  double ending_height() const {
    double height = 0;
    if (result_.rows.empty()) height += 14;
    if (result_.has_totals()) height += row_height(totals_texts(), kHead);
    if (!result_.summary.empty()) height += 16;
    return height;
  }

  // The first row of each page; the last page also holds the totals and the summary.
  std::vector<std::size_t> page_breaks() const {
    // Starting with row 0 gives an empty report its one page.
    std::vector<std::size_t> breaks = {0};
    const double header = row_height(header_texts(), kHead);
    double y = layout_.table_top + header;
    for (std::size_t row = 0; row < result_.rows.size(); ++row) {
      const double height = row_height(texts(result_.rows[row]), kCell);
      // The second test keeps a row on the page it opens even when it is taller than the page;
      // without it the row would be pushed on and leave a page with only the heading.
      if (y + height > layout_.bottom && row > breaks.back()) {
        breaks.push_back(row);
        y = layout_.table_top + header;
      }
      y += height;
    }
    // When the ending does not fit, a break equal to the row count adds a page with the heading,
    // totals and summary but no rows. An empty report needs none, as its only page is already like
    // that.
    if (y + ending_height() > layout_.bottom && !result_.rows.empty()) breaks.push_back(result_.rows.size());
    return breaks;
  }

  std::vector<std::string> header_texts() const {
    std::vector<std::string> heads;
    for (const Column& column : columns_) heads.emplace_back(column.label);
    return heads;
  }

  void last_page_ending(double y) {
    const double usable = layout_.page_width - 2 * kMargin;
    if (result_.rows.empty()) {
      y += canvas_.draw_text(kMargin, y + 4, usable, "No data", {.size = 8, .muted = true}) + 6;
    }
    if (result_.has_totals()) y += draw_row(y, totals_texts(), kHead, false);
    if (result_.summary.empty()) return;
    std::string line;
    for (const Summary& figure : result_.summary) {
      if (!line.empty()) line += "    ";
      line += summary_label(figure.key) + ": " + cell_text(figure.value, figure.type);
    }
    canvas_.draw_text(kMargin, y + 5, usable, line, {.size = 8, .bold = true});
  }

  const Result& result_;
  const std::vector<Column>& columns_;
  PdfCanvas& canvas_;
  Layout layout_;
};

}  // namespace

// The stored kind of value decides first, so a flag prints Yes or No under any column type, and an
// empty date stays empty. Integers are scaled by type: 1234567 as Money is 12,345.67, 2500 as
// Quantity is 2.5, and a Count prints as it stands.
std::string cell_text(const Cell& cell, ColumnType type) {
  if (const auto* flag = std::get_if<bool>(&cell)) return *flag ? "Yes" : "No";
  if (const auto* text = std::get_if<std::string>(&cell)) {
    return type == ColumnType::Date && !text->empty() ? documents::format_date(*text) : *text;
  }
  const auto* number = std::get_if<std::int64_t>(&cell);
  if (!number) return {};
  switch (type) {
    case ColumnType::Money: return documents::format_amount(domain::Decimal::of_units(*number, 2));
    case ColumnType::Quantity:
    case ColumnType::Percent: return documents::format_quantity(domain::Decimal::of_units(*number, 3));
    case ColumnType::Boolean: return *number != 0 ? "Yes" : "No";
    default: return std::to_string(*number);
  }
}

domain::Result<std::string> pdf_bytes(const Result& result) {
  double declared = 0;
  for (const Column& column : result.definition->columns) declared += column.width;
  // Exactly 100 stays upright; sales by customer declares 103 and is turned.
  const auto orientation =
      declared > kLandscapeAbove ? documents::Orientation::Landscape : documents::Orientation::Portrait;
  auto canvas = PdfCanvas::open(result.definition->title, orientation);
  if (!canvas) return domain::DomainError::internal("opening the report PDF: " + canvas.error().message);
  ReportPdf(result, **canvas).draw();
  auto bytes = (*canvas)->finish();
  if (!bytes) return domain::DomainError::internal("writing the report PDF: " + bytes.error().message);
  return std::move(bytes).value();
}

}  // namespace cvl::service::reports

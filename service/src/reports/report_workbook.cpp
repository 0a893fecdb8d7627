/*
 * Writes a report result to a one-sheet workbook through a temporary file and returns the file's
 * bytes. workbook_bytes creates the file and opens the book, write_sheet fills it, closing the
 * book completes the file, and only then is it read back. The book runs in constant-memory mode,
 * where the library keeps just the current row, so cells must be written row by row from the top.
 * write_sheet does this with one running row number that starts at zero.
 */
#include "reports/report_workbook.hpp"

#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>


namespace cvl::service::reports {

namespace {

// Indian grouping (12,34,56,789.00): Excel's number formats group in thousands only, so crores and
// lakhs take a condition each; amounts below a lakh and negative amounts use plain grouping.
constexpr const char* kMoneyFormat = "[>=10000000]##\\,##\\,##\\,##0.00;[>=100000]##\\,##\\,##0.00;##,##0.00";
constexpr const char* kQuantityFormat = "#,##0.###";
constexpr const char* kDateFormat = "dd-mmm-yyyy";

// A temporary file that is removed when it goes out of scope (the library writes only to files).
class TemporaryFile {
 public:
  // mkstemp fills in the X's and creates the file, so the name is taken before the library opens
  // it by path; the descriptor itself is not needed. On failure path_ stays empty, which
  // workbook_bytes tests and the destructor takes as nothing to remove.
  TemporaryFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cvl-report-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      close(fd);
      path_ = pattern;
    }
  }
  ~TemporaryFile() {
    if (!path_.empty()) std::filesystem::remove(path_);
  }
  // A copy would remove the same file while the other object still uses it.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The workbook owns these formats, so they serve one book and end with it.
struct Formats {
  lxw_format* title;
  lxw_format* filter_name;
  lxw_format* header;
  lxw_format* header_number;
  lxw_format* money;
  lxw_format* quantity;
  lxw_format* date;
  lxw_format* total_label;
  lxw_format* total_money;
  lxw_format* total_quantity;
  lxw_format* total_count;
};

// A cell takes a single format, so each mix of bold, border and number format needs its own; that
// is why the totals repeat the money and quantity number formats.
Formats formats_of(lxw_workbook* book) {
  auto made = [book] { return workbook_add_format(book); };
  Formats f{};
  f.title = made();
  format_set_bold(f.title);
  format_set_font_size(f.title, 13);
  f.filter_name = made();
  format_set_bold(f.filter_name);
  f.header = made();
  format_set_bold(f.header);
  format_set_bottom(f.header, LXW_BORDER_THIN);
  format_set_bg_color(f.header, 0xEDEDED);
  f.header_number = made();
  format_set_bold(f.header_number);
  format_set_bottom(f.header_number, LXW_BORDER_THIN);
  format_set_bg_color(f.header_number, 0xEDEDED);
  format_set_align(f.header_number, LXW_ALIGN_RIGHT);
  f.money = made();
  format_set_num_format(f.money, kMoneyFormat);
  f.quantity = made();
  format_set_num_format(f.quantity, kQuantityFormat);
  f.date = made();
  format_set_num_format(f.date, kDateFormat);
  f.total_label = made();
  format_set_bold(f.total_label);
  format_set_top(f.total_label, LXW_BORDER_THIN);
  f.total_money = made();
  format_set_bold(f.total_money);
  format_set_top(f.total_money, LXW_BORDER_THIN);
  format_set_num_format(f.total_money, kMoneyFormat);
  f.total_quantity = made();
  format_set_bold(f.total_quantity);
  format_set_top(f.total_quantity, LXW_BORDER_THIN);
  format_set_num_format(f.total_quantity, kQuantityFormat);
  f.total_count = made();
  format_set_bold(f.total_count);
  format_set_top(f.total_count, LXW_BORDER_THIN);
  return f;
}

// The cell's number in the sheet's units: rupees, units, percent. The sheet's numbers are the
// file format's binary ones; paise over 100 prints back as the exact decimal for any amount below
// ten lakh crore.
double sheet_number(std::int64_t value, ColumnType type) {
  // 1234567 paise become 12345.67 and a quantity of 2500 becomes 2.5. A percent of 18000 becomes
  // 18, not 0.18, so it must not be given a percent number format.
  if (type == ColumnType::Money) return static_cast<double>(value) / 100.0;
  if (type == ColumnType::Quantity || type == ColumnType::Percent) return static_cast<double>(value) / 1000.0;
  return static_cast<double>(value);
}

// The stored kind of value decides the kind of cell, and the column type picks the scale and
// format. A cell with no value is left unwritten.
void write_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const Cell& cell, ColumnType type,
                const Formats& f) {
  if (const auto* flag = std::get_if<bool>(&cell)) {
    worksheet_write_boolean(sheet, row, col, *flag ? 1 : 0, nullptr);
    return;
  }
  if (const auto* number = std::get_if<std::int64_t>(&cell)) {
    lxw_format* format = type == ColumnType::Money ? f.money : type == ColumnType::Count ? nullptr : f.quantity;
    worksheet_write_number(sheet, row, col, sheet_number(*number, type), format);
    return;
  }
  const auto* text = std::get_if<std::string>(&cell);
  if (!text) return;
  // Year, month and day are cut from fixed places, 2027-01-15 giving 2027, 1 and 15, so the sheet
  // holds a real date that sorts and filters as one. Text of another length, such as an empty
  // date, is written as text.
  if (type == ColumnType::Date && text->size() == 10) {
    lxw_datetime date{.year = std::atoi(text->substr(0, 4).c_str()),
                      .month = std::atoi(text->substr(5, 2).c_str()),
                      .day = std::atoi(text->substr(8, 2).c_str()),
                      .hour = 0,
                      .min = 0,
                      .sec = 0};
    worksheet_write_datetime(sheet, row, col, &date, f.date);
    return;
  }
  worksheet_write_string(sheet, row, col, text->c_str(), nullptr);
}

std::string column_letters(lxw_col_t col) {
  std::string letters;
  // The letters have no zero, hence the n - 1: column 26 starts as 27, gives A and leaves 1, which
  // gives another A, so AA. Column 25 gives Z.
  for (int n = static_cast<int>(col) + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// first and last count from zero while formulas count from one: rows 5 to 8 of column 2 give
// =SUM(C6:C9). SUM also counts rows the autofilter hides, so the figure stays that of the whole
// report.
void write_totals(lxw_worksheet* sheet, lxw_row_t row, lxw_row_t first, lxw_row_t last, const Result& result,
                  const Formats& f) {
  const auto& columns = result.definition->columns;
  for (lxw_col_t col = 0; col < columns.size(); ++col) {
    const auto* total = std::get_if<std::int64_t>(&result.totals[col]);
    if (!total) {
      // An empty string with a format writes a blank cell, which carries the top border across
      // columns that have no total.
      worksheet_write_string(sheet, row, col, col == 0 ? "Total" : "", f.total_label);
      continue;
    }
    const ColumnType type = columns[col].type;
    lxw_format* format = type == ColumnType::Money ? f.total_money : type == ColumnType::Count ? f.total_count : f.total_quantity;
    const std::string letters = column_letters(col);
    const std::string formula = last < first ? std::string("=0")
                                             : "=SUM(" + letters + std::to_string(first + 1) + ":" + letters +
                                                   std::to_string(last + 1) + ")";
    // The number stored with the formula is what a reader that does not recalculate shows.
    worksheet_write_formula_num(sheet, row, col, formula.c_str(), format, sheet_number(*total, type));
  }
}

// Opening balance and the like, one per row below the table.
void write_summary(lxw_worksheet* sheet, lxw_row_t row, const Result& result, const Formats& f) {
  for (const Summary& figure : result.summary) {
    const std::string label = summary_label(figure.key);
    worksheet_write_string(sheet, row, 0, label.c_str(), f.filter_name);
    write_cell(sheet, row, 1, figure.value, figure.type, f);
    ++row;
  }
}

lxw_error write_sheet(lxw_workbook* book, const Result& result) {
  const auto& columns = result.definition->columns;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  const Formats f = formats_of(book);
  // The library takes widths in characters, so the declared width is used directly, with 2 to
  // spare.
  for (lxw_col_t col = 0; col < columns.size(); ++col) worksheet_set_column(sheet, col, col, columns[col].width + 2, nullptr);
  lxw_row_t row = 0;
  worksheet_write_string(sheet, row++, 0, std::string(result.definition->title).c_str(), f.title);
  for (const AppliedFilter& filter : result.filters) {
    worksheet_write_string(sheet, row, 0, filter.name.c_str(), f.filter_name);
    worksheet_write_string(sheet, row++, 1, filter.value.c_str(), nullptr);
  }
  ++row;  // a blank row above the table
  const lxw_row_t header = row++;
  for (lxw_col_t col = 0; col < columns.size(); ++col) {
    worksheet_write_string(sheet, header, col, std::string(columns[col].label).c_str(),
                           is_numeric(columns[col].type) ? f.header_number : f.header);
  }
  // The split lies below the header, so the title and filters above it stay in view too.
  worksheet_freeze_panes(sheet, header + 1, 0);
  const lxw_row_t first = row;
  for (const Cells& cells : result.rows) {
    for (lxw_col_t col = 0; col < columns.size(); ++col) write_cell(sheet, row, col, cells[col], columns[col].type, f);
    ++row;
  }
  // When there are rows, the filter range ends at the last of them and leaves the totals row out
  // of sorting. Without rows it ends at first, because row - 1 would be the header.
  const lxw_row_t last = row == first ? first : row - 1;
  worksheet_autofilter(sheet, header, 0, last, static_cast<lxw_col_t>(columns.size() - 1));
  if (result.has_totals()) {
    write_totals(sheet, row, first, row - 1, result, f);  // row - 1 < first: no rows to sum
    ++row;
  }
  if (!result.summary.empty()) write_summary(sheet, row + 1, result, f);
  return LXW_NO_ERROR;
}

}  // namespace

domain::Result<std::string> workbook_bytes(const Result& result) {
  TemporaryFile file;
  if (file.path().empty()) return domain::DomainError::internal("no temporary file for the workbook");
  lxw_workbook_options options{.constant_memory = LXW_TRUE, .tmpdir = nullptr, .use_zip64 = LXW_FALSE};
  lxw_workbook* book = workbook_new_opt(file.path().c_str(), &options);
  if (book == nullptr) return domain::DomainError::internal("creating the workbook");
  write_sheet(book, result);
  // Closing writes the file and frees the book even when it fails, so neither the book nor its
  // formats may be used after this.
  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) return domain::DomainError::internal(std::string("writing the workbook: ") + lxw_strerror(closed));
  std::ifstream in(file.path(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace cvl::service::reports

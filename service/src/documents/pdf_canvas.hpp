// A4 pages in a PDF held in memory, with text laid out by pango in fontconfig's "Sans" (so the
// service needs no font files of its own). Coordinates are points from the page's top left.
// Text is always set as plain text, never as markup, so any character a user typed prints as
// itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cvl/result.hpp"

namespace cvl::service::documents {

enum class Align { Left, Right, Centre };

enum class Orientation { Portrait, Landscape };

struct TextStyle {
  double size = 8;  // points
  bool bold = false;
  bool muted = false;  // dark grey instead of black
  Align align = Align::Left;
};

class PdfCanvas {
 public:
  static constexpr double kPageWidth = 595.276;   // A4, points
  static constexpr double kPageHeight = 841.89;
  static constexpr double kMargin = 34.0;         // 12 mm

  // A document whose first page is open; `title` goes into the PDF's metadata.
  static cvl::Result<std::unique_ptr<PdfCanvas>> open(std::string_view title,
                                                     Orientation orientation = Orientation::Portrait);
  ~PdfCanvas();
  PdfCanvas(const PdfCanvas&) = delete;
  PdfCanvas& operator=(const PdfCanvas&) = delete;

  // Called at the end of every page (before the next one starts, and by finish()), with the
  // number of the page ending: page furniture such as a footer.
  void on_page_end(std::function<void(PdfCanvas&, int page)> hook) { page_end_ = std::move(hook); }

  // The width of `text` on one line.
  double text_width(std::string_view text, const TextStyle& style) const;

  // The height `text` takes when wrapped to `width`.
  double text_height(std::string_view text, double width, const TextStyle& style) const;

  // Draws `text` wrapped to `width` with its top at `y`; answers its height.
  double draw_text(double x, double y, double width, std::string_view text, const TextStyle& style);

  // Draws `text` wrapped to `width` from `y`, line by line, starting a new page whenever the
  // next line would pass `bottom`; `y` ends below the last line. For texts that may be longer
  // than a page.
  void draw_flowing_text(double x, double& y, double width, double bottom, std::string_view text,
                         const TextStyle& style);

  void draw_line(double x1, double y1, double x2, double y2, double width, double grey = 0);
  void stroke_rect(double x, double y, double width, double height, double line_width, double grey);
  void fill_rect(double x, double y, double width, double height, double grey);

  void next_page();
  int page_number() const { return page_; }  // from 1

  // The page's size in points as opened (A4 turned for a landscape document).
  double page_width() const { return landscape_ ? kPageHeight : kPageWidth; }
  double page_height() const { return landscape_ ? kPageWidth : kPageHeight; }

  // Ends the document: the PDF's bytes, or what went wrong in cairo. The canvas is spent after.
  cvl::Result<std::string> finish();

 private:
  struct Impl;
  explicit PdfCanvas(std::unique_ptr<Impl> impl);

  void end_page();

  std::unique_ptr<Impl> impl_;
  std::function<void(PdfCanvas&, int)> page_end_;
  int page_ = 1;
  bool landscape_ = false;
};

}  // namespace cvl::service::documents

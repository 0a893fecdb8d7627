/*
 * Draws text, lines and boxes onto A4 PDF pages through cairo and pango, and gathers the finished
 * bytes in a string. Opening a canvas ties a cairo stream surface to a buffer in Impl, and the
 * drawing calls then share one cairo context. Text goes through one layout builder for both
 * measuring and drawing, so a height measured first matches what is drawn with the same width and
 * style. Page changes run the page-end hook before the page is emitted. finish() must come last,
 * because it closes the context and hands the buffer away.
 */
#include "documents/pdf_canvas.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <utility>

namespace cvl::service::documents {

namespace {

constexpr double kMutedGrey = 0x44 / 255.0;

struct LayoutUnref {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutUnref>;

struct FontUnref {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// Pango counts in 1/1024 of a unit, so 100.5 points become 102912; a finer remainder is cut off,
// not rounded.
int to_pango(double points) { return static_cast<int>(points * PANGO_SCALE); }
double from_pango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// Cairo's write callback: the closure is the address of Impl::bytes, and output arrives in pieces
// that must be appended in order.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Lives on the heap so that the address of `bytes`, which the surface keeps as its closure, stays
// the same when the owning pointer moves.
struct PdfCanvas::Impl {
  std::string bytes;  // the surface writes here as it goes
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;

  // The context goes before the surface it draws on. An unfinished surface may still write while
  // being destroyed, which works because `bytes` outlives this destructor's body.
  ~Impl() {
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
  }

  LayoutPtr layout(std::string_view text, double width, const TextStyle& style) const {
    LayoutPtr made(pango_cairo_create_layout(cr));
    std::unique_ptr<PangoFontDescription, FontUnref> font(pango_font_description_new());
    pango_font_description_set_family(font.get(), "Sans");
    // An absolute size is in the surface's own units, here points. The ordinary size call would be
    // scaled by the font map's resolution, so 8 points would print larger at pango's default of 96
    // dpi.
    pango_font_description_set_absolute_size(font.get(), style.size * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(made.get(), font.get());
    pango_layout_set_width(made.get(), width < 0 ? -1 : to_pango(width));  // -1: one unwrapped line
    pango_layout_set_wrap(made.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(made.get(), style.align == Align::Right    ? PANGO_ALIGN_RIGHT
                                           : style.align == Align::Centre ? PANGO_ALIGN_CENTER
                                                                          : PANGO_ALIGN_LEFT);
    // Stored texts are UTF-8; anything else would make pango drop the whole text, so bad bytes
    // print as replacement characters instead.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      pango_layout_set_text(made.get(), text.data(), static_cast<int>(text.size()));
    } else {
      // The repaired copy is NUL-terminated, hence the length of -1 below. Pango copies the text
      // it is given, so the copy can be freed at once.
      gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
      pango_layout_set_text(made.get(), valid, -1);
      g_free(valid);
    }
    return made;
  }

  void set_colour(const TextStyle& style) const {
    const double grey = style.muted ? kMutedGrey : 0;
    cairo_set_source_rgb(cr, grey, grey, grey);
  }
};

PdfCanvas::PdfCanvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PdfCanvas::~PdfCanvas() = default;

cvl::Result<std::unique_ptr<PdfCanvas>> PdfCanvas::open(std::string_view title, Orientation orientation) {
  auto impl = std::make_unique<Impl>();
  const bool landscape = orientation == Orientation::Landscape;
  // Landscape swaps the two A4 measures instead of rotating the content, so coordinates still run
  // from the top left.
  impl->surface = cairo_pdf_surface_create_for_stream(append_bytes, &impl->bytes, landscape ? kPageHeight : kPageWidth,
                                                      landscape ? kPageWidth : kPageHeight);
  // Cairo reports a failed creation through the object's status rather than a null pointer, both
  // here and for the context below.
  if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) {
    return cvl::Error{std::string("creating the PDF: ") + cairo_status_to_string(cairo_surface_status(impl->surface))};
  }
  const std::string title_text(title);
  cairo_pdf_surface_set_metadata(impl->surface, CAIRO_PDF_METADATA_TITLE, title_text.c_str());
  cairo_pdf_surface_set_metadata(impl->surface, CAIRO_PDF_METADATA_CREATOR, "Corvandel");
  impl->cr = cairo_create(impl->surface);
  if (cairo_status(impl->cr) != CAIRO_STATUS_SUCCESS) {
    return cvl::Error{std::string("creating the PDF: ") + cairo_status_to_string(cairo_status(impl->cr))};
  }
  std::unique_ptr<PdfCanvas> canvas(new PdfCanvas(std::move(impl)));
  canvas->landscape_ = landscape;
  return canvas;
}

double PdfCanvas::text_width(std::string_view text, const TextStyle& style) const {
  if (text.empty()) return 0;
  const LayoutPtr layout = impl_->layout(text, -1, style);
  int width = 0;
  pango_layout_get_size(layout.get(), &width, nullptr);
  return from_pango(width);
}

double PdfCanvas::text_height(std::string_view text, double width, const TextStyle& style) const {
  // Pango gives an empty layout the height of one line; answering 0 keeps an empty field from
  // taking up space.
  if (text.empty()) return 0;
  const LayoutPtr layout = impl_->layout(text, width, style);
  int height = 0;
  pango_layout_get_size(layout.get(), nullptr, &height);
  return from_pango(height);
}

double PdfCanvas::draw_text(double x, double y, double width, std::string_view text, const TextStyle& style) {
  if (text.empty()) return 0;
  const LayoutPtr layout = impl_->layout(text, width, style);
  impl_->set_colour(style);
  cairo_move_to(impl_->cr, x, y);
  pango_cairo_show_layout(impl_->cr, layout.get());
  int height = 0;
  pango_layout_get_size(layout.get(), nullptr, &height);
  return from_pango(height);
}

void PdfCanvas::draw_flowing_text(double x, double& y, double width, double bottom, std::string_view text,
                                  const TextStyle& style) {
  if (text.empty()) return;
  // The text is laid out once for its whole length, and only its lines are spread over pages, so
  // wrapping does not change at a page break.
  const LayoutPtr layout = impl_->layout(text, width, style);
  // Where the layout's top lies on the current page; moves up when lines go to a new page.
  double origin = y;
  PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    const double top = origin + from_pango(logical.y);
    const double height = from_pango(logical.height);
    // A line already at the top margin is drawn even if it passes `bottom`, since a new page would
    // give it no more room and leave an empty one behind.
    if (top + height > bottom && top > kMargin) {
      next_page();
      origin = kMargin - from_pango(logical.y);
    }
    const double line_top = origin + from_pango(logical.y);
    // Set again for each line because the page-end hook may have drawn in another colour.
    impl_->set_colour(style);
    // Showing a single line starts from its baseline, not its top, and ignores the layout's
    // alignment, so the line's own x offset has to be added.
    cairo_move_to(impl_->cr, x + from_pango(logical.x), origin + from_pango(pango_layout_iter_get_baseline(iter)));
    pango_cairo_show_layout_line(impl_->cr, pango_layout_iter_get_line_readonly(iter));
    y = line_top + height;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
}

void PdfCanvas::draw_line(double x1, double y1, double x2, double y2, double width, double grey) {
  cairo_set_source_rgb(impl_->cr, grey, grey, grey);
  cairo_set_line_width(impl_->cr, width);
  cairo_move_to(impl_->cr, x1, y1);
  cairo_line_to(impl_->cr, x2, y2);
  cairo_stroke(impl_->cr);
}

// Cairo centres a stroke on its path, so half of `line_width` falls outside the given rectangle.
void PdfCanvas::stroke_rect(double x, double y, double width, double height, double line_width, double grey) {
  cairo_set_source_rgb(impl_->cr, grey, grey, grey);
  cairo_set_line_width(impl_->cr, line_width);
  cairo_rectangle(impl_->cr, x, y, width, height);
  cairo_stroke(impl_->cr);
}

void PdfCanvas::fill_rect(double x, double y, double width, double height, double grey) {
  cairo_set_source_rgb(impl_->cr, grey, grey, grey);
  cairo_rectangle(impl_->cr, x, y, width, height);
  cairo_fill(impl_->cr);
}

// The hook draws on the page that is ending, so it must not call next_page() or finish(): both
// come back here and would run it again.
void PdfCanvas::end_page() {
  if (page_end_) page_end_(*this, page_);
}

void PdfCanvas::next_page() {
  end_page();
  cairo_show_page(impl_->cr);
  ++page_;
}

cvl::Result<std::string> PdfCanvas::finish() {
  end_page();
  // The context's status has to be read before the context is destroyed; finishing the surface
  // then flushes the rest of the file into `bytes`.
  const cairo_status_t drawing = cairo_status(impl_->cr);
  cairo_destroy(impl_->cr);
  impl_->cr = nullptr;
  cairo_surface_finish(impl_->surface);
  const cairo_status_t surface = cairo_surface_status(impl_->surface);
  if (drawing != CAIRO_STATUS_SUCCESS || surface != CAIRO_STATUS_SUCCESS) {
    const cairo_status_t failed = drawing != CAIRO_STATUS_SUCCESS ? drawing : surface;
    return cvl::Error{std::string("writing the PDF: ") + cairo_status_to_string(failed)};
  }
  return std::move(impl_->bytes);
}

}  // namespace cvl::service::documents

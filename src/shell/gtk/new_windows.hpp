// New-window and navigation policy for the WebKitGTK window. The main view never leaves the
// embedded client: web addresses open in the user's browser, documents the client opens itself
// (an invoice PDF as an object URL) get a window of their own, and anything else is refused.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace cvl::shell::gtk {

class NewWindows {
 public:
  NewWindows() = default;
  NewWindows(const NewWindows&) = delete;
  NewWindows& operator=(const NewWindows&) = delete;
  ~NewWindows() { close_all(); }

  // Applies the policy to the main view, whose window is `main_window`.
  void guard(WebKitWebView* main_view, GtkWidget* main_window);
  void close_all();

 private:
  static gboolean on_main_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_document_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_document_destroyed(GtkWidget* window, gpointer self);

  WebKitWebView* open_document_window();
  void open_in_browser(const char* uri) const;

  WebKitWebView* main_view_ = nullptr;
  GtkWidget* main_window_ = nullptr;
  std::vector<GtkWidget*> documents_;
};

}  // namespace cvl::shell::gtk

#include "shell/gtk/new_windows.hpp"

#include <algorithm>
#include <string_view>

#include "lib/config.hpp"
#include "lib/navigation.hpp"

namespace cvl::shell::gtk {
namespace {

using navigation::Destination;

const char* action_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

const char* decision_uri(WebKitPolicyDecision* decision) {
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  return action_uri(webkit_navigation_policy_decision_get_navigation_action(navigation));
}

gboolean decide(WebKitPolicyDecision* decision, bool allowed) {
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void follow_title(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  const bool has_title = title != nullptr && *title != '\0';
  gtk_window_set_title(GTK_WINDOW(window), has_title ? title : config::kWindowTitle.data());
}

}  // namespace

void NewWindows::guard(WebKitWebView* main_view, GtkWidget* main_window) {
  main_view_ = main_view;
  main_window_ = main_window;
  g_signal_connect(main_view, "decide-policy", G_CALLBACK(on_main_policy), this);
  g_signal_connect(main_view, "create", G_CALLBACK(on_create), this);
}

void NewWindows::close_all() {
  const auto windows = documents_;  // each destroy removes its window from the list
  for (GtkWidget* window : windows) gtk_widget_destroy(window);
}

gboolean NewWindows::on_main_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self_pointer) {
  auto* self = static_cast<NewWindows*>(self_pointer);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The last word on what the window shows: a PDF or any page but the client's own would
    // replace the client, and its session with it.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (navigation::classify(uri != nullptr ? uri : "") == Destination::Client) return FALSE;
    return decide(decision, false);
  }
  const char* uri = decision_uri(decision);
  const auto destination = navigation::classify(uri);
  if (destination == Destination::Browser) {
    self->open_in_browser(uri);
    return decide(decision, false);
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return decide(decision, destination == Destination::Document);
  }
  // Blank and srcdoc frames (the print frame, previews) load in place; an object URL reaching
  // the main frame is stopped at its response above.
  return decide(decision, destination == Destination::Client || destination == Destination::Document);
}

gboolean NewWindows::on_document_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self_pointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const char* uri = decision_uri(decision);
  const auto destination = navigation::classify(uri);
  if (destination == Destination::Browser) {
    static_cast<NewWindows*>(self_pointer)->open_in_browser(uri);
    return decide(decision, false);
  }
  // A document window shows what the client handed it and never becomes a client or opens more.
  return decide(decision, type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                              destination == Destination::Document);
}

GtkWidget* NewWindows::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                 gpointer self_pointer) {
  auto* self = static_cast<NewWindows*>(self_pointer);
  const char* uri = action_uri(action);
  switch (navigation::classify(uri)) {
    case Destination::Browser:
      self->open_in_browser(uri);
      return nullptr;
    case Destination::Document:
      return GTK_WIDGET(self->open_document_window());
    case Destination::Client:
    case Destination::Refused:
      return nullptr;
  }
  return nullptr;
}

// A window of its own, related to the main view so that the client's object URLs resolve there.
// WebKit gives a related page the opener's configuration, bridge included; its policy keeps it to
// documents of the client's own origin, so no other page ever reaches the bridge through it.
WebKitWebView* NewWindows::open_document_window() {
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(main_view_));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config::kWindowTitle.data());
  gtk_window_set_default_size(GTK_WINDOW(window), config::kWindowWidth, config::kWindowHeight);
  gtk_window_set_icon(GTK_WINDOW(window), gtk_window_get_icon(GTK_WINDOW(main_window_)));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  documents_.push_back(window);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_document_policy), this);
  g_signal_connect(view, "notify::title", G_CALLBACK(follow_title), window);
  g_signal_connect_swapped(view, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(window, "destroy", G_CALLBACK(on_document_destroyed), this);
  return view;
}

void NewWindows::on_document_destroyed(GtkWidget* window, gpointer self_pointer) {
  auto& documents = static_cast<NewWindows*>(self_pointer)->documents_;
  documents.erase(std::remove(documents.begin(), documents.end(), window), documents.end());
}

// Through the desktop's default handler (or its portal), so the user's own browser shows the
// page with the user's own settings. The page has no console to report a failure to.
void NewWindows::open_in_browser(const char* uri) const {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(GTK_WINDOW(main_window_), uri, GDK_CURRENT_TIME, &error)) {
    g_error_free(error);
  }
}

}  // namespace cvl::shell::gtk

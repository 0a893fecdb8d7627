// The floor for the host's start-up and memory: a bare WebKitGTK window, same toolkit and size
// as the host, with no command bridge, no asset table and no custom scheme. It loads the URL it
// is given (the web client served over loopback HTTP) with WebKit's default, persistent profile
// under XDG_DATA_HOME and XDG_CACHE_HOME, which the benchmark points at a fresh folder each run.
//
// Usage: bare_webkit URL
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    g_printerr("usage: bare_webkit URL\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare_webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), 1366, 820);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

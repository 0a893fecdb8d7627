// The window on GTK 3 + WebKitGTK: embedded assets on corvandel://localhost under the CSP, the
// command bridge as a script-message handler with reply, and WebDriver automation on request.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "lib/assets.hpp"
#include "lib/config.hpp"
#include "lib/csp.hpp"
#include "lib/page_bootstrap.hpp"
#include "shell/facilities.hpp"
#include "shell/gtk/bridge_bootstrap.hpp"
#include "shell/gtk/new_windows.hpp"
#include "shell/shell.hpp"

namespace cvl::shell {
namespace {

// Holds one GObject reference and drops it at scope exit. The constructor adds no reference of its
// own, so pass only pointers the caller already owns. Copying is deleted because two holders would
// release the same reference twice.
template <class T>
struct GObjectPtr {
  T* ptr = nullptr;
  GObjectPtr() = default;
  explicit GObjectPtr(T* p) : ptr(p) {}
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() {
    if (ptr != nullptr) g_object_unref(ptr);
  }
};

std::string start_uri() {
  return std::string(config::kOrigin) + "/" + std::string(config::kStartPage);
}

bool is_own_page(const char* uri) {
  const std::string prefix = std::string(config::kOrigin) + "/";
  return uri != nullptr && std::string_view(uri).starts_with(prefix);
}

// Runs work on the main loop's thread, in the order posted.
void on_main_thread(std::function<void()> work) {
  // GLib lets any thread add an idle source, which is how task threads hand work to the window.
  g_idle_add(
      [](gpointer data) -> gboolean {
        // Takes back ownership of the heap copy made below, so it is freed once the work has run.
        std::unique_ptr<std::function<void()>> posted(static_cast<std::function<void()>*>(data));
        (*posted)();
        // Makes the source one-shot; a second run would use the freed function.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)));
}

// Settles the page's promise: an error rejects it with the message, a value resolves it.
void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const Result<Json>& result) {
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
    return;
  }
  const std::string json = result->dump();
  JSCValue* value = jsc_value_new_from_json(context, json.c_str());
  webkit_script_message_reply_return_value(reply, value);
  // The reply keeps its own reference to the value, so the one created here is released.
  g_object_unref(value);
}

void finish_with_error(WebKitURISchemeRequest* request, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Serves the embedded web client. Requests for other hosts of the scheme are refused.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const std::string expected_prefix = std::string(config::kOrigin) + "/";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!std::string_view(uri).starts_with(expected_prefix)) {
    finish_with_error(request, "unknown host");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is looked up as "/".
  const auto* asset = assets::lookup(assets::embedded(), path != nullptr ? path : "/");
  if (asset == nullptr) {
    finish_with_error(request, "not found");
    return;
  }
  // Every way out of this function must finish the request, so a failed decompression is reported
  // to WebKit too; otherwise the load would stay pending.
  auto bytes = assets::decompress(*asset);
  if (!bytes) {
    finish_with_error(request, bytes.error().message);
    return;
  }
  std::string body = std::move(bytes).value();
  std::optional<csp::HtmlLoad> html;
  std::string nonce;
  if (assets::is_html(asset->path)) {
    // A fresh nonce per load goes into both the injected bootstrap and the policy. The two must
    // match, or the CSP would block the bridge script. For other assets html stays empty.
    nonce = csp::new_nonce();
    body = inject_bootstrap(body, nonce, gtk::kBridgeBootstrap);
    html = csp::HtmlLoad{nonce, assets::embedded_hashes()};
  }
  const std::string policy = csp::policy(html);

  // g_bytes_new copies the body, so the stream stays valid after this function returns. It must
  // come after the injection, which changes the content and the length announced below.
  GBytes* data = g_bytes_new(body.data(), body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(data));
  g_bytes_unref(data);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.ptr, static_cast<gint64>(body.size())));
  const std::string mime(assets::mime_type_for(asset->path));
  webkit_uri_scheme_response_set_content_type(response.ptr, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.ptr, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.ptr);
}

// Sets up the window in run(), which then blocks in the GTK main loop. Callbacks receive the shell
// as a raw pointer, so it must outlive that loop. The view and window are used on the main thread
// only; task threads reach them through on_main_thread, guarded by alive_.
class GtkShell final : public Shell {
 public:
  Result<Exit> run(const CommandTable& commands, const WindowOptions& options) override {
    // Must come before WebKit starts, since its processes inherit the environment as it is then.
    prefer_software_rendering_without_gpu();
    if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open a display for the window"};
    // Works on a copy, so the shell's facilities are added without touching the caller's table.
    commands_ = commands;
    version_ = options.version;
    add_shell_facilities(commands_, facility_hooks());

    GObjectPtr<WebKitWebsiteDataManager> data_manager(make_data_manager(options));
    GObjectPtr<WebKitWebContext> context(
        webkit_web_context_new_with_website_data_manager(data_manager.ptr));
    webkit_web_context_register_uri_scheme(context.ptr, config::kScheme.data(), serve_asset,
                                           nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager(context.ptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, config::kScheme.data());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config::kScheme.data());

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The name passes through data() to a C function, so the constant must stay NUL-terminated.
    // The bootstrap script spells the same name out as messageHandlers.corvandel; change both
    // together.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.ptr, gtk::kMessageHandler.data(), nullptr);
    const std::string signal =
        "script-message-with-reply-received::" + std::string(gtk::kMessageHandler);
    g_signal_connect(content.ptr, signal.c_str(), G_CALLBACK(on_message), this);

    // These three properties can only be set at construction, hence g_object_new instead of a
    // plain constructor function and setters.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.ptr,
                                         "user-content-manager", content.ptr,
                                         "is-controlled-by-automation", options.automation,
                                         nullptr));
    configure_settings(options);
    if (options.automation) {
      webkit_web_context_set_automation_allowed(context.ptr, TRUE);
      g_signal_connect(context.ptr, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    window_ = make_window();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Needs both widgets, and comes before the first load so that the start page's own navigation
    // already passes through the policy.
    new_windows_.guard(view_, window_);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    webkit_web_view_load_uri(view_, start_uri().c_str());
    gtk_widget_show_all(window_);
    // Blocks until on_destroy quits the loop. By then exit_ is still WindowClosed unless a restart
    // was requested.
    gtk_main();
    return exit_;
  }

 private:
  // With no GPU render node, WebKit's DMA-BUF renderer draws through OpenGL emulated on the
  // CPU; measured on such a machine (bench/host_startup) it costs about 0.7 s of start-up and
  // 85 MiB of memory against the plain software path. A user's own setting is kept.
  static void prefer_software_rendering_without_gpu() {
    // With the error code overload, a missing /dev/dri yields an empty iteration instead of an
    // exception and so counts as no GPU. An entry such as renderD128 keeps the default renderer;
    // card0 alone does not.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
      if (entry.path().filename().string().starts_with("renderD")) return;
    }
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/0);
  }

  static WebKitWebsiteDataManager* make_data_manager(const WindowOptions& options) {
    if (!options.webview_data_folder) return webkit_website_data_manager_new_ephemeral();
    // The strings are named locals because g_object_new reads their C pointers. A folder /x/web
    // puts the cache in /x/web/cache.
    const auto data = options.webview_data_folder->string();
    const auto cache = (*options.webview_data_folder / "cache").string();
    return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
                                                    "base-data-directory", data.c_str(),
                                                    "base-cache-directory", cache.c_str(), nullptr));
  }

  void configure_settings(const WindowOptions& options) {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, options.automation);
    // End-to-end tests read CSP refusals and script errors from the console.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.automation);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  }

  GtkWidget* make_window() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, config::kWindowLabel.data());
    gtk_window_set_title(GTK_WINDOW(window), config::kWindowTitle.data());
    gtk_window_set_default_size(GTK_WINDOW(window), config::kWindowWidth, config::kWindowHeight);
    GdkGeometry hints{};
    hints.min_width = config::kWindowMinWidth;
    hints.min_height = config::kWindowMinHeight;
    // The flag tells GDK to read only the minimum size, so the zeroed remaining fields have no
    // effect.
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    set_icon(window);
    return window;
  }

  static void set_icon(GtkWidget* window) {
    const auto png = assets::window_icon_png();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return;
    const bool written = gdk_pixbuf_loader_write(
        loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    // Close comes first in the condition on purpose: a loader must be closed before its last
    // reference goes, even after a failed write, and the other order would skip the call.
    const bool loaded = gdk_pixbuf_loader_close(loader, nullptr) && written;
    // The pixbuf belongs to the loader; the window takes its own reference before the loader is
    // released.
    if (loaded) gtk_window_set_icon(GTK_WINDOW(window), gdk_pixbuf_loader_get_pixbuf(loader));
    g_object_unref(loader);
  }

  // The hooks are built before the window exists, so they capture the shell and read window_ only
  // when called.
  FacilityHooks facility_hooks() {
    FacilityHooks hooks;
    hooks.request_restart = [this] {
      // Recorded before the window is destroyed, because run() returns this value once the loop
      // ends.
      exit_ = Exit::RestartRequested;
      // After the reply has gone out: the page must not see its call fail.
      g_idle_add(
          [](gpointer window) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(window));
            return G_SOURCE_REMOVE;
          },
          window_);
    };
    hooks.parent_window = [this] { return static_cast<void*>(window_); };
    return hooks;
  }

  // Answers ordinary commands at once on the main thread and hands tasks to start_task. Returning
  // TRUE tells WebKit the message is handled, even when the reply is an error.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self_pointer) {
    auto* self = static_cast<GtkShell*>(self_pointer);
    // Only the embedded web client may call the host, never a page navigated to elsewhere.
    if (!is_own_page(webkit_web_view_get_uri(self->view_))) {
      webkit_script_message_reply_return_error_message(reply, "commands are refused for this page");
      return TRUE;
    }
    char* text = jsc_value_to_json(message, 0);
    // Parsing with exceptions off gives a discarded value for bad text, and a null text is read as
    // "null". Neither is an object, so both end in the error reply below.
    Json request = Json::parse(text != nullptr ? text : "null", nullptr, false);
    g_free(text);
    if (!request.is_object() || !request.contains("name") || !request["name"].is_string()) {
      webkit_script_message_reply_return_error_message(reply, "a command needs a name");
      return TRUE;
    }
    const auto args = request.contains("args") ? request["args"] : Json(nullptr);
    const auto name = request["name"].get<std::string>();
    if (self->commands_.is_task(name)) {
      self->start_task(name, args, request.value("channel", Json(nullptr)), message, reply);
      return TRUE;
    }
    // Runs on the main thread, so the window cannot redraw until the command returns.
    reply_with(reply, jsc_value_get_context(message), self->commands_.dispatch(name, args));
    return TRUE;
  }

  // A task runs on its own thread; its events and its answer come back through the main loop.
  // Once the window is gone nothing more reaches the page.
  void start_task(const std::string& name, const Json& args, const Json& channel, JSCValue* message,
                  WebKitScriptMessageReply* reply) {
    // The reply and the context must outlive this handler, because the answer comes later; both
    // references are dropped in the final main-loop step.
    webkit_script_message_reply_ref(reply);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    // The thread works on copies, including the command table. It carries the shell pointer along,
    // but that is followed only on the main thread after the alive check.
    std::thread([this, table = commands_, name, args, channel, reply, context, alive = alive_] {
      auto emit = [this, channel, alive](const Json& event) {
        if (channel.is_null()) return;
        on_main_thread([this, channel, event, alive] {
          // The flag is cleared on this same thread, so the window cannot go away between check
          // and use.
          if (*alive) deliver_event(channel, event);
        });
      };
      auto result = table.run_task(name, args, emit);
      // Queued after the events emitted during run_task, so the page receives those before its
      // call settles and its listener is removed.
      on_main_thread([reply, context, result = std::move(result), alive] {
        if (*alive) reply_with(reply, context, result);
        // Released even when the window is gone and no reply is sent.
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    }).detach();
  }

  void deliver_event(const Json& channel, const Json& event) {
    // JSON text is also a valid JavaScript expression, so it is pasted in as arguments: channel 3
    // and event {"a":1} end in deliver(3, {"a":1}). The leading test makes this a no-op on a page
    // without the bridge.
    const std::string script = "window.__CORVANDEL_HOST__ && window.__CORVANDEL_HOST__.deliver(" +
                               channel.dump() + ", " + event.dump() + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, config::kProductName.data());
    const auto& version = static_cast<GtkShell*>(self)->version_;
    webkit_application_info_set_version(info, version[0], version[1], version[2]);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The driver gets the existing view instead of a new one. The unary plus turns the lambda into
    // a plain function pointer, which the G_CALLBACK cast needs.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer self_pointer) {
                       return static_cast<GtkShell*>(self_pointer)->view_;
                     }),
                     self);
  }

  // The flag drops first, so work still queued for the page is skipped from here on.
  static void on_destroy(GtkWidget*, gpointer self) {
    *static_cast<GtkShell*>(self)->alive_ = false;
    static_cast<GtkShell*>(self)->new_windows_.close_all();  // the process ends with its window
    gtk_main_quit();
  }

  CommandTable commands_;
  gtk::NewWindows new_windows_;
  // Neither pointer owns a reference: the window holds the view, GTK holds the window, and both
  // are stale after the destroy signal.
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  Exit exit_ = Exit::WindowClosed;
  std::array<int, 3> version_{};
  // Shared with task threads, so the flag stays readable even after the shell itself is gone.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace

std::unique_ptr<Shell> make_platform_shell(int&, char**&) { return std::make_unique<GtkShell>(); }

}  // namespace cvl::shell

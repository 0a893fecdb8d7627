/*
 * Adds the restart request and three dialogs to the command table, each as a handler that holds
 * its own copy of the hooks. The dialogs run synchronously: a handler returns only once the user
 * has answered, so the command's reply waits for that. Text arguments are checked before a widget
 * is created, which lets the error returns leave nothing to destroy. Open and save share one
 * routine and differ by the chooser action.
 */
#include <gtk/gtk.h>

#include "shell/facilities.hpp"

namespace cvl::shell {
namespace {

// Optional text argument: absent or null gives the fallback, anything but text is an error.
Result<std::string> optional_text(std::string_view command, const Json& args, std::string_view name,
                                  std::string fallback) {
  // A command sent without arguments gets a JSON null here; find then gives end() and the fallback
  // applies.
  const auto found = args.find(name);
  if (found == args.end() || found->is_null()) return fallback;
  return text_argument(command, args, name);
}

Result<Json> run_file_chooser(const FacilityHooks& hooks, const Json& args, std::string_view command,
                              GtkFileChooserAction action) {
  auto title = optional_text(command, args, "title", action == GTK_FILE_CHOOSER_ACTION_SAVE ? "Save" : "Open");
  if (!title) return std::move(title).error();
  auto suggested = optional_text(command, args, "defaultPath", "");
  if (!suggested) return std::move(suggested).error();
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title->c_str(), GTK_WINDOW(hooks.parent_window()), action, "_Cancel", GTK_RESPONSE_CANCEL,
      action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    // An existing file name makes GTK ask the user before the dialog can return ACCEPT.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!suggested->empty()) gtk_file_chooser_set_current_name(chooser, suggested->c_str());
  }
  // Stays null when the user cancels or closes the dialog, so the page sees null rather than an
  // error.
  Json chosen = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The returned string is ours to free, and it is null when the choice has no local path;
    // g_free accepts null.
    char* file = gtk_file_chooser_get_filename(chooser);
    if (file != nullptr) chosen = std::string(file);
    g_free(file);
  }
  // gtk_dialog_run only hides nothing and frees nothing by itself, so the dialog is destroyed here
  // after either answer.
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace

void add_shell_facilities(CommandTable& table, FacilityHooks hooks) {
  table.add("process_restart", [hooks](const Json&) -> Result<Json> {
    hooks.request_restart();
    return Json(nullptr);
  });
  table.add("dialog_message", [hooks](const Json& args) -> Result<Json> {
    auto message = text_argument("dialog_message", args, "message");
    if (!message) return std::move(message).error();
    auto title = optional_text("dialog_message", args, "title", "Corvandel");
    if (!title) return std::move(title).error();
    // The text goes through "%s" so that a percent sign in it is shown as written and not read as
    // a format.
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(hooks.parent_window()), GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                               message->c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return Json(nullptr);
  });
  table.add("dialog_open", [hooks](const Json& args) {
    return run_file_chooser(hooks, args, "dialog_open", GTK_FILE_CHOOSER_ACTION_OPEN);
  });
  table.add("dialog_save", [hooks](const Json& args) {
    return run_file_chooser(hooks, args, "dialog_save", GTK_FILE_CHOOSER_ACTION_SAVE);
  });
}

}  // namespace cvl::shell

// The files each platform's webview writes for local storage, session storage and form data.
// Both tables live here so a change to one is seen beside the other.
#include "wipe/wipe.hpp"

namespace cvl::wipe {
namespace {

// WebView2 keeps its default profile in EBWebView/Default.
[[maybe_unused]] constexpr Target kWebView2Targets[] = {
    {"Local Storage", "EBWebView/Default/Local Storage"},
    {"Session Storage", "EBWebView/Default/Session Storage"},
    {"Web Data", "EBWebView/Default/Web Data"},
    {"Web Data-journal", "EBWebView/Default/Web Data-journal"},
};

// WebKitGTK, with its website data manager based at EBWebView: local storage is one SQLite
// database per origin (with its -wal and -shm) under localstorage/; session storage lives in
// memory and form data is never saved, so nothing else of the page's storage reaches the disk.
[[maybe_unused]] constexpr Target kWebKitGtkTargets[] = {
    {"localstorage", "EBWebView/localstorage"},
};

}  // namespace

std::span<const Target> webview_storage_targets() {
#ifdef _WIN32
  return kWebView2Targets;
#else
  return kWebKitGtkTargets;
#endif
}

}  // namespace cvl::wipe

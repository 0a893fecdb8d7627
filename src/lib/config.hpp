// Build-time configuration of the host: fixed in the program, one place for all of it.
#pragma once

#include <array>
#include <string_view>

#ifndef CVL_SERVICE_ORIGINS
#define CVL_SERVICE_ORIGINS "https://*.nostrafin.com"
#endif

namespace cvl::config {

inline constexpr std::string_view kProductName = "Corvandel";
inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionPatch = 0;
inline constexpr std::string_view kVersion = "0.1.0";  // compared by the updater
inline constexpr std::string_view kIdentifier = "com.nostrafin.corvandel";

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Corvandel";
inline constexpr std::string_view kStartPage = "index.html";
inline constexpr int kWindowWidth = 1366;
inline constexpr int kWindowHeight = 820;
inline constexpr int kWindowMinWidth = 1024;
inline constexpr int kWindowMinHeight = 640;

// The embedded web client is served from this scheme and host; it is also the page's origin,
// which the service's CORS must allow.
inline constexpr std::string_view kScheme = "corvandel";
inline constexpr std::string_view kOrigin = "corvandel://localhost";

// Folder names inside the per-user data folder.
inline constexpr std::string_view kVaultFolder = "vault";
inline constexpr std::string_view kWebviewFolder = "EBWebView";

struct CspDirective {
  std::string_view name;
  std::string_view sources;
  bool takes_nonce_and_hashes;  // extended per HTML load with nonces and build-time hashes
};

// The service's HTTPS origins (a wildcard over its domain) are a build setting; the local
// origins let the desktop build talk to a service run on this machine.
inline constexpr std::array<CspDirective, 5> kCsp{{
    {"default-src", "'self'", false},
    {"connect-src",
     "'self' " CVL_SERVICE_ORIGINS " http://127.0.0.1:8080 http://localhost:8080", false},
    {"img-src", "'self' data: blob:", false},
    {"style-src", "'self' 'unsafe-inline'", true},
    {"script-src", "'self'", true},
}};

}  // namespace cvl::config

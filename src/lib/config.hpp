// Build-time configuration of the host: fixed in the program, one place for all of it.
#pragma once

#include <array>
#include <string_view>

#ifndef CVL_SERVICE_ORIGINS
#define CVL_SERVICE_ORIGINS "https://*.nostrafin.com"
#endif

// The updater's endpoint and the minisign public key its downloads must be signed with (the
// key file as one Base64 text). Both are build settings; these are the maker's.
#ifndef CVL_UPDATER_ENDPOINT
#define CVL_UPDATER_ENDPOINT "https://updates.nostrafin.com/desktop/{{target}}/{{arch}}/{{current_version}}"
#endif
#ifndef CVL_UPDATER_PUBLIC_KEY
#define CVL_UPDATER_PUBLIC_KEY                                                                 \
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTA0NjE1MThFNDI4NDNFRQpSV1R1UXlqa0dC" \
  "Vkc0SmxHNWJUd3lRdnlZZi9sMHp1aUtSS3FsK1V6YUlOcFVJSStKL01rWWxKZgo="
#endif
// A test build lets the environment replace the endpoint, the key and the trusted certificate
// authorities (CVL_UPDATER_ENDPOINT, CVL_UPDATER_PUBLIC_KEY, CVL_UPDATER_CA_FILE); a release
// build is configured without it and honours none of them.
#ifndef CVL_UPDATER_TEST_SETTINGS
#define CVL_UPDATER_TEST_SETTINGS 0
#endif

// The version is a build setting too, so that tests can build a newer copy to update to.
#ifndef CVL_VERSION_MAJOR
#define CVL_VERSION_MAJOR 0
#define CVL_VERSION_MINOR 1
#define CVL_VERSION_PATCH 0
#define CVL_VERSION "0.1.0"
#endif

namespace cvl::config {

inline constexpr std::string_view kProductName = "Corvandel";
inline constexpr int kVersionMajor = CVL_VERSION_MAJOR;
inline constexpr int kVersionMinor = CVL_VERSION_MINOR;
inline constexpr int kVersionPatch = CVL_VERSION_PATCH;
inline constexpr std::string_view kVersion = CVL_VERSION;  // compared by the updater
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

inline constexpr std::string_view kUpdaterEndpoint = CVL_UPDATER_ENDPOINT;
inline constexpr std::string_view kUpdaterPublicKey = CVL_UPDATER_PUBLIC_KEY;
inline constexpr bool kUpdaterTestSettings = CVL_UPDATER_TEST_SETTINGS != 0;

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

# Third-party libraries, from Debian's packages (or the mingw-w64 sysroot for Windows).
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 QUIET)

add_library(cvl_deps_core INTERFACE)

if(WIN32)
  # nlohmann/json is header-only: take the host's copy.
  target_include_directories(cvl_deps_core SYSTEM INTERFACE ${CVL_HOST_INCLUDE_DIR})
  target_link_libraries(cvl_deps_core INTERFACE crypt32)
  return()
endif()

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(cvl_deps_core INTERFACE
  PkgConfig::SODIUM PkgConfig::BROTLI PkgConfig::SECRET nlohmann_json::nlohmann_json)

pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 libsoup-3.0)
add_library(cvl_deps_gtk INTERFACE)
target_link_libraries(cvl_deps_gtk INTERFACE PkgConfig::WEBKIT)

# Third-party libraries, from Debian's packages (or the mingw-w64 sysroot for Windows).
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 QUIET)

add_library(cvl_deps_core INTERFACE)

if(WIN32)
  # nlohmann/json is header-only: take the host's copy, through a folder that holds nothing
  # else, so that the host's C library headers never shadow the cross compiler's.
  set(CVL_HOST_INCLUDE_DIR /usr/include CACHE PATH "Build machine's include folder for header-only libraries")
  set(CVL_JSON_INCLUDE_DIR ${CMAKE_BINARY_DIR}/host-include)
  file(MAKE_DIRECTORY ${CVL_JSON_INCLUDE_DIR})
  file(CREATE_LINK ${CVL_HOST_INCLUDE_DIR}/nlohmann ${CVL_JSON_INCLUDE_DIR}/nlohmann SYMBOLIC)
  target_include_directories(cvl_deps_core SYSTEM INTERFACE ${CVL_JSON_INCLUDE_DIR})
  target_link_libraries(cvl_deps_core INTERFACE crypt32 shell32 ole32)
  return()
endif()

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(HOST_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(cvl_deps_core INTERFACE
  PkgConfig::SODIUM PkgConfig::BROTLI PkgConfig::SECRET PkgConfig::HOST_CURL nlohmann_json::nlohmann_json)

pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 libsoup-3.0)
add_library(cvl_deps_gtk INTERFACE)
target_link_libraries(cvl_deps_gtk INTERFACE PkgConfig::WEBKIT)

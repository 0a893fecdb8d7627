# The web client's desktop build, embedded into the host as a generated asset table.
set(CVL_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(CVL_DIST_DESKTOP ${CVL_FRONTEND_DIR}/dist-desktop)
set(CVL_EMBEDDED_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)

add_executable(embed_assets tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE cvl_common PkgConfig::SODIUM PkgConfig::BROTLI cvl_warnings)

file(GLOB_RECURSE CVL_FRONTEND_INPUTS CONFIGURE_DEPENDS
  ${CVL_FRONTEND_DIR}/src/*
  ${CVL_FRONTEND_DIR}/public/*
  ${CVL_FRONTEND_DIR}/index.html
  ${CVL_FRONTEND_DIR}/package.json
  ${CVL_FRONTEND_DIR}/package-lock.json
  ${CVL_FRONTEND_DIR}/vite.config.ts
  ${CVL_FRONTEND_DIR}/tsconfig*.json)
list(FILTER CVL_FRONTEND_INPUTS EXCLUDE REGEX "\\.test\\.tsx?$")

find_program(NPM_PROGRAM npm REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/dist-desktop.stamp
  COMMAND ${NPM_PROGRAM} run --silent build:desktop
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/generated/dist-desktop.stamp
  WORKING_DIRECTORY ${CVL_FRONTEND_DIR}
  DEPENDS ${CVL_FRONTEND_INPUTS}
  COMMENT "Building the web client for the desktop host"
  VERBATIM)

add_custom_command(
  OUTPUT ${CVL_EMBEDDED_ASSETS_CPP}
  COMMAND embed_assets ${CVL_DIST_DESKTOP} ${CVL_EMBEDDED_ASSETS_CPP}
          ${CMAKE_SOURCE_DIR}/icons/corvandel-128.png
  DEPENDS embed_assets ${CMAKE_BINARY_DIR}/generated/dist-desktop.stamp
          ${CMAKE_SOURCE_DIR}/icons/corvandel-128.png
  COMMENT "Embedding the web client"
  VERBATIM)

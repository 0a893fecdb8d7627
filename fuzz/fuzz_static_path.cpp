// The web root's path resolution: whatever path a request names, the answer is a file inside the
// root (its bytes are one of the files laid out here) or a refusal; the secret beside the root is
// never served.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "http/static_files.hpp"

using namespace cvl::service;
namespace fs = std::filesystem;

namespace {

const http::WebRoot& web_root() {
  static const http::WebRoot root = [] {
    const fs::path base = fs::temp_directory_path() / ("cvl-fuzz-web-" + std::to_string(::getpid()));
    fs::create_directories(base / "root" / "assets");
    std::ofstream(base / "secret.txt") << "SECRET";
    std::ofstream(base / "root" / "index.html") << "<!doctype html><title>index</title>";
    std::ofstream(base / "root" / "assets" / "app.js") << "console.log(1)";
    std::ofstream(base / "root" / ".hidden") << "SECRET";
    std::error_code ignored;
    fs::create_symlink(base / "secret.txt", base / "root" / "assets" / "link.js", ignored);
    auto opened = http::WebRoot::open(base / "root");
    if (!opened) std::abort();
    return std::move(opened).value();
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const auto answer = web_root().serve(path);
  if (answer && answer->body.find("SECRET") != std::string::npos) std::abort();
  return 0;
}

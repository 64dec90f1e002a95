#include "zarn_vfs/testing/mod_files.hpp"

#include <fstream>
#include <stdexcept>

#include "zarn_formats/hpi.hpp"
#include "zarn_formats/testing/hpi_writer.hpp"

namespace zarn_vfs::testing {

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

void write_archive(const std::filesystem::path& path, const FileList& files) {
  zarn_formats::testing::HpiWriter writer;
  for (const auto& [name, content] : files) {
    writer.add(name, content, zarn_formats::hpi::kZlib);
  }
  const auto bytes = writer.build();
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace zarn_vfs::testing

// Writes the seed corpus of every fuzz target: zarn-fuzz-seeds <folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "seeds.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarn-fuzz-seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (const auto& [target, writer] : zarn_fuzz::SeedRegistry::all()) {
    const auto folder = root / target;
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : writer()) {
      std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        return 1;
      }
    }
  }
  return 0;
}

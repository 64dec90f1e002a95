// zarn-test-install <folder>: writes the synthetic Kalmurra install the tests use into a folder,
// for trying the game program by hand without game data.
#include <exception>
#include <iostream>

#include "zarn_game/testing/install.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zarn-test-install <folder>\n";
    return 2;
  }
  try {
    zarn_solvane::testing::write_install(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "zarn-test-install: " << error.what() << "\n";
    return 1;
  }
  std::cout << "wrote a synthetic install to " << argv[1] << "\n";
  return 0;
}

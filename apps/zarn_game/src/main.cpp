// zarn-solvane: the game program.
#include "zarn_game/startup.hpp"

int main(int argc, char** argv) { return zarn_solvane::main(argc, argv); }

// Tavrel Dazaze's desktop host. The program reads no options of its own;
// everything happens in tavrel::run.

#include <string>
#include <vector>

#include "src/lib/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  tavrel::run(arguments);
}

// Tavrel Dazaze's desktop host. The program reads no options of its own;
// everything happens in tavrel::run.

#include <string>
#include <vector>

#include "platform/os.h"
#include "src/lib/run.h"

int main(int argc, char** argv) {
  tavrel::run(tavrel::os::command_line_arguments(argc, argv));
}

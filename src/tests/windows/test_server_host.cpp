// Plays the host in the Windows server-launch tests: launches the program
// named by its first argument as the local server, exactly as the host
// does (port 4321, the token of the second argument, the state folder of
// the third), writes the server's process id to the file of the fourth, and
// waits until it is ended.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/windows/wide_text.h"
#include "src/lib/server_launch.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 5)
    return 2;
  auto server = tavrel::launch_server(
      {std::filesystem::path(argv[1]), 4321, tavrel::windows::to_utf8_lossy(argv[2])},
      std::filesystem::path(argv[3]));
  if (server.is_error()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  const std::filesystem::path record(argv[4]);
  {
    std::ofstream(std::filesystem::path(record.wstring() + L".tmp")) << server.value()->process_id();
  }
  MoveFileExW((record.wstring() + L".tmp").c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING);
  Sleep(INFINITE);
  return 0;
}

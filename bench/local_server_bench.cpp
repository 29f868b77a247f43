// Serves a folder with the launcher's local asset server and prints its port; runs until stdin closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "local_server/server.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  auto server = valdrune::local_server::start_server(argv[1], valdrune::local_server::handle_request);
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>(server->port));
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

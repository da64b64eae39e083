// zarquex-make-completion OUTPUT: writes the program's bash completion,
// made from its option table, for the build to install.
#include <cstdio>
#include <exception>
#include <fstream>

#include "app/bash_completion.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarquex-make-completion OUTPUT\n");
    return 2;
  }
  try {
    const std::string script = zarquex::BashCompletionScript();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(script.data(), static_cast<std::streamsize>(script.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "zarquex-make-completion: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zarquex-make-completion: %s\n", e.what());
    return 1;
  }
  return 0;
}

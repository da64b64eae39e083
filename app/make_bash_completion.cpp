// zarquex-make-completion OUTPUT: writes the program's bash completion,
// made from its option table, for the build to install.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "app/bash_completion.h"
#include "app/failure_cause.h"

int main(int argc, char** argv) {
  using namespace zarquex;
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarquex-make-completion OUTPUT\n");
    return 2;
  }
  // Where the tool's one thread begins, as in the program's own main.
  const TResult<void> written = Caught(
      [&]() -> TResult<void> {
        const std::string script = BashCompletionScript();
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(script.data(), static_cast<std::streamsize>(script.size()));
        out.close();
        if (!out) return Failure("cannot write " + std::string(argv[1]));
        return {};
      },
      [](const TFailure& thrown) { return thrown; });
  if (!written) {
    std::fprintf(stderr, "zarquex-make-completion: %s\n", written.Cause().c_str());
    return 1;
  }
  return 0;
}

// The entry of a fuzz target built as a plain program, for any compiler:
// runs the target once on every file named and on every file directly
// inside every directory named (in name order), so that seed corpora and
// saved findings replay as tests. A failed check aborts, as under the
// fuzzer. Usage: TARGET [--max N] PATH...   (--max: at most N files from
// each directory, spread evenly over it)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(const fs::path& path, std::size_t most) {
  if (!fs::is_directory(path)) return {path};
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(path)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.size() <= most) return files;
  std::vector<fs::path> spread;
  for (std::size_t i = 0; i < most; ++i) spread.push_back(files[i * files.size() / most]);
  return spread;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t most = SIZE_MAX;
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--max" && i + 1 < argc) {
      most = std::strtoul(argv[++i], nullptr, 10);
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.empty() || most == 0) {
    std::fprintf(stderr, "usage: %s [--max N] FILE-OR-DIRECTORY...\n", argv[0]);
    return 2;
  }
  std::size_t replayed = 0;
  for (const fs::path& path : paths) {
    if (!fs::exists(path)) {
      std::fprintf(stderr, "%s: no such file or directory\n", path.string().c_str());
      return 1;
    }
    for (const fs::path& input : Inputs(path, most)) {
      std::ifstream in(input, std::ios::binary);
      const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "%s: cannot read\n", input.string().c_str());
        return 1;
      }
      // Named before it runs: a failed check aborts without a word of where.
      std::printf("%s (%s bytes)\n", input.string().c_str(), std::to_string(bytes.size()).c_str());
      std::fflush(stdout);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  if (replayed == 0) {
    std::fprintf(stderr, "no input to replay\n");
    return 1;
  }
  std::printf("%s inputs replayed\n", std::to_string(replayed).c_str());
  return 0;
}

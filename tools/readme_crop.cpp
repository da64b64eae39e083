// zarquex-readme-crop IN.png X WIDTH OUT.png
//
// Columns X to X + WIDTH - 1 of a picture that another program drew, every
// row, as an 8-bit RGBA picture: the README's view of Tiled's own rendering
// of a level, cut to the part the README shows, by the build target
// `readme_tiled`. Read and written with libpng, which reads any PNG.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: zarquex-readme-crop IN.png X WIDTH OUT.png\n");
    return 2;
  }
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&in, argv[1]) == 0) {
    std::fprintf(stderr, "zarquex-readme-crop: cannot read %s: %s\n", argv[1], in.message);
    return 1;
  }
  in.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(in));
  if (png_image_finish_read(&in, nullptr, pixels.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "zarquex-readme-crop: cannot read %s: %s\n", argv[1], in.message);
    return 1;
  }
  const long x = std::strtol(argv[2], nullptr, 10);
  const long width = std::strtol(argv[3], nullptr, 10);
  if (x < 0 || width <= 0 || static_cast<unsigned long>(x + width) > in.width) {
    std::fprintf(stderr, "zarquex-readme-crop: columns %ld to %ld are not all in the %u wide picture\n", x,
                 x + width - 1, in.width);
    return 1;
  }

  std::vector<png_byte> crop;
  crop.reserve(std::size_t(width) * 4 * in.height);
  for (png_uint_32 y = 0; y < in.height; ++y) {
    const png_byte* row = pixels.data() + std::size_t(y) * in.width * 4 + std::size_t(x) * 4;
    crop.insert(crop.end(), row, row + width * 4);
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(width);
  out.height = in.height;
  out.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&out, argv[4], 0, crop.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "zarquex-readme-crop: cannot write %s: %s\n", argv[4], out.message);
    return 1;
  }
  return 0;
}

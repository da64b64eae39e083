/*
 * Turns a few numbers per cell into pixel art for both planes. The painters decide pixel by pixel
 * whether a point belongs to a shape and which colour index it takes, then write it through Front
 * or Back, which fix the palette line. Many round objects go through a TMask first, because
 * outlines and shading depend on the finished silhouette. Field painters write into a cell they
 * are handed, and some skip pixels outside their shape, so those belong on top of what lies behind
 * them. Sprites are painted once, onto images of their own, when a TSpriteSheet is built from a
 * theme.
 */
#include "tools/demo_painter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace zarquex::demo {

namespace {

// These numbers must agree with PaletteWords, which puts a theme's Front colours in words 0-15 and
// its Back colours in words 16-31.
constexpr int kFrontLine = 0;
constexpr int kBackLine = 1;

TPixel Front(int index) { return Ink(kFrontLine, index); }
// Not tied to plane B: the gem and the cloud platform belong to plane A but take their colours
// from this line.
TPixel Back(int index) { return Ink(kBackLine, index); }

// 8x8 textures, one hexadecimal colour index per pixel. Each row reads the
// same backwards, so a mirrored tile of texture is the texture again.
using TTexture = std::array<const char*, 8>;

constexpr TTexture kDirtTexture = {"33333333", "32333323", "33344333", "33333333",
                            "23333332", "33433433", "33333333", "33322333"};
constexpr TTexture kBedrockTexture = {"a998899a", "99988999", "99988999", "88888888",
                               "98a99a89", "98999989", "98999989", "88888888"};
constexpr TTexture kRockTexture = {"aaaaaaaa", "aa9aa9aa", "aaaaaaaa", "a9aaaa9a",
                                    "aaaaaaaa", "aaa99aaa", "aaaaaaaa", "9aaaaaa9"};
constexpr TTexture kCanopyTexture = {"ccddddcc", "cddddddc", "dddddddd", "dddddddd",
                              "cddddddc", "ccddddcc", "cccddccc", "cccccccc"};

// The masks wrap both coordinates, so a texture tiles without seams across cells of 32 pixels.
// Digits must be 0-9 or lower-case a-f: 'c' gives 12.
int Texel(const TTexture& texture, int x, int y) {
  const char c = texture[y & 7][x & 7];
  return c <= '9' ? c - '0' : c - 'a' + 10;
}

// Rounds towards minus infinity for positive b. Plain division would turn -1 / 64 into 0 and give
// pixels just above a surface depth 0, as if they were inside it; here the result is -1.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// How many pixels (x, y) of a cell lies below a straight surface that crosses
// the cell's left border at row topLeft and its right border at topRight;
// negative above it. Measured at pixel centres, so that the surface from
// (a, b) is the exact mirror image of the one from (b, a).
int DepthBelow(int x, int y, int topLeft, int topRight) {
  // Everything is scaled by 64 to stay in integers: the pixel centre y + 1/2 becomes 32 * (2y +
  // 1), and the slope over 32 columns becomes the last term. On a flat surface at row 10, pixel
  // row 12 gives 800 - 640 = 160, so depth 2. From (0, 32), pixel (0, 0) gives 0 and pixel (1, 0)
  // gives -64, depth -1.
  const int scaled = 32 * (2 * y + 1) - 64 * topLeft - (topRight - topLeft) * (2 * x + 1);
  return FloorDiv(scaled, 64);
}

// Whether pixel (x, y) lies in the ellipse with centre (cx2 / 2, cy2 / 2) and
// radii rx2 / 2, ry2 / 2: half-pixel centres keep shapes symmetric.
bool InEllipse(int x, int y, int cx2, int cy2, int rx2, int ry2) {
  // Twice the distance from the pixel's centre. With cx2 = 32, columns 15 and 16 give -1 and 1, so
  // a shape centred in a 32-pixel cell comes out symmetric.
  const std::int64_t dx = 2 * x + 1 - cx2;
  const std::int64_t dy = 2 * y + 1 - cy2;
  const std::int64_t rx = rx2;
  const std::int64_t ry = ry2;
  // The ellipse equation multiplied out by both squared radii, which avoids division and rounding;
  // points exactly on the rim count as inside.
  return dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry;
}

// A silhouette, filled first and coloured afterwards.
class TMask {
 public:
  TMask(int width, int height) : width_(width), height_(height), bits_(static_cast<std::size_t>(width) * height) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Pixels off the canvas are dropped, so shapes may overhang it, as the bush's lower ellipses do.
  void Set(int x, int y, bool on = true) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) bits_[static_cast<std::size_t>(y) * width_ + x] = on;
  }
  bool Has(int x, int y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && bits_[static_cast<std::size_t>(y) * width_ + x];
  }
  // Has answers false off the canvas, so a silhouette that touches the border has an edge there
  // too. PaintRock excludes row 31 for this reason.
  bool IsEdge(int x, int y) const {
    return Has(x, y) && (!Has(x - 1, y) || !Has(x + 1, y) || !Has(x, y - 1) || !Has(x, y + 1));
  }
  void AddEllipse(int cx2, int cy2, int rx2, int ry2) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (InEllipse(x, y, cx2, cy2, rx2, ry2)) Set(x, y);
      }
    }
  }
  void AddRect(int left, int upper, int right, int lower) {  // right and lower excluded
    for (int y = upper; y < lower; ++y) {
      for (int x = left; x < right; ++x) Set(x, y);
    }
  }
  // Keeps the given row itself and clears those under it, which gives round shapes a flat base.
  void CutBelow(int row) {
    for (int y = row + 1; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) Set(x, y, false);
    }
  }
  // How far below the silhouette's top, in its column, pixel (x, y) lies.
  int DepthInColumn(int x, int y) const {
    // Searches from the top on every call and stops at the first filled pixel, so gaps further
    // down do not restart the count. In an empty column top ends at height_ and the result is
    // negative; callers test Has first.
    int top = 0;
    while (top < height_ && !Has(x, top)) ++top;
    return y - top;
  }

 private:
  int width_;
  int height_;
  std::vector<bool> bits_;
};

// Thresholds 0-7 for ordered dithering, the same for columns x and 7 - x.
int DitherThreshold(int x, int y) {
  // Each value 0-7 occurs once. The first of a pair serves columns 0 and 3, the second columns 1
  // and 2, which makes the pattern mirror itself.
  static constexpr int kThresholds[4][2] = {{0, 4}, {6, 2}, {1, 5}, {7, 3}};
  const int column = x & 3;
  return kThresholds[y & 3][(column == 0 || column == 3) ? 0 : 1];
}

// The sky shade at pixel row y (0-255) of plane B: solid bands with dithered
// seams between them.
int SkyShade(int x, int y) {
  // The position in the gradient, in sixteenths of a band. Row 255 lands exactly on the start of
  // the last shade.
  const int sixteenths = y * (kSkyShades - 1) * 16 / 255;
  int band = sixteenths / 16;
  const int within = sixteenths % 16;
  // Sixteenths 0-3 stay in the band, 12-15 belong wholly to the next, and those between are
  // dithered. At 8, the pixels with thresholds 0 to 3 move on, which is half of them; at 4 none
  // do.
  if (within >= 12 || (within >= 4 && within - 4 > DitherThreshold(x, y))) ++band;
  return kSkyTop + std::min(band, kSkyShades - 1);
}

// ---- Sprites of plane B ----

TImage PaintCloud(int columns) {
  const int width = columns * kBlockSize;
  TMask mask(width, kBlockSize);
  // The width in pixels is also twice the middle column, so offsets of equal size and opposite
  // sign place mirrored puffs.
  const int middle2 = width;  // doubled centre
  if (columns == 2) {
    mask.AddEllipse(middle2, 32, 30, 28);
    mask.AddEllipse(middle2 - 28, 42, 22, 18);
    mask.AddEllipse(middle2 + 28, 42, 22, 18);
  } else {
    mask.AddEllipse(middle2, 28, 34, 30);
    mask.AddEllipse(middle2 - 40, 38, 24, 22);
    mask.AddEllipse(middle2 + 40, 38, 24, 22);
    mask.AddEllipse(middle2 - 68, 46, 16, 12);
    mask.AddEllipse(middle2 + 68, 46, 16, 12);
  }
  // The ellipses reach down to about row 30; cutting at 27 gives the cloud a level underside.
  mask.CutBelow(27);
  TImage cloud(width, kBlockSize);
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!mask.Has(x, y)) continue;
      // Rows 24-27 form the shaded belly. Above them, only the rim of the lower half is darkened,
      // so the top stays bright.
      const bool shaded = y >= 24 || (mask.IsEdge(x, y) && y >= 16);
      cloud.Set(x, y, Back(shaded ? kCloudShade : kCloud));
    }
  }
  return cloud;
}

TImage PaintSun() {
  TImage sun(2 * kBlockSize, 2 * kBlockSize);
  for (int y = 0; y < sun.Height(); ++y) {
    for (int x = 0; x < sun.Width(); ++x) {
      // Tested from the inside out: a core of radius 13, a disc of radius 21 and a halo of radius
      // 26 around the middle of the 64x64 image. The order matters, since each larger ellipse
      // contains the smaller ones.
      if (InEllipse(x, y, 64, 64, 26, 26)) {
        sun.Set(x, y, Back(kCloud));
      } else if (InEllipse(x, y, 64, 64, 42, 42)) {
        sun.Set(x, y, Back(kGlow));
      } else if (InEllipse(x, y, 64, 64, 52, 52) && ((x + y) & 1) == 0) {
        sun.Set(x, y, Back(kGlow));  // a dithered halo
      }
    }
  }
  return sun;
}

TImage PaintMoon() {
  TImage moon(2 * kBlockSize, 2 * kBlockSize);
  for (int y = 0; y < moon.Height(); ++y) {
    for (int x = 0; x < moon.Width(); ++x) {
      if (!InEllipse(x, y, 64, 64, 38, 38)) continue;
      const bool crater = InEllipse(x, y, 52, 52, 10, 10) || InEllipse(x, y, 76, 72, 8, 8) ||
                          InEllipse(x, y, 60, 82, 5, 5);
      // The same disc moved 3 pixels left and 2 up. What it fails to cover is a crescent at the
      // lower right, which gets the darker shade.
      const bool limb = !InEllipse(x, y, 58, 60, 38, 38);  // the unlit rim
      moon.Set(x, y, Back(crater || limb ? kCloudShade : kGlow));
    }
  }
  return moon;
}

TImage PaintHillBump(int columns) {
  const int width = columns * kBlockSize;
  TMask mask(width, kBlockSize);
  // The centre sits on the cell's lower border, so just the upper half shows: a dome 26 pixels
  // high, from row 6 down, that stops 2 pixels short of either side.
  mask.AddEllipse(width, 2 * kBlockSize, width - 4, 2 * 26);
  TImage bump(width, kBlockSize);
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!mask.Has(x, y)) continue;
      // One bright pixel tops each column. The rest is the texture PaintHillBand uses, in the same
      // phase, so a bump merges with a band underneath it.
      bump.Set(x, y, Back(mask.DepthInColumn(x, y) < 1 ? kHill : Texel(kCanopyTexture, x, y)));
    }
  }
  return bump;
}

TImage PaintAntenna() {
  TImage antenna(kBlockSize, kBlockSize);
  for (int y = 12; y < kBlockSize; ++y) {
    antenna.Set(15, y, Back(kFarDark));
    antenna.Set(16, y, Back(kFarDark));
  }
  for (int x = 12; x < 20; ++x) antenna.Set(x, 20, Back(kFarDark));
  for (int y = 6; y < 12; ++y) {
    for (int x = 12; x < 20; ++x) {
      // A lamp centred on (16, 9). Its lowest row is 11, directly above the mast that starts at
      // row 12.
      if (InEllipse(x, y, 32, 18, 7, 7)) antenna.Set(x, y, Back(kGlow));
    }
  }
  return antenna;
}

// ---- Sprites of plane A ----

// The left end of a floating platform, or its middle piece. Platforms fill the
// upper half of their cells.
TImage PaintPlatform(TPlatformStyle style, bool end) {
  TImage piece(kBlockSize, kBlockSize);
  switch (style) {
    case TPlatformStyle::Brick:
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < kBlockSize; ++x) {
          const int course = y / 8;
          // Joints fall every 16 pixels, and the second course is shifted by half a brick: columns
          // 15 and 31 in the upper course, 7 and 23 in the lower. As 32 is a multiple of 16,
          // middle pieces repeat without a break.
          const bool joint = (y & 7) == 7 || ((x + course * 8) & 15) == 15;
          int index = joint ? kMortar : ((y & 7) == 0 ? kBrick : kBrickDark);
          if (y == 15) index = kOutline;
          if (end && x == 0) index = kOutline;
          // Skipping both corner pixels rounds off the end of the platform.
          if (end && x == 0 && (y == 0 || y == 15)) continue;
          piece.Set(x, y, Front(index));
        }
      }
      break;
    case TPlatformStyle::Ledge: {
      static constexpr int kJag[8] = {0, 2, 4, 3, 3, 4, 2, 0};
      for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < kBlockSize; ++x) {
          // The lowest rock row varies from 11 to 15, and the outline takes the row below it. The
          // table is symmetric, so the mirrored right end meets the middle piece at the same
          // height.
          const int bottom = 11 + kJag[x & 7];
          if (y > bottom + 1) continue;
          // From row 6 on, the end loses one more column every two rows: at row 10, columns 0-2
          // stay empty and column 3 carries the outline.
          if (end && (x < (y - 4) / 2 || (x == 0 && y < 2))) continue;  // a slanted underside
          int index = Texel(kBedrockTexture, x, y);
          if (y < 2) {
            index = kGrassLight;
          } else if (y < 4) {
            index = kGrass;
          } else if (y == 4) {
            index = kGrassDark;
          } else if (y > bottom || (end && x == std::max(0, (y - 4) / 2))) {
            index = kOutline;
          }
          piece.Set(x, y, Front(index));
        }
      }
      break;
    }
    case TPlatformStyle::Cloud: {
      TMask mask(kBlockSize, kBlockSize);
      // A solid body behind the puffs, so that no gaps open between them. On an end piece it
      // starts at column 8 and leaves the first puff to form the rounded tip.
      mask.AddRect(end ? 8 : 0, 7, kBlockSize, 15);
      if (end) {
        mask.AddEllipse(18, 22, 16, 14);
        mask.AddEllipse(48, 14, 16, 14);
      } else {
        mask.AddEllipse(16, 14, 16, 14);
        mask.AddEllipse(48, 14, 16, 14);
      }
      // The end's lower puff would reach row 17; the cut keeps the platform in the upper half of
      // its cell.
      mask.CutBelow(15);
      for (int y = 0; y < kBlockSize; ++y) {
        for (int x = 0; x < kBlockSize; ++x) {
          if (!mask.Has(x, y)) continue;
          const bool shaded = y >= 13 || (mask.IsEdge(x, y) && y >= 9);
          piece.Set(x, y, Back(shaded ? kCloudShade : kCloud));
        }
      }
      break;
    }
  }
  return piece;
}

// Foliage shading: lit along the top of the silhouette, darker inside, with
// a symmetric sprinkle of highlights.
void ColourFoliage(TImage& image, const TMask& mask, int lit, int middle) {
  const int width = mask.Width();
  for (int y = 0; y < mask.Height(); ++y) {
    for (int x = 0; x < width; ++x) {
      if (!mask.Has(x, y)) continue;
      const int depth = mask.DepthInColumn(x, y);
      // The distance to the nearer side is equal for x and width - 1 - x, so the sprinkle below is
      // symmetric whatever the modulus. One pixel in from either side at row 9, 1 * 7 + 9 * 5 = 52
      // is a multiple of 13 and becomes a highlight.
      const int fromSide = std::min(x, width - 1 - x);
      int index = depth < lit ? kGrassLight : (depth < middle ? kGrass : kGrassDark);
      if ((fromSide * 7 + y * 5) % 13 == 0 && depth >= lit) index = kGrass;
      // Comes last, because the outline has to win over depth shading and highlights.
      if (mask.IsEdge(x, y)) index = kOutline;
      image.Set(x, y, Front(index));
    }
  }
}

TImage PaintBush() {
  TImage bush(2 * kBlockSize, kBlockSize);
  TMask mask(bush.Width(), bush.Height());
  mask.AddEllipse(64, 40, 30, 30);
  mask.AddEllipse(36, 46, 22, 20);
  mask.AddEllipse(92, 46, 22, 20);
  mask.AddEllipse(64, 58, 56, 10);
  ColourFoliage(bush, mask, 3, 8);
  // Berries, mirrored about the middle.
  for (const int x : {22, 29, 37}) {
    // The row follows from the left berry's column and is reused for its mirror image: columns 22
    // and 41 both get row 22. Painted after the foliage, which would otherwise cover them.
    bush.Set(x, 20 + (x & 3), Front(kAccent2));
    bush.Set(63 - x, 20 + (x & 3), Front(kAccent2));
  }
  return bush;
}

TImage PaintTree() {
  TImage tree(2 * kBlockSize, 3 * kBlockSize);
  for (int y = 46; y < tree.Height(); ++y) {
    // Zero down to row 87, then 1 to 4 pixels on each side, so the trunk widens from 12 to 20
    // pixels at the bottom row.
    const int flare = y >= 88 ? (y - 86) / 2 : 0;  // roots
    for (int x = 26 - flare; x < 38 + flare; ++x) {
      const bool edge = x == 26 - flare || x == 37 + flare;
      // The stripe moves one column to the left every 6 rows, which makes the bark look twisted.
      const int index = edge ? kOutline : (((x + y / 6) % 5 == 0) ? kDirtDark : kDirt);
      tree.Set(x, y, Front(index));
    }
  }
  TMask crown(tree.Width(), 64);
  crown.AddEllipse(64, 52, 50, 46);
  crown.AddEllipse(34, 78, 30, 26);
  crown.AddEllipse(94, 78, 30, 26);
  crown.AddEllipse(64, 90, 40, 22);
  TImage foliage(tree.Width(), 64);
  ColourFoliage(foliage, crown, 3, 12);
  // Goes on after the trunk. The crown's lower edge ends near row 57, while the trunk begins at
  // row 46, so the foliage hides the trunk's flat top.
  tree.Stamp(foliage, 0, 2);
  return tree;
}

TImage PaintRock() {
  TImage rock(kBlockSize, kBlockSize);
  TMask mask(kBlockSize, kBlockSize);
  mask.AddEllipse(32, 52, 26, 24);
  mask.CutBelow(31);
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < kBlockSize; ++x) {
      if (!mask.Has(x, y)) continue;
      // Grows towards the lower right, which puts the light at the upper left.
      const int diagonal = (x - 16) + (y - 24);
      int index = diagonal < -6 ? kStoneLight : (diagonal > 5 ? kStoneDark : kStone);
      // The bottom row goes without an outline, so the rock seems to sit in the ground instead of
      // floating on a dark line.
      if (mask.IsEdge(x, y) && y < 31) index = kOutline;
      if (x - y == -8 && x > 14 && x < 19) index = kStoneDark;  // a crack
      rock.Set(x, y, Front(index));
    }
  }
  return rock;
}

TImage PaintFlowers() {
  TImage flowers(kBlockSize, kBlockSize);
  struct TFlower {
    int X;
    int Head;
    int Petal;
    int Heart;
  };
  const TFlower kFlowers[] = {{6, 17, kAccent2, kAccent}, {16, 11, kAccent, kAccent2}, {26, 19, kAccent2, kAccent}};
  for (const TFlower& f : kFlowers) {
    // The stem reaches up to the lowest petal, which is painted over its top pixel afterwards.
    for (int y = f.Head + 2; y < kBlockSize; ++y) flowers.Set(f.X, y, Front(kGrassDark));
    for (int k = 1; k <= 3; ++k) {  // two leaves
      flowers.Set(f.X - k, 26 - k / 2, Front(kGrass));
      flowers.Set(f.X + k, 24 - k / 2, Front(kGrass));
    }
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const int distance = std::abs(dx) + std::abs(dy);
        // Keeps the heart, its four direct neighbours and the four tips two pixels out. The
        // diagonal neighbours follow after the loops and complete a diamond of 13 pixels.
        if (distance > 2 || (distance == 2 && dx != 0 && dy != 0)) continue;
        flowers.Set(f.X + dx, f.Head + dy, Front(distance == 0 ? f.Heart : f.Petal));
      }
    }
    flowers.Set(f.X - 1, f.Head - 1, Front(f.Petal));
    flowers.Set(f.X + 1, f.Head - 1, Front(f.Petal));
    flowers.Set(f.X - 1, f.Head + 1, Front(f.Petal));
    flowers.Set(f.X + 1, f.Head + 1, Front(f.Petal));
  }
  return flowers;
}

// A diamond in the middle of its cell: its four quarter tiles are flips of one pattern.
TImage PaintGem() {
  TImage gem(kBlockSize, kBlockSize);
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < kBlockSize; ++x) {
      // Doubled distances from the cell's middle, summed. The limit of 16 fills rows and columns 8
      // to 23, exactly two tiles each way, so the quarters fall on tile borders.
      const int distance = std::abs(2 * x + 1 - 32) + std::abs(2 * y + 1 - 32);
      if (distance > 16) continue;
      gem.Set(x, y, Back(distance > 12 ? kFarDark : (distance > 6 ? kGlow : kCloud)));
    }
  }
  return gem;
}

TImage PaintGoal() {
  TImage goal(kBlockSize, 4 * kBlockSize);
  for (int y = 10; y < goal.Height(); ++y) {
    goal.Set(14, y, Front(kOutline));
    goal.Set(15, y, Front(kStoneLight));
    goal.Set(16, y, Front(kStone));
    goal.Set(17, y, Front(kOutline));
  }
  for (int y = 14; y < 40; ++y) {
    // The flag is widest at row 27, where it reaches column 31, the last of the cell, and narrows
    // to column 25 at rows 14 and 39.
    const int reach = 13 - std::abs(y - 27) / 2;
    for (int x = 18; x <= 18 + reach; ++x) {
      const bool edge = x == 18 + reach || y == 14 || y == 39;
      goal.Set(x, y, Front(edge ? kOutline : ((y >= 25 && y <= 29) ? kAccent : kAccent2)));
    }
  }
  for (int y = 0; y < 14; ++y) {
    for (int x = 8; x < 24; ++x) {
      if (!InEllipse(x, y, 32, 12, 12, 12)) continue;
      goal.Set(x, y, Front(InEllipse(x, y, 32, 12, 9, 9) ? kAccent : kOutline));
    }
  }
  return goal;
}

// ---- Things buried in the ground ----

TImage PaintPebbles() {
  TImage detail(kBlockSize, kBlockSize);
  const int kPebbles[3][4] = {{14, 20, 8, 6}, {34, 12, 6, 5}, {46, 44, 10, 7}};
  for (const auto& p : kPebbles) {
    for (int y = 0; y < kBlockSize; ++y) {
      for (int x = 0; x < kBlockSize; ++x) {
        if (!InEllipse(x, y, p[0], p[1], p[2], p[3])) continue;
        // A pixel is lit when the one above it lies outside the pebble, so each column gets a
        // single light pixel on top.
        const bool lit = !InEllipse(x, y - 1, p[0], p[1], p[2], p[3]);
        detail.Set(x, y, Front(lit ? kStoneLight : kStone));
      }
    }
  }
  return detail;
}

TImage PaintBoulder() {
  TImage detail(kBlockSize, kBlockSize);
  TMask mask(kBlockSize, kBlockSize);
  mask.AddEllipse(30, 36, 24, 18);
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < kBlockSize; ++x) {
      if (!mask.Has(x, y)) continue;
      int index = (x + y < 26) ? kStoneLight : (x + y > 36 ? kStoneDark : kStone);
      if (mask.IsEdge(x, y)) index = kOutline;
      detail.Set(x, y, Front(index));
    }
  }
  return detail;
}

TImage PaintRoot() {
  TImage detail(kBlockSize, kBlockSize);
  // One column per row of the cell. Neighbouring entries differ by at most 1, which keeps the root
  // unbroken.
  static constexpr int kPath[] = {10, 10, 11, 11, 12, 13, 13, 14, 14, 14, 15, 16, 17, 17, 18, 18,
                                  18, 19, 20, 21, 21, 22, 22, 22, 23, 24, 24, 25, 26, 26, 27, 28};
  for (int y = 0; y < kBlockSize; ++y) {
    detail.Set(kPath[y], y, Front(kDirtDark));
    if (y < 20) detail.Set(kPath[y] + 1, y, Front(kDirtDark));
  }
  for (int k = 0; k < 7; ++k) detail.Set(13 - k, 12 + k, Front(kDirtDark));  // a side root
  return detail;
}

TImage PaintCrystals() {
  TImage detail(kBlockSize, kBlockSize);
  const int kCrystals[3][3] = {{10, 12, 5}, {20, 18, 4}, {14, 24, 3}};
  for (const auto& c : kCrystals) {
    for (int y = c[1] - c[2]; y <= c[1] + c[2]; ++y) {
      for (int x = c[0] - c[2]; x <= c[0] + c[2]; ++x) {
        // Counting steps along rows and columns gives a diamond; distance equal to the size is its
        // outline. The centre column takes the right-hand colour.
        const int distance = std::abs(x - c[0]) + std::abs(y - c[1]);
        if (distance > c[2]) continue;
        detail.Set(x, y, Front(distance == c[2] ? kOutline : (x < c[0] ? kAccent : kAccent2)));
      }
    }
  }
  return detail;
}

}  // namespace

void PaintSky(TImage& cell, int row) {
  for (int y = 0; y < kBlockSize; ++y) {
    // SkyShade wants rows of the whole plane, so cell row 2 covers 64 to 95. The dither repeats
    // every 4 columns, so equal rows give identical cells.
    for (int x = 0; x < kBlockSize; ++x) cell.Set(x, y, Back(SkyShade(x, row * kBlockSize + y)));
  }
}

void PaintMountain(TImage& cell, int row, int topLeft, int topRight, bool shaded, int snowLine) {
  static constexpr int kSnowJag[8] = {0, 3, 5, 8, 8, 5, 3, 0};
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < kBlockSize; ++x) {
      const int depth = DepthBelow(x, y, topLeft, topRight);
      // Pixels above the ridge keep what the cell already holds, so the sky must be painted first.
      if (depth < 0) continue;
      int index = Texel(kRockTexture, x, y);
      // Texels of kFar drop to kFarDark and the others become kFar, so a face in shade keeps its
      // grain.
      if (shaded) index = index == kFar ? kFarDark : kFar;
      if (depth < 2 && !shaded) index = kFarLight;
      // Measured in plane rows, so the snow's border continues across cells. With a snow line at
      // 140, snow ends at row 139 in column 0 and at row 147 in column 3. It overrides the bright
      // crest.
      if (row * kBlockSize + y < snowLine + kSnowJag[x & 7]) index = shaded ? kCloudShade : kSnow;
      cell.Set(x, y, Back(index));
    }
  }
}

void PaintBuilding(TImage& cell, const TBuildingCell& building) {
  const int body = building.Shade != 0 ? kFar : kFarDark;
  const int dark = building.Shade != 0 ? kFarDark : kSkyTop;
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < kBlockSize; ++x) {
      int index = body;
      const bool windowPixel = (x & 7) >= 2 && (x & 7) <= 5 && (y & 7) >= 2 && (y & 7) <= 5;
      // Windows take the middle 4x4 pixels of a tile. A roof cell has none in its first tile row,
      // which belongs to the parapet.
      if (windowPixel && (!building.Roof || y >= 8)) {
        const auto window = static_cast<std::uint32_t>((y / 8) * 4 + x / 8);
        // Derived from nothing but Lights and the window's number 0-15, so equal cells come out
        // identical and can share patterns. With Lights 0, window 0 hashes to 0 and is lit.
        const std::uint32_t hash = (static_cast<std::uint32_t>(building.Lights) * 37u + window * 11u) * 2654435761u;
        index = ((hash >> 28) & 3) == 0 ? kGlow : dark;
      }
      if (building.Roof && y < 2) index = kFarLight;
      if (building.Roof && y == 2) index = dark;
      // The side edges come after the roof lines and win at the corners.
      if (building.EdgeLeft && x == 0) index = kFarLight;
      if (building.EdgeRight && x == kBlockSize - 1) index = dark;
      cell.Set(x, y, Back(index));
    }
  }
}

void PaintHillBand(TImage& cell) {
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < kBlockSize; ++x) cell.Set(x, y, Back(Texel(kCanopyTexture, x, y)));
  }
}

void PaintPillar(TImage& cell, bool capital) {
  for (int y = 0; y < kBlockSize; ++y) {
    for (int dx = 0; dx < kPillarWidth; ++dx) {
      int index = kSnow;  // the shaft: lit from the left, fluted, shaded on the right
      if (dx < 2) {
        index = kCloud;
      } else if (dx >= kPillarWidth - 1) {
        index = kFarDark;
      } else if (dx >= kPillarWidth - 4 || dx == 6 || dx == 10) {
        // The last column was already taken by the branch above, so this shades columns 12-14 and
        // the two flutes.
        index = kCloudShade;
      }
      // Rows 0-7 replace the shaft with horizontal mouldings. They are no wider than the shaft,
      // which keeps the capital inside the pillar's two tile columns.
      if (capital && y < 8) index = y < 2 ? kCloud : (y < 6 ? kSnow : (y == 6 ? kCloudShade : kFarDark));
      cell.Set(kPillarLeft + dx, y, Back(index));
    }
  }
}

void PaintGround(TImage& cell, const TGroundCell& ground) {
  static constexpr int kGrassWave[8] = {0, 2, 4, 3, 3, 4, 2, 0};
  static constexpr bool kBladeGap[8] = {false, true, false, false, false, false, true, false};
  static constexpr int kBedrockJag[8] = {3, 1, 0, 2, 2, 0, 1, 3};
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < kBlockSize; ++x) {
      const int depth = DepthBelow(x, y, ground.TopLeft, ground.TopRight);
      // Leaving out columns 1 and 6 of the topmost row breaks the surface into blades of grass.
      if (depth < 0 || (depth == 0 && kBladeGap[x & 7])) continue;
      // Distance from the cliff face. Without a wall it is 32, which no test below matches; if
      // both flags are set, the left one counts.
      const int wall = ground.WallLeft ? x : (ground.WallRight ? kBlockSize - 1 - x : kBlockSize);
      if ((wall == 0 && depth < 2) || (wall == 1 && depth < 1)) continue;  // a rounded lip
      // The grass ends 8 to 12 pixels down, measured from the surface, so it follows slopes. A
      // pixel at exactly this depth keeps kDirtDark and draws a dark seam above the dirt.
      const int grassDepth = 8 + kGrassWave[x & 7];
      int index = kDirtDark;
      if (depth < 2) {
        index = kGrassLight;
      } else if (depth < 6) {
        index = kGrass;
      } else if (depth < grassDepth) {
        index = kGrassDark;
      } else if (depth > grassDepth) {
        // Bedrock starts at rows 0-3 of the cell, not at a depth, so its ragged upper border stays
        // level under sloping ground.
        index = (ground.Bedrock && y >= kBedrockJag[x & 7]) ? Texel(kBedrockTexture, x, y) : Texel(kDirtTexture, x, y);
      }
      if (wall == 0) {
        index = kOutline;
      } else if (wall <= 2) {
        // Grass hangs 3 pixels further down along the two columns beside the outline.
        index = depth < grassDepth + 3 ? kGrassDark : kDirtDark;
      }
      cell.Set(x, y, Front(index));
    }
  }
}

void PaintBuriedDetail(TImage& cell, int detail) {
  // Details 1-4 are the four kinds and 5-8 their mirror images: detail 6 gives kind 1, a mirrored
  // boulder. The ground has to be in the cell already, because the art is stamped over it.
  const int kind = (detail - 1) % 4;
  TImage art = kind == 0 ? PaintPebbles() : kind == 1 ? PaintBoulder() : kind == 2 ? PaintRoot() : PaintCrystals();
  cell.Stamp(detail > 4 ? art.Mirrored() : art, 0, 0);
}

namespace {

// Only the platforms depend on the theme's style; other sprites change through the palette alone.
// A new sprite needs a case here, or it comes out as a blank single cell.
TImage PaintSprite(TSprite sprite, const TTheme& theme) {
  switch (sprite) {
    case TSprite::Cloud2: return PaintCloud(2);
    case TSprite::Cloud3: return PaintCloud(3);
    case TSprite::Sun: return PaintSun();
    case TSprite::Moon: return PaintMoon();
    case TSprite::HillBump2: return PaintHillBump(2);
    case TSprite::HillBump3: return PaintHillBump(3);
    case TSprite::Antenna: return PaintAntenna();
    case TSprite::PlatformLeft: return PaintPlatform(theme.Platforms, true);
    case TSprite::PlatformMiddle: return PaintPlatform(theme.Platforms, false);
    case TSprite::PlatformRight: return PaintPlatform(theme.Platforms, true).Mirrored();
    case TSprite::Bush: return PaintBush();
    case TSprite::Tree: return PaintTree();
    case TSprite::Rock: return PaintRock();
    case TSprite::Flowers: return PaintFlowers();
    case TSprite::Gem: return PaintGem();
    case TSprite::Goal: return PaintGoal();
    case TSprite::Count: break;
  }
  return TImage(kBlockSize, kBlockSize);
}

}  // namespace

TSpriteSheet::TSpriteSheet(const TTheme& theme) {
  // Painted in enum order, because Image uses the enum value as an index into images_.
  for (int sprite = 0; sprite < static_cast<int>(TSprite::Count); ++sprite) {
    images_.push_back(PaintSprite(static_cast<TSprite>(sprite), theme));
  }
}

}  // namespace zarquex::demo

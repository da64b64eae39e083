// The PNG encoder: the picture, its chunk classes and the chunk registry.
#pragma once

#include "pngwriter/ancillary.h"
#include "pngwriter/chunk.h"
#include "pngwriter/chunklist.h"
#include "pngwriter/chunkregistry.h"
#include "pngwriter/header.h"
#include "pngwriter/idat.h"
#include "pngwriter/palette.h"
#include "pngwriter/picture.h"
#include "pngwriter/textchunks.h"

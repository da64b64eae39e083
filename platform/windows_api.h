// The Windows API as the platform layer includes it: without the min/max
// macros that clash with the standard library, and without the rarely used
// parts of <windows.h>.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

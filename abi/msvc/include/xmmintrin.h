//===- abi/msvc/include/xmmintrin.h - The SSE intrinsics the headers use -*- C++ -*-===//
#pragma once

#define _MM_HINT_T0 3
#define _mm_prefetch(pAddress, nHint) __builtin_prefetch((pAddress), 0, (nHint))

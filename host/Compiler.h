//===- host/Compiler.h - The compilers' spellings of their extensions ---*- C++ -*-===//
//
// What the library asks of its compiler beyond the standard. g++ and clang, MinGW-w64's g++
// among them, spell it in gnu:: attributes and builtins; MSVC, and clang-cl in its place, in
// keywords, pragmas and intrinsics. MSVC skips an attribute of the gnu:: namespace with warning
// C5030, an error under /WX: such spellings go through the macros here.
//
//===----------------------------------------------------------------------------===//
#pragma once

/// EDITOR_FORCE_INLINE: declares an inline function that is inlined into every call, whatever
/// the optimiser's cost model says.
///
/// EDITOR_NOINLINE: keeps a function out of line in every caller.
///
/// EDITOR_COLD: marks a function as rarely called, so that the optimiser lays it, and the paths
/// to it, apart from the hot code.
///
/// EDITOR_USED: keeps a namespace-scope variable, and what its initialiser names, in the object
/// file although nothing reads it.
///
/// EDITOR_PREFETCH(p): fetches the cache line at `p` into every cache level, for reading. An
/// address that maps nothing, null included, does no harm.
///
/// EDITOR_INIT_EARLY: put before the definition of the one object of its file that may be
/// initialised at load. Its initialiser runs before those of every other file of the library.
///
/// EditorMultiplyFolded(a, b): the 128-bit product of `a` and `b`, its high and low halves
/// xor-ed together. One multiplication of the processor, whose result depends on every bit of
/// both.
#if defined(_MSC_VER)

#include <xmmintrin.h>

#define EDITOR_FORCE_INLINE __forceinline
#define EDITOR_NOINLINE __declspec(noinline)
// MSVC has no such hint; the [[unlikely]] of the call's branch keeps the path apart.
#define EDITOR_COLD
// MSVC has no such attribute, and the library needs none there: MSVC emits and exports each
// dllexport inline function, and its local statics, in every file that sees its definition. What
// is left is to keep the variable from warnings about it being unused.
#define EDITOR_USED [[maybe_unused]]
// The x86-64 instruction: the Windows build has no other target.
#define EDITOR_PREFETCH(p)                                                                         \
  _mm_prefetch(static_cast<const char *>(static_cast<const void *>(p)), _MM_HINT_T0)
// MSVC orders initialisers by the section that lists them, not object by object: init_seg(lib)
// lists those of the file that follow it in .CRT$XCL, which the C runtime runs after its own and
// the standard library's (.CRT$XCC, init_seg(compiler), reserved to them) and before the user
// ones of every other file (.CRT$XCU). Each use of the library's area draws warning C4073, which
// only says so.
#define EDITOR_INIT_EARLY                                                                          \
  __pragma(warning(push)) __pragma(warning(disable : 4073)) __pragma(init_seg(lib))                \
      __pragma(warning(pop))

// The compiler's intrinsic, declared as <intrin.h> declares it, without the rest of that header.
extern "C" unsigned __int64 _umul128(unsigned __int64 nMultiplier, unsigned __int64 nMultiplicand,
                                     unsigned __int64 *pHighProduct);
#pragma intrinsic(_umul128)

inline unsigned long long EditorMultiplyFolded(unsigned long long a,
                                               unsigned long long b) noexcept {
  unsigned long long nHigh = 0;
  const unsigned long long nLow = _umul128(a, b, &nHigh);
  return nLow ^ nHigh;
}

#else

#define EDITOR_FORCE_INLINE [[gnu::always_inline]] inline
#define EDITOR_NOINLINE [[gnu::noinline]]
#define EDITOR_COLD [[gnu::cold]]
#define EDITOR_USED [[gnu::used]]
#define EDITOR_PREFETCH(p) __builtin_prefetch(p)
// The other files' initialisers have the default priority, 65535; up to 100 are reserved to the
// implementation.
#define EDITOR_INIT_EARLY [[gnu::init_priority(1000)]]

inline unsigned long long EditorMultiplyFolded(unsigned long long a,
                                               unsigned long long b) noexcept {
  // -Wpedantic's complaint about the type is the point of the extension.
  __extension__ using UInt128 = unsigned __int128;
  const UInt128 nProduct = static_cast<UInt128>(a) * b;
  return static_cast<unsigned long long>(nProduct) ^
         static_cast<unsigned long long>(nProduct >> 64);
}

#endif

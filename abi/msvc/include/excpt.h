//===- abi/msvc/include/excpt.h - Structured exception handling, as MSVC declares it -*- C++
//-*-===//
//
// What a __try/__except filter uses: the code of the exception being filtered (a compiler
// intrinsic, valid only in the filter expression) and the filter's replies.
//
//===----------------------------------------------------------------------------===//
#pragma once

extern "C" unsigned long __cdecl _exception_code(void);

#define GetExceptionCode _exception_code

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0

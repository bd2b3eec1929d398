//===- bench/EmptyLibrary.cpp - A shared library with nothing to do at load ------===//

/// The one entry, so that the library is not empty of code.
extern "C" __attribute__((visibility("default"))) int EmptyLibraryEntry() {
  return 0;
}

// The miMATRIX a top-level miCOMPRESSED element holds.
#ifndef MATFILE_INFLATE_VARIABLE_H
#define MATFILE_INFLATE_VARIABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "element_reader.h"

namespace matfile {

// All of it, in one call of libdeflate (checksum verified). Its size comes
// from the inner tag and must be within deflate's greatest ratio of the
// compressed size, so a bomb is refused before anything is allocated. Data
// that ends cleanly before that size is kept (Octave overstates some).
// Data that inflates whole but whose Adler-32 is wrong or missing is kept
// too, with `unchecked` set: MATLAB's load does not check it, and files it
// reads with a bad one are about. Throws mxd::StreamError.
std::unique_ptr<uint8_t[]> inflate_whole(const mxd::ByteView &v, const mxd::Element &e, size_t &size, bool &unchecked);

// At most its first `want` bytes (fewer when the data ends), streaming,
// for reading an array's header without inflating its data.
std::unique_ptr<uint8_t[]> inflate_prefix(const mxd::ByteView &v, const mxd::Element &e, size_t want, size_t &size);

}  // namespace matfile

#endif

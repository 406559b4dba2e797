// Rebuilds an mxArray from the bytes of MATLAB's serialized value stream.
#ifndef MXDESERIALIZE_MXDESERIALIZE_H
#define MXDESERIALIZE_MXDESERIALIZE_H

#include <cstddef>

#include "mxdeserialize/mx_api.h"

// Answers a new array owned by the caller. A stream that can't be decoded
// goes to mxdeserialize_report(true, ...) after everything built so far has
// been destroyed; if that hook returns, the answer is NULL. C linkage: under
// MATLAB the plug-in takes this function from libmx, which exports it so.
extern "C" mxArray *mxDeserialize(const void *bytes, size_t count);

// The same for a host array of the stream's bytes (a uint8 or int8 vector),
// which lets the host make a large array whose stored bytes are already its
// elements straight from them (mxdeserialize_array_of_input). Ours alone:
// MATLAB's libmx has no such function.
mxArray *mxDeserializeArray(const mxArray *bytes);

// The one way the decoder speaks to its host. `fatal` is false for warnings
// (the value is still returned). The MEX build raises fatal reports with
// mexErrMsgIdAndTxt, which does not return; a test harness may return.
void mxdeserialize_report(bool fatal, const char *id, const char *message);

// Calls `function` of the host with `nargs` arguments, which stay the
// caller's, for what the mx API cannot make (containers.Map, function
// handles). Answers the call's one result, a new array, or NULL when the call
// failed; it must not raise an error of its own. It may throw the decoder's
// StreamError when the function is one of the decoder's own helpers and the
// host does not have it.
mxArray *mxdeserialize_call(const char *function, int nargs, mxArray *args[]);

// Makes the finished value the host's own before the decoder returns, so
// that memory running out while the host takes it over is still reported
// as the decoder's outOfMemory. Takes `value`; answers what to return, or
// NULL, with `value` destroyed, when memory ran out.
mxArray *mxdeserialize_hand_over(mxArray *value);

// A new real array of class `cls` (numeric, char or logical) and the given
// dimensions, whose every element the decoder then writes, made the way the
// host's own code makes arrays; or NULL to have the decoder make it through
// the mx API. A host that copies a plug-in's arrays when it takes them over
// (Octave) makes the large ones itself, so that they are never copied.
mxArray *mxdeserialize_new_array(mxClassID cls, mwSize ndims, const mwSize *dims);

// A new real numeric array of class `cls` and the given dimensions whose
// elements are, as the host holds them, the `count` bytes from `offset` of
// the caller's `input` array (mxDeserializeArray's); or NULL to have the
// decoder make and fill it.
mxArray *mxdeserialize_array_of_input(const mxArray *input, size_t offset, size_t count, mxClassID cls, mwSize ndims,
                                      const mwSize *dims);

#endif

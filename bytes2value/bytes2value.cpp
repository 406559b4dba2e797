// bytes2value(bytes): the value that a serialized byte stream encodes.
#include <cstdio>

#include "mxdeserialize/mxdeserialize.h"

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nlhs == 0 || nrhs == 0) return;
    const mxArray *in = prhs[0];
    // The element count is taken as the byte count, which is only true of
    // dense arrays of one-byte elements: a sparse array's data is its
    // non-zeros alone, containers have no data, and a stream read as
    // doubles (fread's default) holds eight bytes per stream byte.
    if (mxIsSparse(in) || !(mxIsNumeric(in) || mxIsChar(in) || mxIsLogical(in)))
        mexErrMsgIdAndTxt("bytes2value:badInput", "the input must be a uint8 vector of stream bytes, not a %s%s",
                          mxIsSparse(in) ? "sparse " : "", mxGetClassName(in));
    if (mxGetElementSize(in) != 1)
        mexErrMsgIdAndTxt("bytes2value:badInput",
                          "the input holds %s values, not bytes: read the stream as uint8, "
                          "as fread(fid, Inf, 'uint8=>uint8') does",
                          mxGetClassName(in));
    // The bytes are read in storage order, which is the stream's order only
    // for a row or a column: a matrix would be read down its columns.
    const mwSize nd = mxGetNumberOfDimensions(in);
    const mwSize *dims = mxGetDimensions(in);
    if (mxGetNumberOfElements(in) != 0 && (nd != 2 || (dims[0] != 1 && dims[1] != 1))) {
        char size[128];
        int at = std::snprintf(size, sizeof size, "%zu", static_cast<size_t>(dims[0]));
        for (mwSize k = 1; k < nd && at > 0 && static_cast<size_t>(at) < sizeof size; ++k)
            at += std::snprintf(size + at, sizeof size - at, "x%zu", static_cast<size_t>(dims[k]));
        mexErrMsgIdAndTxt("bytes2value:badInput", "the input must be a row or column of stream bytes, not a %s array",
                          size);
    }
#ifdef HAVE_OCTAVE
    // Ours: large arrays stored as held are made from the input itself.
    plhs[0] = mxDeserializeArray(in);
#else
    plhs[0] = mxDeserialize(mxGetData(in), mxGetNumberOfElements(in));
#endif
}

// The decoder's host calls in a MEX host. An error in the called function is
// trapped, so it comes back as NULL instead of unwinding through the decoder;
// only our own helper missing from the path is an error of its own, since
// no stream could then be decoded as it should.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "mxdeserialize/mxdeserialize.h"
#include "stream_error.h"

namespace {

bool host_knows(const char *function)
{
    mxArray *name = mxCreateString(function);
    if (!name) return true;  // can't tell: the call's failure stands as it is
    mxArray *out[1] = {nullptr};
    mxArray *failure = mexCallMATLABWithTrap(1, out, 1, &name, "exist");
    mxDestroyArray(name);
    bool known = true;
    if (failure)
        mxDestroyArray(failure);
    else if (out[0] && mxIsNumeric(out[0]) && mxGetNumberOfElements(out[0]) == 1)
        known = mxGetScalar(out[0]) != 0;
    if (out[0]) mxDestroyArray(out[0]);
    return known;
}

// The folder of the MEX file this code is linked into, where its helpers belong.
std::string own_folder()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&host_knows), &info) || !info.dli_fname) return "the MEX file's folder";
    std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

const char *numeric_class_name(mxClassID cls)
{
    switch (cls) {
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    default: return "double";
    }
}

// The same dimensions, trailing ones aside (the host drops them).
bool same_dims(const mxArray *a, mwSize ndims, const mwSize *dims)
{
    const mwSize na = mxGetNumberOfDimensions(a);
    const mwSize *da = mxGetDimensions(a);
    for (mwSize k = 0; k < na || k < ndims; ++k)
        if ((k < na ? da[k] : 1) != (k < ndims ? dims[k] : 1)) return false;
    return true;
}

}  // namespace

mxArray *mxdeserialize_call(const char *function, int nargs, mxArray *args[])
{
    mxArray *out[1] = {nullptr};
    mxArray *failure = mexCallMATLABWithTrap(1, out, nargs, args, function);
    if (!failure) return out[0];
    mxDestroyArray(failure);
    if (out[0]) mxDestroyArray(out[0]);
    if (std::strncmp(function, "__bytes2value_", 14) == 0 && !host_knows(function))
        throw mxd::StreamError{mxd::kMissingHelper, std::string("the helper function ") + function +
                                                        ".m is missing: it belongs beside the MEX file, in " +
                                                        own_folder()};
    return nullptr;
}

mxArray *mxdeserialize_hand_over(mxArray *value)
{
    // Octave turns a MEX file's arrays into values of its own when they are
    // handed back, after the call, where running out of memory is an error
    // of its own. Passed through the interpreter (merge(true, value, [])
    // answers value), they are turned here, and the answer is one of its
    // values already, which it takes over without a copy. The conversion
    // may throw out of the call rather than be trapped.
    mxArray *out = nullptr;
    mxArray *args[4] = {nullptr, nullptr, value, nullptr};
    try {
        args[0] = mxCreateString("merge");
        args[1] = mxCreateLogicalScalar(true);
        args[3] = mxCreateDoubleMatrix(0, 0, mxREAL);
        if (args[0] && args[1] && args[3]) {
            mxArray *failure = mexCallMATLABWithTrap(1, &out, 4, args, "builtin");
            if (failure) {
                mxDestroyArray(failure);
                out = nullptr;
            }
        }
    } catch (...) {  // as in host_new: Octave's allocation errors carry no identifier
        out = nullptr;
    }
    for (mxArray *a : args)
        if (a) mxDestroyArray(a);
    return out;
}

mxArray *mxdeserialize_new_array(mxClassID cls, mwSize ndims, const mwSize *dims)
{
    // Octave copies an array that a MEX file makes when it takes it over,
    // but not one that the interpreter made; above this size the copy costs
    // more than the call. The interpreter fills what it makes (zeros, false,
    // resize), which the decoder then overwrites.
    constexpr double kInterpreterAllocation = double(1 << 20);
    double bytes = cls == mxCHAR_CLASS || cls == mxLOGICAL_CLASS || cls == mxINT8_CLASS || cls == mxUINT8_CLASS ? 1
                   : cls == mxINT16_CLASS || cls == mxUINT16_CLASS                                            ? 2
                   : cls == mxSINGLE_CLASS || cls == mxINT32_CLASS || cls == mxUINT32_CLASS                   ? 4
                                                                                                               : 8;
    for (mwSize k = 0; k < ndims; ++k) bytes *= static_cast<double>(dims[k]);
    if (bytes < kInterpreterAllocation) return nullptr;

    mxArray *out = nullptr;
    mxArray *args[3] = {nullptr, nullptr, nullptr};
    try {
        mxArray *size = mxCreateDoubleMatrix(1, ndims, mxREAL);
        if (size)
            for (mwSize k = 0; k < ndims; ++k) mxGetPr(size)[k] = static_cast<double>(dims[k]);
        int nargs = 3;
        if (cls == mxLOGICAL_CLASS) {
            args[0] = mxCreateString("false");
            args[1] = size;
            nargs = 2;
        } else if (cls == mxCHAR_CLASS) {
            args[0] = mxCreateString("resize");
            args[1] = mxCreateString("");
            args[2] = size;
        } else {
            args[0] = mxCreateString("zeros");
            args[1] = size;
            args[2] = mxCreateString(numeric_class_name(cls));
        }
        bool made = true;
        for (int k = 0; k < nargs; ++k) made = made && args[k];
        if (made) {
            mxArray *failure = mexCallMATLABWithTrap(1, &out, nargs, args, "builtin");
            if (failure) {
                mxDestroyArray(failure);
                out = nullptr;
            }
        }
    } catch (...) {  // out of memory: the decoder's own attempt will say so
        out = nullptr;
    }
    for (mxArray *a : args)
        if (a) mxDestroyArray(a);
    // Only what was asked for is of use.
    if (out && (mxGetClassID(out) != cls || mxIsComplex(out) || mxIsSparse(out) || !mxGetData(out) ||
                !same_dims(out, ndims, dims))) {
        mxDestroyArray(out);
        out = nullptr;
    }
    return out;
}

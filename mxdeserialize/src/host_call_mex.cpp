// The decoder's host calls in a MEX host. An error in the called function is
// trapped, so it comes back as NULL instead of unwinding through the decoder;
// only our own helper missing from the path is an error of its own, since
// no stream could then be decoded as it should.
#include <dlfcn.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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

struct Destroy {
    void operator()(mxArray *a) const { mxDestroyArray(a); }
};
using Held = std::unique_ptr<mxArray, Destroy>;

// builtin(name, args...), so that no user function of that name answers: the
// result, or NULL when the call failed. Octave's turning the arguments into
// values of its own may throw out of the call (out of memory).
Held call_builtin(const char *name, std::initializer_list<mxArray *> args)
{
    Held fname(mxCreateString(name));
    if (!fname) return nullptr;
    std::vector<mxArray *> in{fname.get()};
    for (mxArray *a : args) {
        if (!a) return nullptr;
        in.push_back(a);
    }
    mxArray *out = nullptr;
    mxArray *failure = mexCallMATLABWithTrap(1, &out, static_cast<int>(in.size()), in.data(), "builtin");
    if (failure) {
        mxDestroyArray(failure);
        if (out) mxDestroyArray(out);
        return nullptr;
    }
    return Held(out);
}

Held dims_row(mwSize ndims, const mwSize *dims)
{
    Held row(mxCreateDoubleMatrix(1, ndims, mxREAL));
    if (row)
        for (mwSize k = 0; k < ndims; ++k) mxGetPr(row.get())[k] = static_cast<double>(dims[k]);
    return row;
}

// Octave copies an array that a MEX file makes when it takes it over, but
// not one that the interpreter made; above this size the copy costs more
// than the call.
constexpr double kInterpreterAllocation = double(1 << 20);

// What the host made is of use only when it is what was asked for.
Held checked(Held out, mxClassID cls, mwSize ndims, const mwSize *dims)
{
    if (out && (mxGetClassID(out.get()) != cls || mxIsComplex(out.get()) || mxIsSparse(out.get()) ||
                !mxGetData(out.get()) || !same_dims(out.get(), ndims, dims)))
        out.reset();
    return out;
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
    // values already, which it takes over without a copy.
    Held in(value), out;
    try {
        Held yes(mxCreateLogicalScalar(true)), none(mxCreateDoubleMatrix(0, 0, mxREAL));
        out = call_builtin("merge", {yes.get(), in.get(), none.get()});
    } catch (...) {  // as in host_new: Octave's allocation errors carry no identifier
        out.reset();
    }
    return out.release();
}

mxArray *mxdeserialize_new_array(mxClassID cls, mwSize ndims, const mwSize *dims)
{
    // The interpreter fills what it makes (zeros, false, resize); the
    // decoder then overwrites it.
    double bytes = cls == mxCHAR_CLASS || cls == mxLOGICAL_CLASS || cls == mxINT8_CLASS || cls == mxUINT8_CLASS ? 1
                   : cls == mxINT16_CLASS || cls == mxUINT16_CLASS                                            ? 2
                   : cls == mxSINGLE_CLASS || cls == mxINT32_CLASS || cls == mxUINT32_CLASS                   ? 4
                                                                                                               : 8;
    for (mwSize k = 0; k < ndims; ++k) bytes *= static_cast<double>(dims[k]);
    if (bytes < kInterpreterAllocation) return nullptr;
    Held out;
    try {
        Held size = dims_row(ndims, dims);
        if (cls == mxLOGICAL_CLASS) {
            out = call_builtin("false", {size.get()});
        } else if (cls == mxCHAR_CLASS) {
            Held none(mxCreateString(""));
            out = call_builtin("resize", {none.get(), size.get()});
        } else {
            Held name(mxCreateString(numeric_class_name(cls)));
            out = call_builtin("zeros", {size.get(), name.get()});
        }
    } catch (...) {  // out of memory: the decoder's own attempt will say so
        out.reset();
    }
    return checked(std::move(out), cls, ndims, dims).release();
}

mxArray *mxdeserialize_array_of_input(const mxArray *input, size_t offset, size_t count, mxClassID cls, mwSize ndims,
                                      const mwSize *dims)
{
    // reshape(typecast(input(offset + 1 : offset + count), class), dims):
    // indexing a vector with a range is a view of it, so the one copy is
    // typecast's. A range is a range only while Octave keeps ranges lazy;
    // otherwise the index alone would take 8 bytes per byte.
    if (count < kInterpreterAllocation || !(mxIsUint8(input) || mxIsInt8(input))) return nullptr;
    Held out;
    try {
        Held lazy = call_builtin("optimize_range", {});
        if (!lazy || !mxIsLogicalScalarTrue(lazy.get())) return nullptr;
        Held from(mxCreateDoubleScalar(static_cast<double>(offset) + 1));
        Held to(mxCreateDoubleScalar(static_cast<double>(offset + count)));
        Held range = call_builtin("colon", {from.get(), to.get()});
        const char *fields[] = {"type", "subs"};
        Held index(mxCreateStructMatrix(1, 1, 2, fields));
        Held subs(mxCreateCellMatrix(1, 1));
        Held paren(mxCreateString("()"));
        if (!range || !index || !subs || !paren) return nullptr;
        mxSetCell(subs.get(), 0, range.release());
        mxSetFieldByNumber(index.get(), 0, 0, paren.release());
        mxSetFieldByNumber(index.get(), 0, 1, subs.release());
        Held slice = call_builtin("subsref", {const_cast<mxArray *>(input), index.get()});
        Held name(mxCreateString(numeric_class_name(cls)));
        Held cast = slice ? call_builtin("typecast", {slice.get(), name.get()}) : nullptr;
        Held size = dims_row(ndims, dims);
        if (cast) out = call_builtin("reshape", {cast.get(), size.get()});
    } catch (...) {  // out of memory: the decoder's own attempt will say so
        out.reset();
    }
    return checked(std::move(out), cls, ndims, dims).release();
}

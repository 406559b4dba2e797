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

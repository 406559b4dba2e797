// v7.3 MAT files with the HDF5 library replaced by a stand-in over the input
// (fuzz/h5image): everything ours above the library, from MATLAB's layout to
// the decoded values, against the in-process mx stand-in. The file is listed,
// loaded whole, and loaded by the name of each variable; every value is
// walked and destroyed, and nothing may be left alive.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "h5image.h"
#include "hdf5_library.h"
#include "mxdeserialize/mxdeserialize.h"
#include "v73_file.h"

namespace {

volatile uint64_t sink;

[[noreturn]] void fault(const char *what)
{
    std::fprintf(stderr, "v73_fuzz: %s\n", what);
    std::abort();
}

void walk(const mxArray *a, int depth)
{
    if (!a) fault("a cell or struct slot left empty");
    if (depth > 2000) fault("result nested deeper than the decoder allows");
    const size_t n = mxGetNumberOfElements(a);
    const mxClassID cls = mxGetClassID(a);
    if (cls == mxCELL_CLASS) {
        for (size_t i = 0; i < n; ++i) walk(mxGetCell(a, static_cast<mwIndex>(i)), depth + 1);
        return;
    }
    if (cls == mxSTRUCT_CLASS) {
        const int nf = mxGetNumberOfFields(a);
        for (size_t i = 0; nf > 0 && i < n; ++i)
            for (int f = 0; f < nf; ++f) walk(mxGetFieldByNumber(a, static_cast<mwIndex>(i), f), depth + 1);
        return;
    }
    const size_t es = mxGetElementSize(a);
    size_t count = n;
    if (mxIsSparse(a)) {
        const mwSize m = mxGetM(a), cols = mxGetN(a);
        const mwIndex *ir = mxGetIr(a), *jc = mxGetJc(a);
        if (jc[0] != 0) fault("sparse column starts do not begin at 0");
        for (mwSize c = 0; c < cols; ++c) {
            if (jc[c + 1] < jc[c] || jc[c + 1] > mxGetNzmax(a)) fault("sparse column starts out of order");
            for (mwIndex k = jc[c]; k < jc[c + 1]; ++k)
                if (ir[k] < 0 || ir[k] >= m || (k > jc[c] && ir[k] <= ir[k - 1])) fault("sparse row index out of order");
        }
        count = static_cast<size_t>(jc[cols]);
    }
    const uint8_t *p = static_cast<const uint8_t *>(mxGetData(a));
    uint64_t s = 0;
    for (size_t i = 0; i < count * es; ++i) s += p[i];
    if (mxIsComplex(a)) {
        const uint8_t *q = static_cast<const uint8_t *>(mxGetImagData(a));
        for (size_t i = 0; i < count * es; ++i) s += q[i];
    }
    if (cls == mxLOGICAL_CLASS)
        for (size_t i = 0; i < count; ++i)
            if (p[i] > 1) fault("logical value not 0 or 1");
    sink = sink + s;
}

}  // namespace

// Nothing reaches the host here: warnings are collected, errors thrown.
void mxdeserialize_report(bool, const char *, const char *) { fault("the decoder reported to the host itself"); }

// The host's functions (containers.Map, function handles) stand in as a
// copy of the last argument, and fail for an odd first argument.
mxArray *mxdeserialize_call(const char *function, int nargs, mxArray *args[])
{
    if (!function || !*function || nargs < 1) fault("host call without a function or arguments");
    for (int i = 0; i < nargs; ++i) walk(args[i], 0);
    if (mxGetNumberOfElements(args[0]) % 2 == 1) return nullptr;
    return mxDuplicateArray(args[nargs - 1]);
}

mxArray *mxdeserialize_hand_over(mxArray *value) { return value; }
mxArray *mxdeserialize_new_array(mxClassID, mwSize, const mwSize *) { return nullptr; }
mxArray *mxdeserialize_array_of_input(const mxArray *, size_t, size_t, mxClassID, mwSize, const mwSize *)
{
    return nullptr;
}

// Files by name never reach the library here.
std::unique_ptr<matfile::Hdf5Reader> matfile::open_hdf5(const std::string &)
{
    throw Hdf5Error{"no HDF5 library in this harness"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace matfile;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    const FileBytes f = FileBytes::adopt("fuzz.mat", std::move(copy), size);
    h5image::ImageReader h5(f.data(), f.size());
    std::vector<std::string> names;
    try {
        Report report;
        for (const VariableInfo &v : v73_whos(h5, f, report)) {
            if (v.name.empty() || v.cls.empty()) fault("a listed variable without a name or class");
            // A name holding * or ? would be taken as a pattern.
            if (v.name.find_first_of("*?") == std::string::npos) names.push_back(v.name);
        }
        Loaded all;
        v73_load(h5, f, Selection(), all, report);
        for (size_t i = 0; i < all.size(); ++i) {
            mxArray *a = all.release(i);
            walk(a, 0);
            mxDestroyArray(a);
        }
    } catch (const Error &) {
    } catch (const std::bad_alloc &) {
    }
    for (size_t i = 0; i < names.size() && i < 4; ++i) {
        try {
            Report report;
            Loaded one;
            v73_load(h5, f, Selection({names[i]}), one, report);
            if (one.size() > 1) fault("more than the variable asked for");
        } catch (const Error &e) {
            if (e.id.compare(0, 8, "matload:") != 0 || e.message.empty()) fault("an error without a matload: id");
        } catch (const std::bad_alloc &) {
        }
    }
    if (mxstub_live_arrays() != 0) fault("arrays left alive after the call");
    return 0;
}

// Arbitrary bytes as a whole MAT file through matload's and matwhos's
// containers, against the in-process mx stand-in: every variable loaded is
// walked (its storage read, a sparse array's structure checked) and
// destroyed; a listing must name what a load of the same bytes could give.
// Failures must come back as matload's own errors, never as anything else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "matfile/matfile.h"
#include "mxdeserialize/mxdeserialize.h"

namespace {

volatile uint64_t sink;

[[noreturn]] void fault(const char *what)
{
    std::fprintf(stderr, "matfile_fuzz: %s\n", what);
    std::abort();
}

void touch(const void *p, size_t bytes)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    uint64_t s = 0;
    for (size_t i = 0; i < bytes; ++i) s += b[i];
    sink = sink + s;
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
        for (int f = 0; f < nf; ++f) touch(mxGetFieldNameByNumber(a, f), std::strlen(mxGetFieldNameByNumber(a, f)));
        for (size_t i = 0; nf > 0 && i < n; ++i)
            for (int f = 0; f < nf; ++f) walk(mxGetFieldByNumber(a, static_cast<mwIndex>(i), f), depth + 1);
        return;
    }
    const size_t es = mxGetElementSize(a);
    if (mxIsSparse(a)) {
        const mwSize m = mxGetM(a), cols = mxGetN(a), nzmax = mxGetNzmax(a);
        const mwIndex *ir = mxGetIr(a), *jc = mxGetJc(a);
        if (jc[0] != 0) fault("sparse column starts do not begin at 0");
        for (mwSize c = 0; c < cols; ++c) {
            if (jc[c + 1] < jc[c] || jc[c + 1] > nzmax) fault("sparse column starts out of order or past nzmax");
            for (mwIndex k = jc[c]; k < jc[c + 1]; ++k)
                if (ir[k] < 0 || ir[k] >= m || (k > jc[c] && ir[k] <= ir[k - 1]))
                    fault("sparse row index out of range or order");
        }
        touch(mxGetData(a), static_cast<size_t>(jc[cols]) * es);
        if (mxIsComplex(a)) touch(mxGetImagData(a), static_cast<size_t>(jc[cols]) * es);
        return;
    }
    touch(mxGetData(a), n * es);
    if (mxIsComplex(a)) touch(mxGetImagData(a), n * es);
    if (cls == mxLOGICAL_CLASS)
        for (size_t k = 0; k < n; ++k)
            if (static_cast<const uint8_t *>(mxGetData(a))[k] > 1) fault("logical value not 0 or 1");
}

void check_message(const std::string &id, const std::string &text)
{
    if (id.compare(0, 8, "matload:") != 0 || id.size() == 8) fault("a message without a matload: identifier");
    if (text.empty()) fault("a message without text");
    touch(text.data(), text.size());
}

}  // namespace

// The containers never call the stream entry point; a report would mean one did.
void mxdeserialize_report(bool, const char *, const char *)
{
    fault("the stream entry point's report hook called from a file");
}

// The host's functions stand in as a copy of the last argument, and fail
// when the first has an odd number of elements, so both outcomes are taken.
mxArray *mxdeserialize_call(const char *function, int nargs, mxArray *args[])
{
    if (!function || !*function || nargs < 1) fault("host call without a function or arguments");
    for (int i = 0; i < nargs; ++i) walk(args[i], 0);
    if (mxGetNumberOfElements(args[0]) % 2 == 1) return nullptr;
    return mxDuplicateArray(args[nargs - 1]);
}

// The value stays the stand-in's own, and every array is made through it.
mxArray *mxdeserialize_hand_over(mxArray *value) { return value; }
mxArray *mxdeserialize_new_array(mxClassID, mwSize, const mwSize *) { return nullptr; }
mxArray *mxdeserialize_array_of_input(const mxArray *, size_t, size_t, mxClassID, mwSize, const mwSize *)
{
    return nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> listed;
    {
        matfile::Report report;
        try {
            for (const matfile::VariableInfo &v : matfile::whos_bytes("fuzz.mat", data, size, report)) {
                if (v.name.empty()) fault("a listed variable without a name");
                listed.push_back(v.name);
            }
        } catch (const matfile::Error &e) {
            check_message(e.id, e.message);
        } catch (const std::bad_alloc &) {
        }
        for (const matfile::Message &m : report.warnings) check_message(m.id, m.text);
    }
    // All variables, then the first listed one by name (the path that reads
    // a compressed variable's name alone and makes a failure an error).
    for (int pass = 0; pass < (listed.empty() ? 1 : 2); ++pass) {
        matfile::Report report;
        matfile::Loaded loaded;
        try {
            matfile::Selection which = pass ? matfile::Selection({listed[0]}) : matfile::Selection();
            matfile::load_bytes("fuzz.mat", data, size, which, loaded, report);
        } catch (const matfile::Error &e) {
            check_message(e.id, e.message);
        } catch (const std::bad_alloc &) {
        }
        for (const matfile::Message &m : report.warnings) check_message(m.id, m.text);
        for (size_t i = 0; i < loaded.size(); ++i) {
            if (loaded.name(i).empty()) fault("a loaded variable without a name");
            mxArray *v = loaded.release(i);
            walk(v, 0);
            mxDestroyArray(v);
        }
    }
    return 0;
}

// matwhos(FILE): the variables of a MAT file as whos -file lists them,
// read without decoding their data.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "matfile/matfile.h"

namespace {

bool text_arg(const mxArray *a, std::string &out)
{
    if (!mxIsChar(a) || (mxGetNumberOfElements(a) != 0 && mxGetM(a) != 1)) return false;
    char *s = mxArrayToString(a);
    if (!s) return false;
    out = s;
    mxFree(s);
    return true;
}

std::string size_text(const std::vector<uint64_t> &dims)
{
    std::string s;
    for (size_t i = 0; i < dims.size(); ++i) s += (i ? "x" : "") + std::to_string(dims[i]);
    return s;
}

mxArray *info_struct(const std::vector<matfile::VariableInfo> &vars)
{
    const char *fields[] = {"name", "size", "bytes", "class", "global", "sparse", "complex", "nesting", "persistent"};
    mxArray *s = mxCreateStructMatrix(vars.size(), 1, 9, fields);
    for (size_t i = 0; i < vars.size(); ++i) {
        const matfile::VariableInfo &v = vars[i];
        const mwIndex k = static_cast<mwIndex>(i);
        mxSetFieldByNumber(s, k, 0, mxCreateString(v.name.c_str()));
        mxArray *dims = mxCreateDoubleMatrix(1, v.dims.size(), mxREAL);
        for (size_t d = 0; d < v.dims.size(); ++d) mxGetPr(dims)[d] = static_cast<double>(v.dims[d]);
        mxSetFieldByNumber(s, k, 1, dims);
        mxSetFieldByNumber(s, k, 2, mxCreateDoubleScalar(static_cast<double>(v.bytes)));
        mxSetFieldByNumber(s, k, 3, mxCreateString(v.cls.c_str()));
        mxSetFieldByNumber(s, k, 4, mxCreateLogicalScalar(v.global));
        mxSetFieldByNumber(s, k, 5, mxCreateLogicalScalar(v.sparse));
        mxSetFieldByNumber(s, k, 6, mxCreateLogicalScalar(v.complex));
        const char *nest[] = {"function", "level"};
        mxArray *nesting = mxCreateStructMatrix(1, 1, 2, nest);
        mxSetFieldByNumber(nesting, 0, 0, mxCreateString(""));
        mxSetFieldByNumber(nesting, 0, 1, mxCreateDoubleScalar(1));
        mxSetFieldByNumber(s, k, 7, nesting);
        mxSetFieldByNumber(s, k, 8, mxCreateLogicalScalar(false));
    }
    return s;
}

void print_table(const std::vector<matfile::VariableInfo> &vars)
{
    size_t wn = 4, ws = 4, wb = 5;
    for (const matfile::VariableInfo &v : vars) {
        wn = std::max(wn, v.name.size());
        ws = std::max(ws, size_text(v.dims).size());
        wb = std::max(wb, std::to_string(v.bytes).size());
    }
    mexPrintf("  %-*s   %*s   %*s  %s\n\n", int(wn), "Name", int(ws), "Size", int(wb), "Bytes", "Class");
    for (const matfile::VariableInfo &v : vars) {
        std::string attrs;
        if (v.global) attrs += "global ";
        if (v.sparse) attrs += "sparse ";
        if (v.complex) attrs += "complex ";
        mexPrintf("  %-*s   %*s   %*s  %s%s%s\n", int(wn), v.name.c_str(), int(ws), size_text(v.dims).c_str(), int(wb),
                  std::to_string(v.bytes).c_str(), v.cls.c_str(), attrs.empty() ? "" : "  ",
                  attrs.empty() ? "" : attrs.substr(0, attrs.size() - 1).c_str());
    }
    mexPrintf("\n");
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    std::string path;
    if (nrhs != 1 || !text_arg(prhs[0], path))
        mexErrMsgIdAndTxt("matload:badInput", "usage: INFO = matwhos(FILE), FILE a char row");
    std::string id, message;
    {
        matfile::Report report;
        std::vector<matfile::VariableInfo> vars;
        try {
            vars = matfile::whos(path, report);
        } catch (const matfile::Error &e) {
            id = e.id;
            message = e.message;
        } catch (const std::bad_alloc &) {
            id = "matload:outOfMemory";
            message = path + ": out of memory while listing";
        }
        if (id.empty()) {
            for (const matfile::Message &w : report.warnings) mexWarnMsgIdAndTxt(w.id.c_str(), "%s", w.text.c_str());
            if (nlhs > 0)
                plhs[0] = info_struct(vars);
            else
                print_table(vars);
            return;
        }
    }
    mexErrMsgIdAndTxt(id.c_str(), "%s", message.c_str());
}

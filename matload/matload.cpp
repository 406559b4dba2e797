// matload(FILE, NAME...): the variables of a MAT file, as a struct or, with
// no output, in the caller's workspace.
#include <cctype>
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

// A name the workspace can hold.
bool is_variable_name(const std::string &s)
{
    if (s.empty() || s.size() > 63 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    std::string path;
    if (nrhs < 1 || !text_arg(prhs[0], path))
        mexErrMsgIdAndTxt("matload:badInput", "usage: S = matload(FILE, NAME, ...), FILE and each NAME a char row");
    std::vector<std::string> names;
    for (int k = 1; k < nrhs; ++k) {
        std::string n;
        if (!text_arg(prhs[k], n)) mexErrMsgIdAndTxt("matload:badInput", "argument %d is not a char row", k + 1);
        if (n == "-mat") continue;  // the only format we read
        if (!n.empty() && n[0] == '-') mexErrMsgIdAndTxt("matload:badInput", "unknown option '%s'", n.c_str());
        names.push_back(n);
    }

    // The host's error call does not return: everything is freed first.
    std::string id, message;
    {
        matfile::Report report;
        matfile::Loaded loaded;
        try {
            matfile::load(path, matfile::Selection(names), loaded, report);
        } catch (const matfile::Error &e) {
            id = e.id;
            message = e.message;
        } catch (const std::bad_alloc &) {
            id = "matload:outOfMemory";
            message = path + ": out of memory while loading";
        }
        if (id.empty()) {
            for (const matfile::Message &w : report.warnings) mexWarnMsgIdAndTxt(w.id.c_str(), "%s", w.text.c_str());
            if (nlhs > 0) {
                std::vector<const char *> fields(loaded.size());
                for (size_t i = 0; i < loaded.size(); ++i) fields[i] = loaded.name(i).c_str();
                mxArray *s = mxCreateStructMatrix(1, 1, static_cast<int>(fields.size()), fields.data());
                for (size_t i = 0; i < loaded.size(); ++i)
                    mxSetFieldByNumber(s, 0, static_cast<int>(i), loaded.release(i));
                plhs[0] = s;
            } else {
                for (size_t i = 0; i < loaded.size(); ++i) {
                    if (!is_variable_name(loaded.name(i))) {
                        mexWarnMsgIdAndTxt("matload:badName",
                                           "%s: variable '%s' not defined: not a valid variable name (load it into a struct)",
                                           path.c_str(), loaded.name(i).c_str());
                        continue;
                    }
                    mxArray *v = loaded.release(i);
                    mexPutVariable("caller", loaded.name(i).c_str(), v);
                    mxDestroyArray(v);
                }
            }
            return;
        }
    }
    mexErrMsgIdAndTxt(id.c_str(), "%s", message.c_str());
}

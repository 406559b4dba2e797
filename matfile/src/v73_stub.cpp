#include "v73_file.h"

namespace matfile {

void v73_load(const FileBytes &f, const Selection &, Loaded &, Report &)
{
    bad_file(f.path(), "a v7.3 (HDF5) MAT file, which this version cannot read; "
                       "save it in MATLAB with -v7 to read it here", 124);
}

std::vector<VariableInfo> v73_whos(const FileBytes &f, Report &report)
{
    Loaded none;
    v73_load(f, Selection(), none, report);
    return {};
}

}  // namespace matfile

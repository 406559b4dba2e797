#include "level5_file.h"

namespace matfile {

std::vector<VariableInfo> level5_whos(const FileBytes &f, Report &)
{
    bad_file(f.path(), "listing Level 5 files is not done yet", 0);
}

}  // namespace matfile

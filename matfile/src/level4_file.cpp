#include "level4_file.h"

namespace matfile {

bool level4_matrix_at_start(const FileBytes &) { return false; }

void level4_load(const FileBytes &f, const Selection &, Loaded &, Report &)
{
    bad_file(f.path(), "Level 4 MAT files are not read yet", 0);
}

std::vector<VariableInfo> level4_whos(const FileBytes &f, Report &)
{
    bad_file(f.path(), "Level 4 MAT files are not read yet", 0);
}

}  // namespace matfile

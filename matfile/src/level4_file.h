// Level 4 files: matrices one after the other, each a 20-byte header
// (type code, rows, columns, imaginary flag, name length), the name, the
// real part and the imaginary part, in the byte order the type code names.
#ifndef MATFILE_LEVEL4_FILE_H
#define MATFILE_LEVEL4_FILE_H

#include <vector>

#include "file_bytes.h"
#include "matfile/matfile.h"

namespace matfile {

// Whether the file begins with one whole, valid Level 4 matrix.
bool level4_matrix_at_start(const FileBytes &f);

void level4_load(const FileBytes &f, const Selection &which, Loaded &out, Report &report);
std::vector<VariableInfo> level4_whos(const FileBytes &f, Report &report);

}  // namespace matfile

#endif

// v7.3 files (HDF5 with a 512-byte user block). Until a reader lands,
// v73_stub.cpp refuses them with a clear message.
#ifndef MATFILE_V73_FILE_H
#define MATFILE_V73_FILE_H

#include <vector>

#include "file_bytes.h"
#include "matfile/matfile.h"

namespace matfile {

void v73_load(const FileBytes &f, const Selection &which, Loaded &out, Report &report);
std::vector<VariableInfo> v73_whos(const FileBytes &f, Report &report);

}  // namespace matfile

#endif

// v7.3 files (HDF5 with a 512-byte user block), read through the HDF5
// library (v73_file.cpp).
#ifndef MATFILE_V73_FILE_H
#define MATFILE_V73_FILE_H

#include <vector>

#include "file_bytes.h"
#include "hdf5_reader.h"
#include "matfile/matfile.h"

namespace matfile {

void v73_load(const FileBytes &f, const Selection &which, Loaded &out, Report &report);
std::vector<VariableInfo> v73_whos(const FileBytes &f, Report &report);

// The same over HDF5 reads already open: the library's, or a stand-in's.
void v73_load(Hdf5Reader &h5, const FileBytes &f, const Selection &which, Loaded &out, Report &report);
std::vector<VariableInfo> v73_whos(Hdf5Reader &h5, const FileBytes &f, Report &report);

}  // namespace matfile

#endif

// The HDF5 reads of a v7.3 MAT file, answered by the HDF5 C library.
#ifndef MATFILE_HDF5_LIBRARY_H
#define MATFILE_HDF5_LIBRARY_H

#include <memory>
#include <string>

#include "hdf5_reader.h"

namespace matfile {

// Opens `path` read-only. While it is open the library prints no error
// stack and loads no filter plug-ins; both settings are the process's, so
// they are put back when it closes.
std::unique_ptr<Hdf5Reader> open_hdf5(const std::string &path);

}  // namespace matfile

#endif

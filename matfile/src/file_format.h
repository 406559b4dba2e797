// What a file's first bytes say it is.
#ifndef MATFILE_FILE_FORMAT_H
#define MATFILE_FILE_FORMAT_H

#include "file_bytes.h"

namespace matfile {

enum class Format { kLevel4, kLevel5, kV73, kGzip };

// Throws Error (matload:badFile) when the file is none of them.
Format detect_format(const FileBytes &f);

}  // namespace matfile

#endif

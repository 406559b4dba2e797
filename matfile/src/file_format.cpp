// The formats are told apart by their first bytes:
//
//   1F 8B ...                         a gzip stream around a whole MAT file
//   a zero among bytes 0..3           Level 4: the first int32 is a type code
//   text ... | offset | ver | IM/MI   Level 5 (128-byte header); version
//                                     0x0200 with the HDF5 signature at 512
//                                     is v7.3
//
// A Level 5 header whose text begins with a zero byte is taken as Level 4
// only when a whole Level 4 matrix is really there.
#include "file_format.h"

#include <cstring>

#include "level4_file.h"

namespace matfile {

Format detect_format(const FileBytes &f)
{
    const uint8_t *b = f.data();
    const size_t n = f.size();
    if (n == 0) bad_file(f.path(), "empty file, not a MAT file", 0);
    if (n >= 2 && b[0] == 0x1F && b[1] == 0x8B) return Format::kGzip;
    const bool level5_mark = n >= 128 && ((b[126] == 'I' && b[127] == 'M') || (b[126] == 'M' && b[127] == 'I'));
    const bool zero_in_first4 = n >= 4 && (b[0] == 0 || b[1] == 0 || b[2] == 0 || b[3] == 0);
    if (zero_in_first4 && (!level5_mark || level4_matrix_at_start(f))) return Format::kLevel4;
    if (level5_mark) {
        const bool big = b[126] == 'M';
        const unsigned version = big ? unsigned(b[124]) << 8 | b[125] : unsigned(b[125]) << 8 | b[124];
        static const uint8_t kHdf5[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
        if (version == 0x0200 && n >= 520 && std::memcmp(b + 512, kHdf5, 8) == 0) return Format::kV73;
        return Format::kLevel5;
    }
    if (n < 128 && n >= 4 && !zero_in_first4)
        bad_file(f.path(), "not a MAT file: " + std::to_string(n) + " bytes, a Level 5 header alone needs 128", 0);
    if (n >= 4 && zero_in_first4) return Format::kLevel4;
    bad_file(f.path(), "not a MAT file: no Level 5 header (bytes 126..127 are not IM or MI) and no Level 4 matrix", 0);
}

}  // namespace matfile

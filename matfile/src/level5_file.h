// A Level 5 file (MATLAB's -v6 and -v7): the 128-byte header, then
// top-level elements to the end of the file, each a variable (miMATRIX,
// or miCOMPRESSED around one), one of them possibly the subsystem.
#ifndef MATFILE_LEVEL5_FILE_H
#define MATFILE_LEVEL5_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "element_reader.h"
#include "file_bytes.h"
#include "matfile/matfile.h"

namespace matfile {

constexpr size_t kLevel5HeaderSize = 128;

struct Level5Header {
    bool swap;             // the file's byte order is not the host's
    uint16_t version;
    bool offset_given;     // bytes 116..123 hold a position, not zeros or spaces
    uint64_t subsystem_offset;
};

Level5Header read_level5_header(const FileBytes &f, Report &report);

// One top-level element. `count` is cut to the file's end when the file
// ends inside the element (`cut`).
struct TopElement {
    size_t at;
    uint32_t type;  // miMATRIX or miCOMPRESSED
    size_t count;
    bool cut;
    size_t next;    // where the element after it begins
};

// Every top-level element in file order. Where the sequence breaks (a tag
// that is no element, a file cut inside a tag) the walk stops there with a
// warning; elements of other types are passed over with a warning.
std::vector<TopElement> top_elements(const FileBytes &f, const mxd::ByteView &v, Report &report);

// A variable's own bytes: the file's, or those inflated from it.
struct VariableBytes {
    mxd::ByteView view;
    mxd::Element matrix;  // the miMATRIX element in `view`
    std::unique_ptr<uint8_t[]> inflated;
    bool unchecked = false;  // inflated whole, but its checksum is wrong or missing
};

// Throws mxd::StreamError when the element cannot be inflated or holds no
// miMATRIX. `prefix` > 0 inflates at most that many bytes (for reading the
// array's header only); the element is then clamped to them.
void variable_bytes(const mxd::ByteView &file, const TopElement &e, VariableBytes &out, size_t prefix = 0);

// The array name of a miMATRIX element ("" for none, or an empty element).
// Throws mxd::StreamError when the header is malformed.
std::string array_name(const mxd::ByteView &v, const mxd::Element &matrix);

// How much of a compressed variable is inflated to read its header alone.
constexpr size_t kHeaderPrefix = 4096;

// The array name of a top-level element; throws mxd::StreamError.
std::string element_name(const mxd::ByteView &file, const TopElement &e);

// Which element is the subsystem: the one the header names, when it is an
// unnamed element; else the last element, when unnamed. SIZE_MAX for none.
size_t find_subsystem(const FileBytes &f, const Level5Header &h, const mxd::ByteView &file,
                      const std::vector<TopElement> &elems, Report &report);

// "variable 'x'" or "the element at byte N", for messages.
std::string variable_label(const std::string &name, size_t at);

// Lists arrays given as Level 5 elements as level5_whos does, objects' sizes
// from the subsystem element at `at` of `file` (none when `at` is past its
// end): the v7.3 listing, once a variable has been rewritten so.
class Level5Lister {
public:
    Level5Lister(const mxd::ByteView &file, size_t at);
    ~Level5Lister();
    // Fills `info` but for its name; throws mxd::StreamError.
    void measure(const mxd::ByteView &v, const mxd::Element &matrix, VariableInfo &info);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace matfile

#endif

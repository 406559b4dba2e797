// MATLAB's values in a v7.3 file rewritten as the Level 5 elements the
// stream decoder reads, so that one decoder, and one object builder, serve
// both containers.
#ifndef MATFILE_V73_TRANSCODE_H
#define MATFILE_V73_TRANSCODE_H

#include <cstdint>
#include <string>
#include <vector>

#include "level5_writer.h"
#include "v73_node.h"

namespace matfile {

// A numeric, char or logical class: how HDF5 stores one element and what
// the Level 5 form of the array is.
struct V73Class {
    const char *name;
    uint32_t stream_class;  // Level 5 array class
    uint32_t data_type;     // Level 5 data element type
    H5Atom atom;            // the element as MATLAB stores it
    bool logical;
};

// Null for any other class name.
const V73Class *v73_class(const std::string &name);

// Checks the dataset `n` as an array of class `c`: its type (a real/imag
// compound makes it complex), dataspace and size. Answers the MATLAB dims.
void v73_array_shape(V73File &f, const V73Node &n, const V73Class &c, const std::string &where,
                     std::vector<uint64_t> &dims, uint64_t &numel, bool &complex);

class V73Transcoder {
public:
    // `shape_only` leaves out the data of numeric, char and logical arrays
    // (their elements say zero bytes): what a listing needs, read without
    // reading the bulk of the file.
    explicit V73Transcoder(V73File &f, bool shape_only = false) : f_(f), shape_only_(shape_only) {}

    // Appends the miMATRIX of the value `n` (read by f.node) to `w`.
    void value(const V73Node &n, const std::string &where, int depth, Level5Writer &w);

    // True once a value written holds an MCOS object or a function handle,
    // which only the object builder can finish.
    bool needs_objects() const { return needs_objects_; }

    // Appends the Level 5 subsystem element made from /#subsystem#: a uint8
    // array whose bytes are a stream holding a struct with a field per type
    // system. False when the file has none.
    bool subsystem(Level5Writer &w);

private:
    void value_at(H5Addr a, const std::string &where, int depth, Level5Writer &w);
    // A cell's or struct array's element: the value a reference read from
    // `from` names.
    void element(uint64_t ref, const std::string &where, H5Addr from, int depth, Level5Writer &w);
    void array(const V73Node &n, const V73Class &c, const std::string &where, Level5Writer &w);
    void empty(const V73Node &n, const std::string &where, Level5Writer &w);
    void sparse(const V73Node &n, const std::string &where, Level5Writer &w);
    void cell(const V73Node &n, const std::string &where, int depth, Level5Writer &w);
    void structure(const V73Node &n, const std::string &where, int depth, Level5Writer &w, uint32_t cls);
    void opaque(const V73Node &n, const std::string &where, int depth, Level5Writer &w);
    std::vector<uint64_t> words(const V73Node &n, uint64_t count, const std::string &where);

    V73File &f_;
    bool shape_only_;
    bool needs_objects_ = false;
};

}  // namespace matfile

#endif

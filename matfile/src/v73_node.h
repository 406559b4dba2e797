// One object of a v7.3 MAT file as MATLAB's layout describes it: its
// MATLAB_* attributes, read and checked, and for a dataset its type, shape
// and storage. Also what every read of one file shares: the members of
// /#refs#, which alone a reference may name, the objects already visited,
// and the budget of bytes read.
#ifndef MATFILE_V73_NODE_H
#define MATFILE_V73_NODE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "decode_context.h"
#include "hdf5_reader.h"

namespace matfile {

struct V73Node {
    H5Addr addr = 0;
    H5Kind kind = H5Kind::kOther;
    std::string cls;          // MATLAB_class; empty when absent
    bool empty = false;       // MATLAB_empty: the data are the dimensions
    bool sparse = false;      // MATLAB_sparse ...
    uint64_t rows = 0;        // ... which holds the number of rows
    int int_decode = 0;       // MATLAB_int_decode, 0 when absent
    int object_decode = 0;    // MATLAB_object_decode, 0 when absent
    bool global = false;      // MATLAB_global
    bool has_fields = false;  // MATLAB_fields, in MATLAB's order
    std::vector<std::string> fields;
    // Datasets only.
    H5Type type;
    H5Space space;
    H5Storage storage;
};

// Thrown for whatever makes one value unreadable; `id` is the decoder's
// error identifier for the fault.
struct V73Fault {
    const char *id;
    std::string message;
};

extern const char *const kV73Bad;          // a malformed value
extern const char *const kV73Unsupported;  // a value no host can rebuild
extern const char *const kV73TooLarge;     // over a limit

class V73File {
public:
    // Every byte read is charged to `budget`, the call's, whose size the
    // file's sets: compressed data may expand, but only so far.
    V73File(Hdf5Reader &h5, mxd::Budget &budget, uint64_t file_bytes);

    Hdf5Reader &h5() { return h5_; }
    // The root group's hard links, in name order, but for #refs# and
    // #subsystem#; `odd` gets the names of links that are not hard or hold
    // no name (empty, or cut by a NUL).
    void variables(std::vector<H5Link> &out, std::vector<std::string> &odd);
    H5Addr subsystem_group() const { return subsystem_; }

    // Reads `a`'s attributes (and a dataset's description). `fields` also
    // reads MATLAB_fields, which only groups and empty structs use.
    V73Node node(H5Addr a, const std::string &where, bool fields = true);

    // Marks `n` visited; a second visit is a cycle or a shared value, which
    // MATLAB never writes and which could multiply the work, unless `again`.
    // Visits are counted too: a file cannot hold more objects than its size
    // allows.
    void visit(const V73Node &n, const std::string &where, bool again = false);
    // The target of a reference read from a dataset: a member of /#refs#.
    H5Addr target(uint64_t ref, const std::string &where, H5Addr from);
    // Counts `bytes` about to be read from `n`, after checking them against
    // what the file stores for it and against the budget.
    void charge(const V73Node &n, uint64_t bytes, const std::string &where);

    // The Level 5 form of an empty value already met, or null. MATLAB's
    // canonical empty stands in every unset cell element, so one file may
    // refer to it from thousands of places: each time after the first costs
    // a copy, charged to the budget, and no question to the library.
    const std::string *empty_form(H5Addr a, const std::string &where);
    void keep_empty_form(H5Addr a, std::string form);

    [[noreturn]] void fail(const char *id, H5Addr a, const std::string &where, const std::string &what) const;
    [[noreturn]] void bad(H5Addr a, const std::string &where, const std::string &what) const
    {
        fail(kV73Bad, a, where, what);
    }

private:
    bool integer_attribute(const H5Attribute &at, H5Addr a, const std::string &where, int64_t &out,
                           bool &negative) const;
    void read_fields(const H5Attribute &at, V73Node &n, const std::string &where);
    void charge_names(const V73Node &n, const std::string &where);

    Hdf5Reader &h5_;
    std::unordered_set<H5Addr> refs_;
    std::unordered_set<H5Addr> visited_;
    H5Addr root_ = 0, subsystem_ = 0;
    std::vector<H5Link> root_links_;
    std::unordered_map<H5Addr, std::string> empty_forms_;
    mxd::Budget &budget_;
    uint64_t visits_left_;
};

// The MATLAB dimensions of a dataset: its HDF5 dimensions reversed, at least
// two. False when the product passes `max_elements`.
bool matlab_dims(const H5Space &s, std::vector<uint64_t> &dims, uint64_t &numel, uint64_t max_elements);

}  // namespace matfile

#endif

// The few HDF5 reads a v7.3 MAT file needs, behind an interface. The HDF5
// library answers them for real files; a stand-in over a byte buffer answers
// them for the fuzz harness, so that everything above this line (the MATLAB
// layout, its checks, the objects) can be fuzzed without the library.
//
// Objects are named by the address of their object header, which is also
// what an HDF5 object reference holds: one number serves as the object's
// identity, its link target and a reference's value. A reader answers only
// what it was asked; it checks nothing about MATLAB's layout. Any failure is
// thrown as Hdf5Error.
#ifndef MATFILE_HDF5_READER_H
#define MATFILE_HDF5_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace matfile {

using H5Addr = uint64_t;

enum class H5Kind : uint8_t { kGroup, kDataset, kOther };

enum class H5Class : uint8_t { kInteger, kFloat, kString, kReference, kCompound, kVarLen, kOther };

// One scalar type: its class and width. A reference is an object reference
// (8 bytes); a string is fixed-length unless var_string.
struct H5Atom {
    H5Class cls = H5Class::kOther;
    uint32_t size = 0;
    bool is_signed = false;
    bool var_string = false;
};

struct H5Member {
    std::string name;
    H5Atom type;
};

// A datatype as stored. Byte order is the reader's business: reads give the
// host's order.
struct H5Type {
    H5Atom atom;                    // for a compound or a sequence: its class
    std::vector<H5Member> members;  // a compound's members, in order
    H5Atom base;                    // a variable-length sequence's element type
};

// A dataspace: scalar (no dims), simple (rank >= 1, dims slowest first), or
// null (no elements at all).
struct H5Space {
    enum Form : uint8_t { kScalar, kSimple, kNull } form = kNull;
    std::vector<uint64_t> dims;
};

struct H5Link {
    std::string name;
    H5Addr target = 0;
    bool hard = false;  // soft and external links have no target here
};

// Where a dataset's bytes are. `foreign` is storage that would make the
// library read files other than this one: external raw files. (A virtual
// dataset stores nothing, so its size alone refuses it.)
struct H5Storage {
    uint64_t stored_bytes = 0;  // as stored, after filters
    bool filtered = false;      // passes filters: the data may be larger than stored
    bool foreign = false;
    // Chunked, with chunks never written (MATLAB's matfile writes parts of
    // an array): the data may be larger than what is stored, even
    // unfiltered, and a read leaves those parts as they were when the file
    // sets no fill value.
    bool unwritten = false;
};

// What a dataset read converts to, in the host's byte order: a scalar type
// of the stored class and width, or one member of a compound (`member`).
struct H5MemType {
    H5Atom atom;
    const char *member = nullptr;
};

// An attribute of one of MATLAB's names (MATLAB_*), read whole when it is of
// a type MATLAB uses and small: integers (as 64-bit, signed or not) and
// references in `words`, a fixed-length string's bytes in `text`, sequences
// of bytes one string each in `sequences`. Anything else is described only.
struct H5Attribute {
    std::string name;
    H5Type type;
    H5Space space;
    std::vector<uint64_t> words;
    std::string text;
    std::vector<std::string> sequences;
};

// An object as one question answers it: its kind, MATLAB's attributes and,
// for a dataset, its type, shape and storage.
struct H5Object {
    H5Kind kind = H5Kind::kOther;
    std::vector<H5Attribute> attributes;
    H5Type type;
    H5Space space;
    H5Storage storage;
};

struct Hdf5Error {
    std::string message;
};

class Hdf5Reader {
public:
    virtual ~Hdf5Reader() = default;

    virtual H5Addr root() = 0;
    virtual H5Kind kind(H5Addr object) = 0;
    // The group's links in name order.
    virtual void links(H5Addr group, std::vector<H5Link> &out) = 0;
    virtual void describe(H5Addr object, H5Object &out) = 0;
    // Every element of the dataset (`count` of them), as `mem`.
    virtual void read_dataset(H5Addr object, const H5MemType &mem, void *dst, size_t count) = 0;
    // A dataset of variable-length sequences of 1-byte values, one string
    // per element; at most `max_bytes` in all, more is an error.
    virtual void read_sequences(H5Addr object, size_t max_bytes, std::vector<std::string> &out) = 0;
};

}  // namespace matfile

#endif

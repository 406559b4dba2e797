// A stand-in for the HDF5 library over a byte buffer: the v7.3 reader's
// HDF5 reads answered from an "image" of objects, so that everything above
// those reads can be fuzzed. An image is a run of objects, the first the
// root group, each named by its index (which is also what a reference holds):
//
//   object    kind (0 group, 1 dataset, 2 other), attribute count (u8), attributes,
//             then a group's links: count (varint), each name, hard (u8), target (varint);
//             or a dataset's type, space, storage flags (u8: 1 filtered, 2 foreign,
//             4 unwritten chunks), stored bytes (varint) and data
//   attribute name, type, space, data
//   type      atom; a compound: member count (u8), each name and atom; a sequence: its atom
//   atom      class (u8, as H5Class), size (u8), flags (u8: 1 signed, 2 variable string, 4 big-endian)
//   space     form (u8, as H5Space::Form), rank (u8), dims (varint each)
//   data      length (varint), bytes: the elements as stored; for sequences a
//             length (varint) and bytes per element
//   name      length (u8), bytes
//
// Whatever does not parse ends the image; the objects before it remain.
// Data shorter than the space reads as zeros, and a filtered dataset's data
// repeat to fill it, as compressed data would.
#ifndef H5IMAGE_H
#define H5IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "hdf5_reader.h"

namespace h5image {

class ImageReader final : public matfile::Hdf5Reader {
public:
    ImageReader(const uint8_t *data, size_t size);

    matfile::H5Addr root() override;
    matfile::H5Kind kind(matfile::H5Addr a) override;
    void links(matfile::H5Addr group, std::vector<matfile::H5Link> &out) override;
    void describe(matfile::H5Addr a, matfile::H5Object &out) override;
    void read_dataset(matfile::H5Addr a, const matfile::H5MemType &mem, void *dst, size_t count) override;
    void read_sequences(matfile::H5Addr a, size_t max_bytes, std::vector<std::string> &out) override;

    struct Typed {
        matfile::H5Type type;
        std::vector<bool> big;  // per atom: the atom, then each member (or the base)
        matfile::H5Space space;
        std::string data;
    };
    struct Attribute {
        std::string name;
        Typed value;
    };
    struct Object {
        matfile::H5Kind kind = matfile::H5Kind::kOther;
        std::vector<Attribute> attributes;
        std::vector<matfile::H5Link> links;
        Typed value;
        matfile::H5Storage storage;
    };

private:
    const Object &object(matfile::H5Addr a) const;

    std::vector<Object> objects_;
};

// The image of the objects reachable by links from `src`'s root, with
// references rewritten as object indices: a fuzzing seed made from a real
// file. Only MATLAB's attributes are kept.
std::string image_of(matfile::Hdf5Reader &src);

}  // namespace h5image

#endif

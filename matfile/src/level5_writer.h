// Writes Level 5 elements into a buffer, in the host's byte order, so that a
// value read from another container can go through the stream decoder.
//
//   miMATRIX tag (type 14, byte count)
//     array flags   miUINT32 x 2: class | flags << 8, nzmax
//     dimensions    miINT32 x rank          (not for class 17)
//     name          miINT8
//     class-specific parts: data elements or nested miMATRIX elements
//
// Every element's data is padded to 8 bytes. Counts are 32-bit and
// dimensions 31-bit in this format; a value that does not fit raises
// TooLargeForStream before anything is written past the buffer's end.
#ifndef MATFILE_LEVEL5_WRITER_H
#define MATFILE_LEVEL5_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace matfile {

struct TooLargeForStream {
    std::string what;
};

class Level5Writer {
public:
    std::vector<uint8_t> &bytes() { return out_; }
    size_t size() const { return out_.size(); }

    // Opens a miMATRIX; close it with end_matrix(the answer).
    size_t begin_matrix();
    void end_matrix(size_t at);
    // A miMATRIX with no parts at all: an empty value.
    void empty_matrix();

    void array_flags(uint32_t cls, uint32_t flags, uint32_t nzmax = 0);
    void dims(const std::vector<uint64_t> &d);
    void text(const std::string &s);  // miINT8: names, type systems, class names
    // A data element of `bytes` bytes whose contents the caller writes at the
    // pointer answered (valid until the next write); padding is zeroed.
    uint8_t *data(uint32_t type, uint64_t bytes);
    void int32_scalar(int32_t v);
    // Elements written before, appended as they are.
    void append(const std::string &elements);

private:
    uint8_t *grow(uint64_t bytes);

    std::vector<uint8_t> out_;
};

}  // namespace matfile

#endif

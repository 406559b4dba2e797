// What one call of mxDeserialize shares between the decoders it runs: the
// memory it may still spend, the warnings met so far and the builder of the
// stream's objects.
#ifndef MXDESERIALIZE_DECODE_CONTEXT_H
#define MXDESERIALIZE_DECODE_CONTEXT_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mxdeserialize/mx_api.h"
#include "stream_error.h"

namespace mxd {

class ObjectBuilder;

// A place in the stream, for messages: a byte offset and the part it counts
// in (a view's own text, which outlives the Where).
struct Where {
    size_t at;
    const std::string &where;
};

// The memory a decode may make the host spend, in bytes: a floor that every
// ordinary value stays under, and 64 bytes more for each byte of the input
// as given (before inflation), so that a small stream cannot make a huge
// value, or take long to make it. Everything is charged before it is made:
// each array (its data and its own cost in the host), each byte inflated, and
// what the object layer makes many times over from a few bytes. A container
// of several values (a file) charges them all to one budget of its own size.
class Budget {
public:
    static constexpr uint64_t kFloor = uint64_t(1) << 30;
    static constexpr uint64_t kPerInputByte = 64;
    // An array's cost in the host beyond its data: Octave 7 holds about 470
    // bytes for each array of a MEX file's value while it takes it over.
    static constexpr uint64_t kArray = 480;
    static constexpr uint64_t kSlot = 8;  // a cell's or a struct field's pointer

    explicit Budget(uint64_t input_bytes)
        : input_(input_bytes),
          limit_(input_bytes > (UINT64_MAX - kFloor) / kPerInputByte ? UINT64_MAX
                                                                       : kFloor + kPerInputByte * input_bytes),
          left_(limit_)
    {
    }

    void charge(uint64_t bytes, const Where &w)
    {
        check(bytes, w);
        left_ -= bytes;
    }

    // Refuses now what could not be paid for later, charging nothing.
    void check(uint64_t bytes, const Where &w) const
    {
        if (bytes > left_)
            fail_too_large(w.at, w.where, "the value needs more than the " + std::to_string(limit_) +
                                              " bytes of memory allowed for an input of " + std::to_string(input_) +
                                              " bytes (1 GiB and 64 bytes per input byte)");
    }

private:
    uint64_t input_, limit_, left_;
};

struct Warning {
    const char *id;
    std::string message;
};

struct DecodeContext {
    explicit DecodeContext(uint64_t input_bytes) : budget(input_bytes) {}

    Budget budget;
    const mxArray *input = nullptr;   // the host array of the stream's bytes, when there is one
    std::vector<Warning> warnings;
    std::set<std::string> warned;     // id and subject: each is said once per call
    ObjectBuilder *objects = nullptr;  // null where no object can occur
    // Level 5 files only: MATLAB's -v6 char data from a UTF-8 locale holds
    // two bytes of a character in one miUINT16 unit. Streams and v7.3 files
    // hold real UTF-16 there, which this reading would corrupt.
    bool packed_locale_text = false;

    // `message` makes the text, only when it is said.
    template <typename F>
    void warn(const char *id, const std::string &subject, F &&message)
    {
        if (warned.insert(std::string(id) + '\n' + subject).second) warnings.push_back({id, message()});
    }
};

}  // namespace mxd

#endif

// Decoding the variables of a v7.3 file: each is rewritten as Level 5
// elements (v73_transcode) and decoded by the stream decoder, with one object
// builder per file whose subsystem is the file's /#subsystem# rewritten the
// same way, made the first time a variable needs it. A plain numeric or
// logical variable is read straight into its array instead: that is where
// the bytes are many, and its Level 5 form would only be copied once more.
#ifndef MATFILE_V73_LOAD_H
#define MATFILE_V73_LOAD_H

#include <memory>
#include <string>

#include "array_decoder.h"
#include "decode_context.h"
#include "level5_writer.h"
#include "object_builder.h"
#include "v73_node.h"

namespace matfile {

// The file's /#subsystem# as a Level 5 subsystem element (a uint8 array whose
// bytes are a stream), made the first time it is asked for.
class V73Subsystem {
public:
    explicit V73Subsystem(V73File &f) : f_(f) {}
    // The element is at byte 0; an empty view when the file has none.
    // Throws the V73Fault that made it unreadable, each time.
    const mxd::ByteView &view();

private:
    V73File &f_;
    Level5Writer bytes_;
    mxd::ByteView view_{nullptr, 0, false, ""};
    bool done_ = false;
    std::unique_ptr<V73Fault> fault_;
};

class V73Loader {
public:
    V73Loader(V73File &f, mxd::DecodeContext &ctx, uint64_t file_bytes);

    ~V73Loader();

    // The value of the variable `name` (a hard link of the root group). A
    // value that cannot be made throws V73Fault, mxd::StreamError,
    // TooLargeForStream or std::bad_alloc; the loader stays usable.
    mxd::OwnedArray load(const std::string &name, H5Addr at);

private:
    mxd::OwnedArray direct(const V73Node &n, const std::string &name);
    mxd::ObjectBuilder &objects();

    V73File &f_;
    mxd::DecodeContext &ctx_;
    uint64_t file_bytes_;
    V73Subsystem subsystem_;
    std::unique_ptr<mxd::ObjectBuilder> builder_;
};

}  // namespace matfile

#endif

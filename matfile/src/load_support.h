// What every container's loader does with a variable that failed and with
// the decoder's warnings.
#ifndef MATFILE_LOAD_SUPPORT_H
#define MATFILE_LOAD_SUPPORT_H

#include <cstddef>
#include <string>

#include "decode_context.h"
#include "file_bytes.h"
#include "matfile/matfile.h"

namespace matfile {

// The decoder's ids under matload: (a damaged value is a bad variable here).
std::string matload_id(const std::string &decoder_id);

class VariableOutcome {
public:
    VariableOutcome(const FileBytes &f, const Selection &which, mxd::DecodeContext &ctx, Report &report)
        : f_(f), which_(which), ctx_(ctx), report_(report) {}

    // The variable `name` (empty when its name could not be read) at byte
    // `at` failed: an error when it was asked for by name, else a warning.
    void failed(const std::string &name, size_t at, bool cut, const std::string &id, const std::string &message);
    // Passes on the decoder's warnings made since the last call.
    void said();

private:
    const FileBytes &f_;
    const Selection &which_;
    mxd::DecodeContext &ctx_;
    Report &report_;
    size_t warned_ = 0;
};

}  // namespace matfile

#endif

#include "load_support.h"

#include "level5_file.h"

namespace matfile {

std::string matload_id(const std::string &decoder_id)
{
    const std::string prefix = "bytes2value:";
    std::string rest = decoder_id.compare(0, prefix.size(), prefix) == 0 ? decoder_id.substr(prefix.size()) : decoder_id;
    if (rest == "badStream") rest = "badVariable";
    return "matload:" + rest;
}

void VariableOutcome::failed(const std::string &name, size_t at, bool cut, const std::string &id,
                             const std::string &message)
{
    std::string why = message;
    const std::string malformed = "malformed stream: ";
    if (why.compare(0, malformed.size(), malformed) == 0) why = "damaged: " + why.substr(malformed.size());
    if (cut) why = "the file ends inside it; " + why;
    if (!name.empty() && which_.named(name))
        throw Error{matload_id(id), f_.path() + ": variable '" + name + "' cannot be loaded: " + why};
    report_.warn("matload:skippedVariable", f_.path() + ": " + variable_label(name, at) + " skipped: " + why);
}

void VariableOutcome::said()
{
    for (; warned_ < ctx_.warnings.size(); ++warned_)
        report_.warn(matload_id(ctx_.warnings[warned_].id), ctx_.warnings[warned_].message);
}

}  // namespace matfile

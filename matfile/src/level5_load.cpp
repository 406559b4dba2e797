// Loading the variables of a Level 5 file. Each variable is one value of
// the element and array decoders; the objects of all of them are built by
// one object builder over the file's one subsystem, so it is parsed once
// and every variable's references resolve through it. A variable that
// fails is left out and said; the builder is set right for the next.
#include <new>

#include "array_decoder.h"
#include "decode_context.h"
#include "level5_file.h"
#include "load_support.h"
#include "object_builder.h"
#include "stream_error.h"

namespace matfile {
namespace {

// How much of a compressed variable is inflated to read its name alone.
constexpr size_t kHeaderPrefix = 4096;

// The array name of a top-level element; throws mxd::StreamError.
std::string element_name(const mxd::ByteView &fv, const TopElement &e)
{
    VariableBytes vb;
    variable_bytes(fv, e, vb, e.type == mxd::miCOMPRESSED ? kHeaderPrefix : 0);
    // A prefix may end inside a long header: then the whole is needed.
    try {
        return array_name(vb.view, vb.matrix);
    } catch (const mxd::StreamError &) {
        if (e.type != mxd::miCOMPRESSED || vb.view.size < kHeaderPrefix) throw;
    }
    variable_bytes(fv, e, vb);
    return array_name(vb.view, vb.matrix);
}

// Which element is the subsystem: the one the header names, when it is an
// unnamed element; else the last element, when unnamed. SIZE_MAX: none.
size_t find_subsystem(const FileBytes &f, const Level5Header &h, const mxd::ByteView &fv,
                      const std::vector<TopElement> &elems, Report &report)
{
    auto unnamed = [&](size_t i) {
        try {
            return element_name(fv, elems[i]).empty();
        } catch (const mxd::StreamError &) {
            return false;
        } catch (const std::bad_alloc &) {
            return false;
        }
    };
    if (h.offset_given) {
        for (size_t i = 0; i < elems.size(); ++i)
            if (elems[i].at == h.subsystem_offset) {
                if (unnamed(i)) return i;
                break;
            }
        report.warn("matload:badSubsystem",
                    file_message(f.path(), "the header's subsystem offset " + std::to_string(h.subsystem_offset) +
                                               " names no unnamed element; objects are looked for in the last element",
                                 116));
    }
    if (!elems.empty() && unnamed(elems.size() - 1)) return elems.size() - 1;
    return SIZE_MAX;
}

}  // namespace

void level5_load(const FileBytes &f, const Selection &which, Loaded &out, Report &report)
{
    const Level5Header h = read_level5_header(f, report);
    const mxd::ByteView fv{f.data(), f.size(), h.swap, ""};
    const std::vector<TopElement> elems = top_elements(f, fv, report);
    const size_t ss = find_subsystem(f, h, fv, elems, report);

    mxd::DecodeContext ctx;
    mxd::ObjectBuilder objects(ctx, fv, ss == SIZE_MAX ? f.size() : elems[ss].at, f.size());
    ctx.objects = &objects;
    VariableOutcome outcome(f, which, ctx, report);

    for (size_t i = 0; i < elems.size(); ++i) {
        if (i == ss) continue;
        const TopElement &e = elems[i];
        std::string name;
        try {
            // A compressed variable not asked for is inflated only as far
            // as its name.
            if (!which.all() && e.type == mxd::miCOMPRESSED && !which.wants(element_name(fv, e))) continue;
            VariableBytes vb;
            variable_bytes(fv, e, vb);
            name = array_name(vb.view, vb.matrix);
            if (name.empty()) {
                report.warn("matload:skippedVariable",
                            file_message(f.path(), "an element without a name is no variable; passed over", e.at));
                continue;
            }
            if (!which.wants(name)) continue;
            mxd::ArrayDecoder d(vb.view, ctx);
            size_t next = 0;
            mxd::OwnedArray a = d.decode(vb.matrix, 0, next);
            out.put(name, a.release());
        } catch (const mxd::StreamError &err) {
            objects.recover();
            outcome.failed(name, e.at, e.cut, err.id, err.message);
        } catch (const std::bad_alloc &) {
            objects.recover();
            outcome.failed(name, e.at, e.cut, "bytes2value:outOfMemory", "out of memory while decoding it");
        }
        outcome.said();
        // Its bytes are not needed again: the value holds what they held.
        if (e.type == mxd::miMATRIX) f.release(e.at, e.next - e.at);
    }
}

}  // namespace matfile

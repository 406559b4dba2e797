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

void level5_load(const FileBytes &f, const Selection &which, Loaded &out, Report &report)
{
    const Level5Header h = read_level5_header(f, report);
    mxd::ByteView fv{f.data(), f.size(), h.swap, ""};
    // A large array's data is read straight from the file, or its pages
    // go back as they are converted.
    fv.read = [](const void *owner, size_t at, void *dst, size_t n) {
        return static_cast<const FileBytes *>(owner)->read(at, dst, n);
    };
    fv.done = [](const void *owner, size_t at, size_t n) { static_cast<const FileBytes *>(owner)->release(at, n); };
    fv.owner = &f;
    const std::vector<TopElement> elems = top_elements(f, fv, report);
    const size_t ss = find_subsystem(f, h, fv, elems, report);

    // The file's bytes justify its variables as a stream's do its value.
    mxd::DecodeContext ctx(f.size());
    ctx.packed_locale_text = true;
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
            if (vb.inflated) ctx.budget.charge(vb.view.size, mxd::Where{e.at, fv.where});
            // Inflated, its compressed bytes are not needed again.
            if (vb.inflated) f.release(e.at, e.next - e.at);
            name = array_name(vb.view, vb.matrix);
            if (name.empty()) {
                report.warn("matload:skippedVariable",
                            file_message(f.path(), "an element without a name is no variable; passed over", e.at));
                continue;
            }
            if (!which.wants(name)) continue;
            if (vb.unchecked)
                report.warn("matload:badChecksum",
                            file_message(f.path(), "variable '" + name +
                                                       "': its compressed data fails the zlib checksum (Adler-32) or "
                                                       "lacks it; read as inflated, its values may be damaged",
                                         e.at));
            mxd::ArrayDecoder d(vb.view, ctx);
            size_t next = 0;
            mxd::OwnedArray a = d.decode(vb.matrix, 0, next);
            out.put(name, a.release());
            // Only inner padding was missing, but variables after it may be.
            if (e.cut)
                report.warn("matload:truncated", file_message(f.path(), "the file ends inside variable '" + name +
                                                                             "', whose value was whole; any later variables are lost",
                                                              e.at));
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

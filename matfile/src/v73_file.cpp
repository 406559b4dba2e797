// v7.3 files: the HDF5 library opens the file (its 512-byte user block holds
// MATLAB's header), the root group's members are the variables, and each is
// decoded (v73_load) or listed (through its Level 5 form without the bulk of
// its data, by the Level 5 lister) on its own: a variable that fails is left
// out and said, as in the other containers.
#include "v73_file.h"

#include <memory>
#include <new>

#include "hdf5_library.h"
#include "level5_file.h"
#include "load_support.h"
#include "stream_error.h"
#include "v73_load.h"
#include "v73_transcode.h"

namespace matfile {
namespace {

constexpr size_t kUserBlock = 512;  // where the HDF5 superblock begins

std::unique_ptr<Hdf5Reader> open_file(const FileBytes &f)
{
    // The library opens files by name: bytes held in memory (an unwrapped
    // gzip file, or a caller's) never reach it.
    if (!f.on_disk())
        bad_file(f.path(), "a v7.3 (HDF5) MAT file held in memory; these are read only from a file on disk",
                 kUserBlock);
    try {
        return open_hdf5(f.path());
    } catch (const Hdf5Error &e) {
        bad_file(f.path(), "a v7.3 (HDF5) MAT file that " + e.message, kUserBlock);
    }
}

// The root group's listing: what every call needs before any variable.
struct Opened {
    std::unique_ptr<V73File> file;
    std::vector<H5Link> vars;
};

void open_variables(Hdf5Reader &h5, const FileBytes &f, mxd::Budget &budget, Report &report, Opened &out)
{
    std::vector<std::string> odd;
    try {
        out.file = std::make_unique<V73File>(h5, budget, f.size());
        out.file->variables(out.vars, odd);
    } catch (const Hdf5Error &e) {
        bad_file(f.path(), "the HDF5 library cannot list its variables: " + e.message, kUserBlock);
    }
    for (const std::string &name : odd)
        report.warn("matload:skippedVariable",
                    name.empty() || name.find('\0') != std::string::npos
                        ? f.path() + ": a member of the root group without a name is no variable; passed over"
                        : f.path() + ": variable '" + name + "' skipped: a soft or external link, which MATLAB never writes");
}

// The fault's id and message, for a variable that failed.
template <typename F>
bool attempt(F &&f, std::string &id, std::string &message)
{
    try {
        f();
        return true;
    } catch (const V73Fault &e) {
        id = e.id;
        message = e.message;
    } catch (const mxd::StreamError &e) {
        id = e.id;
        message = e.message;
    } catch (const TooLargeForStream &e) {
        id = mxd::kTooLarge;
        message = "too large for this reader: " + e.what;
    } catch (const std::bad_alloc &) {
        id = "bytes2value:outOfMemory";
        message = "out of memory while decoding it";
    }
    return false;
}

}  // namespace

void v73_load(const FileBytes &f, const Selection &which, Loaded &out, Report &report)
{
    v73_load(*open_file(f), f, which, out, report);
}

std::vector<VariableInfo> v73_whos(const FileBytes &f, Report &report)
{
    return v73_whos(*open_file(f), f, report);
}

void v73_load(Hdf5Reader &h5, const FileBytes &f, const Selection &which, Loaded &out, Report &report)
{
    mxd::DecodeContext ctx(f.size());
    Opened o;
    open_variables(h5, f, ctx.budget, report, o);
    V73Loader loader(*o.file, ctx, f.size());
    VariableOutcome outcome(f, which, ctx, report);
    for (const H5Link &v : o.vars) {
        if (!which.wants(v.name)) continue;
        std::string id, message;
        if (!attempt([&] { out.put(v.name, loader.load(v.name, v.target).release()); }, id, message))
            outcome.failed(v.name, 0, false, id, message);
        outcome.said();
    }
}

std::vector<VariableInfo> v73_whos(Hdf5Reader &h5, const FileBytes &f, Report &report)
{
    mxd::Budget budget(f.size());
    Opened o;
    open_variables(h5, f, budget, report, o);
    V73Subsystem subsystem(*o.file);
    static const mxd::ByteView none{nullptr, 0, false, ""};
    Level5Lister plain(none, 0);
    std::unique_ptr<Level5Lister> with_objects;
    std::vector<VariableInfo> out;
    for (const H5Link &v : o.vars) {
        VariableInfo info;
        std::string id, message;
        const bool ok = attempt(
            [&] {
                const V73Node n = o.file->node(v.target, v.name);
                Level5Writer w;
                V73Transcoder t(*o.file, true);
                t.value(n, v.name, 0, w);
                if (n.global) w.bytes()[17] |= 0x04;  // the array flags' global bit
                Level5Lister *lister = &plain;
                if (t.needs_objects()) {
                    // Objects' sizes need the subsystem; a file whose subsystem
                    // is unreadable still lists, with sizes from the references.
                    if (!with_objects) {
                        const mxd::ByteView *ss = &none;
                        try {
                            ss = &subsystem.view();
                        } catch (const V73Fault &) {
                        }
                        with_objects = std::make_unique<Level5Lister>(*ss, 0);
                    }
                    lister = with_objects.get();
                }
                const mxd::ByteView view{w.bytes().data(), w.size(), false, " of '" + v.name + "' as rebuilt from HDF5"};
                size_t pos = 0;
                lister->measure(view, mxd::read_element(view, pos, view.size), info);
            },
            id, message);
        if (!ok) {
            report.warn("matload:skippedVariable", f.path() + ": variable '" + v.name + "' skipped: " + message);
            continue;
        }
        info.name = v.name;
        out.push_back(std::move(info));
    }
    return out;
}

}  // namespace matfile

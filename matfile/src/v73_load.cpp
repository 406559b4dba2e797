#include "v73_load.h"

#include <cstring>

#include "element_reader.h"
#include "mxdeserialize/mxdeserialize.h"
#include "v73_transcode.h"

namespace matfile {
namespace {

mxClassID mx_class(const std::string &name)
{
    static const struct {
        const char *name;
        mxClassID id;
    } table[] = {{"double", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS}, {"int8", mxINT8_CLASS},
                 {"uint8", mxUINT8_CLASS},   {"int16", mxINT16_CLASS},   {"uint16", mxUINT16_CLASS},
                 {"int32", mxINT32_CLASS},   {"uint32", mxUINT32_CLASS}, {"int64", mxINT64_CLASS},
                 {"uint64", mxUINT64_CLASS}, {"logical", mxLOGICAL_CLASS}};
    for (const auto &t : table)
        if (name == t.name) return t.id;
    return mxUNKNOWN_CLASS;
}

}  // namespace

const mxd::ByteView &V73Subsystem::view()
{
    if (!done_) {
        done_ = true;
        try {
            V73Transcoder t(f_);
            if (t.subsystem(bytes_))
                view_ = mxd::ByteView{bytes_.bytes().data(), bytes_.size(), false,
                                      " of the object table as rebuilt from /#subsystem#"};
        } catch (const V73Fault &e) {
            fault_ = std::make_unique<V73Fault>(V73Fault{e.id, "the object table: " + e.message});
        } catch (const TooLargeForStream &e) {
            fault_ = std::make_unique<V73Fault>(V73Fault{kV73TooLarge, "the object table: too large: " + e.what});
        }
    }
    if (fault_) throw *fault_;
    return view_;
}

V73Loader::V73Loader(V73File &f, mxd::DecodeContext &ctx, uint64_t file_bytes)
    : f_(f), ctx_(ctx), file_bytes_(file_bytes), subsystem_(f)
{
}

V73Loader::~V73Loader()
{
    if (ctx_.objects == builder_.get()) ctx_.objects = nullptr;
}

mxd::ObjectBuilder &V73Loader::objects()
{
    const mxd::ByteView &v = subsystem_.view();
    if (!builder_) builder_ = std::make_unique<mxd::ObjectBuilder>(ctx_, v, 0, std::max<uint64_t>(file_bytes_, v.size));
    return *builder_;
}

mxd::OwnedArray V73Loader::direct(const V73Node &n, const std::string &name)
{
    const V73Class &c = *v73_class(n.cls);
    std::vector<uint64_t> dims;
    uint64_t numel = 0;
    bool complex = false;
    v73_array_shape(f_, n, c, name, dims, numel, complex);
    f_.charge(n, numel * c.atom.size * (complex ? 2 : 1), name);
    std::vector<mwSize> mdims(dims.begin(), dims.end());
    const mwSize nd = static_cast<mwSize>(mdims.size());
    // A large real array is made by the host, which then need not copy it.
    mxd::OwnedArray a(complex ? nullptr : mxdeserialize_new_array(mx_class(n.cls), nd, mdims.data()));
    if (!a.get())
        a = mxd::host_new([&] {
            return c.logical ? mxCreateLogicalArray(nd, mdims.data())
                             : mxCreateUninitNumericArray(nd, mdims.data(), mx_class(n.cls), complex ? mxCOMPLEX : mxREAL);
        });
    // Chunks never written are left as they are when the file sets no
    // fill: the host's uninitialised memory must not show through.
    if (n.storage.unwritten) {
        std::memset(mxGetData(a.get()), 0, static_cast<size_t>(numel * c.atom.size));
        if (complex) std::memset(mxGetImagData(a.get()), 0, static_cast<size_t>(numel * c.atom.size));
    }
    try {
        f_.h5().read_dataset(n.addr, H5MemType{c.atom, complex ? "real" : nullptr}, mxGetData(a.get()),
                             static_cast<size_t>(numel));
        if (complex)
            f_.h5().read_dataset(n.addr, H5MemType{c.atom, "imag"}, mxGetImagData(a.get()), static_cast<size_t>(numel));
    } catch (const Hdf5Error &e) {
        f_.bad(n.addr, name, "the HDF5 library: " + e.message);
    }
    if (c.logical) {
        uint8_t *p = static_cast<uint8_t *>(mxGetData(a.get()));
        for (uint64_t i = 0; i < numel; ++i) p[i] = p[i] != 0;
    }
    return a;
}

mxd::OwnedArray V73Loader::load(const std::string &name, H5Addr at)
{
    const V73Node n = f_.node(at, name);
    // Complex integers go the long way: the decoder refuses them as a
    // skipped variable, where the host would abort the whole call.
    const V73Class *c = v73_class(n.cls);
    if (n.kind == H5Kind::kDataset && !n.empty && !n.sparse && n.object_decode == 0 && c && n.cls != "char" &&
        (n.type.atom.cls != H5Class::kCompound || c->atom.cls == H5Class::kFloat)) {
        f_.visit(n, name);
        return direct(n, name);
    }
    Level5Writer w;
    V73Transcoder t(f_);
    t.value(n, name, 0, w);
    try {
        ctx_.objects = t.needs_objects() ? &objects() : nullptr;
        const mxd::ByteView view{w.bytes().data(), w.size(), false, " of '" + name + "' as rebuilt from HDF5"};
        size_t pos = 0;
        const mxd::Element e = mxd::read_element(view, pos, view.size);
        mxd::ArrayDecoder d(view, ctx_);
        size_t next = 0;
        mxd::OwnedArray a = d.decode(e, 0, next);
        ctx_.objects = nullptr;
        return a;
    } catch (...) {
        // Objects the value left half-built are unbuilt for the next one.
        if (builder_) builder_->recover();
        ctx_.objects = nullptr;
        throw;
    }
}

}  // namespace matfile

// Hdf5Reader on the HDF5 C library.
//
// Objects are opened by address (H5Oopen_by_addr): every address asked for
// came from a link the library listed, or from a reference that the layer
// above has matched against such a link. A few recently used objects stay
// open, since the layer above asks several questions of one object in a row.
// Each question to the library costs far more than the work it does, so
// they are kept few: types are described once per place they recur in
// (TypeMemo), attribute sizes come with their listing, a group's header is
// not asked what only a dataset's says.
//
// The library parses the container itself and is not ours to harden; what is
// ours is to let it reach nothing beyond the file: no soft or external links
// are followed (links() reports them without a target), a dataset whose bytes
// live in other files is reported as foreign and never read, and plug-in
// loading is off, so a filter the library lacks fails the read instead of
// loading code. Of each attribute only MATLAB's (MATLAB_*) are read.
#include "hdf5_library.h"

#include <hdf5.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#include <utility>

namespace matfile {
namespace {

// Owns one identifier of the library (borrows it when there is no closer).
class Id {
public:
    using Closer = herr_t (*)(hid_t);
    Id(hid_t id = -1, Closer close = H5Oclose) : id_(id), close_(close) {}
    Id(Id &&o) noexcept : id_(o.id_), close_(o.close_) { o.id_ = -1; }
    Id &operator=(Id &&o) noexcept
    {
        std::swap(id_, o.id_);
        std::swap(close_, o.close_);
        return *this;
    }
    Id(const Id &) = delete;
    Id &operator=(const Id &) = delete;
    ~Id()
    {
        if (id_ >= 0 && close_) close_(id_);
    }
    hid_t get() const { return id_; }
    bool ok() const { return id_ >= 0; }

private:
    hid_t id_;
    Closer close_;
};

// The innermost message of the library's error stack, which names the
// fault itself ("truncated file", "bad object header version number").
std::string library_message()
{
    std::string msg;
    auto walk = [](unsigned, const H5E_error2_t *e, void *data) -> herr_t {
        std::string &m = *static_cast<std::string *>(data);
        if (m.empty() && e->desc && *e->desc) m = e->desc;
        return 0;
    };
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, walk, &msg);
    H5Eclear2(H5E_DEFAULT);
    return msg;
}

[[noreturn]] void fail(const std::string &what)
{
    std::string why = library_message();
    throw Hdf5Error{why.empty() ? what : what + ": " + why};
}

H5Atom describe_atom(hid_t t)
{
    H5Atom a;
    const size_t size = H5Tget_size(t);
    a.size = size > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(size);
    switch (H5Tget_class(t)) {
    case H5T_INTEGER:
        a.cls = H5Class::kInteger;
        a.is_signed = H5Tget_sign(t) == H5T_SGN_2;
        break;
    case H5T_FLOAT: a.cls = H5Class::kFloat; break;
    case H5T_STRING:
        a.cls = H5Class::kString;
        a.var_string = H5Tis_variable_str(t) > 0;
        break;
    case H5T_REFERENCE:
        a.cls = H5Tequal(t, H5T_STD_REF_OBJ) > 0 ? H5Class::kReference : H5Class::kOther;
        break;
    case H5T_COMPOUND: a.cls = H5Class::kCompound; break;
    case H5T_VLEN: a.cls = H5Class::kVarLen; break;
    default: a.cls = H5Class::kOther; break;
    }
    return a;
}

constexpr int kMaxMembers = 16;  // more than any MATLAB compound has
constexpr hssize_t kSmallCount = 16;
constexpr uint32_t kLongestText = 4096;
constexpr size_t kMostSequenceBytes = size_t(1) << 24;
constexpr hssize_t kMostSequences = hssize_t(1) << 20;

void describe_type(hid_t t, H5Type &out)
{
    out = H5Type{};
    out.atom = describe_atom(t);
    if (out.atom.cls == H5Class::kCompound) {
        const int n = H5Tget_nmembers(t);
        if (n < 0 || n > kMaxMembers) {
            out.atom.cls = H5Class::kOther;
            return;
        }
        for (int i = 0; i < n; ++i) {
            char *name = H5Tget_member_name(t, static_cast<unsigned>(i));
            Id mt(H5Tget_member_type(t, static_cast<unsigned>(i)), H5Tclose);
            H5Member m;
            if (name) m.name = name;
            H5free_memory(name);
            if (mt.ok()) m.type = describe_atom(mt.get());
            out.members.push_back(std::move(m));
        }
    } else if (out.atom.cls == H5Class::kVarLen) {
        Id base(H5Tget_super(t), H5Tclose);
        if (base.ok()) out.base = describe_atom(base.get());
    }
}

// Answers the number of elements, saturating at the largest hssize_t.
hssize_t describe_space(hid_t s, H5Space &out)
{
    out = H5Space{};
    switch (H5Sget_simple_extent_type(s)) {
    case H5S_SCALAR: out.form = H5Space::kScalar; return 1;
    case H5S_SIMPLE: {
        out.form = H5Space::kSimple;
        const int rank = H5Sget_simple_extent_ndims(s);
        if (rank < 0 || rank > H5S_MAX_RANK) fail("unreadable dataspace");
        hsize_t dims[H5S_MAX_RANK];
        if (H5Sget_simple_extent_dims(s, dims, nullptr) != rank) fail("unreadable dataspace");
        out.dims.assign(dims, dims + rank);
        constexpr hsize_t most = std::numeric_limits<hssize_t>::max();
        hsize_t n = 1;
        for (const hsize_t d : out.dims) n = d != 0 && n > most / d ? most : n * d;
        return static_cast<hssize_t>(std::min(n, most));
    }
    default: out.form = H5Space::kNull; return 0;
    }
}

// Descriptions of the types met, each kept for the place it was met in (an
// attribute's name and size, a dataset's class): a file repeats a few types
// from object to object, and one H5Tequal against the type last met in the
// same place answers what describing a type anew takes three to seven
// questions for. Types that differ only in what H5Tequal ignores describe
// the same.
class TypeMemo {
public:
    struct Known {
        Id id{-1, H5Tclose};  // a copy of the type
        H5Type type;
        Id sequences{-1, H5Tclose};  // for sequences of bytes: their memory type, once made
    };

    Known &describe(hid_t t, const std::string &place)
    {
        const auto it = known_.find(place);
        if (it != known_.end() && H5Tequal(t, it->second.id.get()) > 0) return it->second;
        Known k;
        describe_type(t, k.type);
        k.id = Id(H5Tcopy(t), H5Tclose);
        if (k.id.ok()) {
            if (it != known_.end()) return it->second = std::move(k);
            if (known_.size() < kPlaces) return known_.emplace(place, std::move(k)).first->second;
        }
        scratch_ = std::move(k);
        return scratch_;
    }

    void clear()
    {
        known_.clear();
        scratch_ = Known{};
    }

private:
    static constexpr size_t kPlaces = 64;  // a hostile file may make places without end
    std::unordered_map<std::string, Known> known_;
    Known scratch_;
};

hid_t native_atom(const H5Atom &a)
{
    switch (a.cls) {
    case H5Class::kInteger:
        switch (a.size) {
        case 1: return a.is_signed ? H5T_NATIVE_INT8 : H5T_NATIVE_UINT8;
        case 2: return a.is_signed ? H5T_NATIVE_INT16 : H5T_NATIVE_UINT16;
        case 4: return a.is_signed ? H5T_NATIVE_INT32 : H5T_NATIVE_UINT32;
        case 8: return a.is_signed ? H5T_NATIVE_INT64 : H5T_NATIVE_UINT64;
        default: break;
        }
        break;
    case H5Class::kFloat:
        if (a.size == 4) return H5T_NATIVE_FLOAT;
        if (a.size == 8) return H5T_NATIVE_DOUBLE;
        break;
    case H5Class::kReference:
        if (a.size == sizeof(hobj_ref_t)) return H5T_STD_REF_OBJ;
        break;
    default: break;
    }
    throw Hdf5Error{"no memory type for the read"};
}

// One integer of `a`'s width in the host's order, widened to 64 bits
// (a signed one's bits as int64_t's).
uint64_t widen(const uint8_t *p, const H5Atom &a)
{
    switch (a.size) {
    case 1: {
        uint8_t v;
        std::memcpy(&v, p, 1);
        return a.is_signed ? static_cast<uint64_t>(int64_t{static_cast<int8_t>(v)}) : v;
    }
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return a.is_signed ? static_cast<uint64_t>(int64_t{static_cast<int16_t>(v)}) : v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return a.is_signed ? static_cast<uint64_t>(int64_t{static_cast<int32_t>(v)}) : v;
    }
    default: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
}

// The memory type of a read; `stored` is the file's type, which a
// fixed-length string is read as, byte for byte.
Id memory_type(const H5MemType &m, hid_t stored)
{
    if (m.atom.cls == H5Class::kString) {
        if (m.member || H5Tget_class(stored) != H5T_STRING || H5Tis_variable_str(stored) > 0 ||
            H5Tget_size(stored) != m.atom.size)
            throw Hdf5Error{"string read of a value that is not that string type"};
        return Id(H5Tcopy(stored), H5Tclose);
    }
    hid_t atom = native_atom(m.atom);
    if (!m.member) return Id(atom, nullptr);  // the library's own type: not ours to close
    Id t(H5Tcreate(H5T_COMPOUND, H5Tget_size(atom)), H5Tclose);
    if (!t.ok() || H5Tinsert(t.get(), m.member, 0, atom) < 0) fail("compound memory type");
    return t;
}

class Library final : public Hdf5Reader {
public:
    explicit Library(const std::string &path)
    {
        open_.reserve(kOpenMax);
        H5open();
        H5Eget_auto2(H5E_DEFAULT, &old_print_, &old_print_data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        if (H5PLget_loading_state(&old_plugins_) >= 0) {
            restore_plugins_ = true;
            H5PLset_loading_state(0);
        }
        Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
        // Read-only media and network file systems may refuse locks; a
        // reader needs none.
        if (fapl.ok()) {
            H5Pset_file_locking(fapl.get(), false, true);
            H5Pset_fclose_degree(fapl.get(), H5F_CLOSE_STRONG);
            // Objects are visited once: keeping their headers cached only
            // makes closing the file slower.
            H5Pset_evict_on_close(fapl.get(), true);
            // A small metadata cache: closing a dataset scans the whole
            // cache, so a cache grown on a large group (/#refs#) makes every
            // close slower, quadratically in the file's objects.
            H5AC_cache_config_t c;
            c.version = H5AC__CURR_CACHE_CONFIG_VERSION;
            if (H5Pget_mdc_config(fapl.get(), &c) >= 0) {
                c.set_initial_size = true;
                c.initial_size = c.min_size = c.max_size = size_t(256) << 10;
                c.incr_mode = H5C_incr__off;
                c.flash_incr_mode = H5C_flash_incr__off;
                c.decr_mode = H5C_decr__off;
                H5Pset_mdc_config(fapl.get(), &c);
            }
        }
        file_ = H5Fopen(path.c_str(), H5F_ACC_RDONLY, fapl.ok() ? fapl.get() : H5P_DEFAULT);
        if (file_ < 0) {
            std::string why = library_message();
            restore();
            throw Hdf5Error{"the HDF5 library cannot open it" + (why.empty() ? "" : ": " + why)};
        }
    }

    ~Library() override
    {
        for (Open &o : open_) close(o);
        memo_.clear();
        H5Fclose(file_);
        H5Eclear2(H5E_DEFAULT);
        restore();
    }

    H5Addr root() override
    {
        H5O_info_t info;
        if (H5Oget_info2(file_, &info, H5O_INFO_BASIC) < 0) fail("the root group");
        return info.addr;
    }

    H5Kind kind(H5Addr a) override { return entry(a).kind; }

    void links(H5Addr group, std::vector<H5Link> &out) override
    {
        out.clear();
        const Open &o = entry(group);
        if (o.kind != H5Kind::kGroup) throw Hdf5Error{"not a group"};
        const hid_t g = o.id;
        auto each = [](hid_t, const char *name, const H5L_info_t *info, void *data) -> herr_t {
            H5Link l;
            l.name = name;
            l.hard = info->type == H5L_TYPE_HARD;
            if (l.hard) l.target = info->u.address;
            try {
                static_cast<std::vector<H5Link> *>(data)->push_back(std::move(l));
            } catch (const std::bad_alloc &) {
                return -1;
            }
            return 0;
        };
        hsize_t idx = 0;
        if (H5Literate(g, H5_INDEX_NAME, H5_ITER_INC, &idx, each, &out) < 0) fail("listing a group");
    }

    void describe(H5Addr a, H5Object &out) override
    {
        Open &o = entry(a);
        out = H5Object{};
        out.kind = o.kind;
        // Only a dataset's header says more than its attributes: whether its
        // data pass filters or live in other files.
        const bool dataset = o.kind == H5Kind::kDataset;
        H5O_info_t info;
        if (dataset && H5Oget_info2(o.id, &info, H5O_INFO_HDR | H5O_INFO_NUM_ATTRS) < 0) fail("object header");
        names_.clear();
        if (!dataset || info.num_attrs > 0) {
            auto each = [](hid_t, const char *name, const H5A_info_t *ainfo, void *data) -> herr_t {
                if (std::strncmp(name, "MATLAB_", 7) != 0) return 0;
                try {
                    static_cast<std::vector<std::pair<std::string, hsize_t>> *>(data)->emplace_back(name,
                                                                                                ainfo->data_size);
                } catch (const std::bad_alloc &) {
                    return -1;
                }
                return 0;
            };
            hsize_t idx = 0;
            if (H5Aiterate2(o.id, H5_INDEX_NAME, H5_ITER_NATIVE, &idx, each, &names_) < 0) fail("listing attributes");
        }
        for (const auto &[name, stored] : names_) out.attributes.push_back(attribute(o.id, name, stored));
        if (!dataset) return;

        dataset_info(o);
        // Arrays of one class share a type.
        std::string place = ".";
        for (const H5Attribute &at : out.attributes)
            if (at.name == "MATLAB_class") place += at.text;
        out.type = memo_.describe(o.type, place).type;
        out.space = o.space;
        out.storage.stored_bytes = H5Dget_storage_size(o.id);
        // Message types 7 (external raw files) and 11 (filters).
        out.storage.foreign = (info.hdr.mesg.present >> 7 & 1) != 0;
        out.storage.filtered = (info.hdr.mesg.present >> 11 & 1) != 0;
        // Asked only of a dataset that stores less than its elements take.
        const uint32_t element = out.type.atom.size;
        if (o.points > 0 && element > 0 && out.storage.stored_bytes / element < static_cast<hsize_t>(o.points))
            out.storage.unwritten = unwritten_chunks(o.id);
        if (out.storage.stored_bytes == 0 || out.storage.unwritten) H5Eclear2(H5E_DEFAULT);
    }

    void read_dataset(H5Addr a, const H5MemType &mem, void *dst, size_t count) override
    {
        Open &o = entry(a);
        if (o.kind != H5Kind::kDataset) throw Hdf5Error{"not a dataset"};
        dataset_info(o);
        if (o.points != static_cast<hssize_t>(count)) throw Hdf5Error{"dataset has another number of elements"};
        Id mt = memory_type(mem, o.type);
        if (count && H5Dread(o.id, mt.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, dst) < 0) fail("reading a dataset");
    }

    void read_sequences(H5Addr a, size_t max_bytes, std::vector<std::string> &out) override
    {
        Open &o = entry(a);
        if (o.kind != H5Kind::kDataset) throw Hdf5Error{"names that are not a dataset"};
        dataset_info(o);
        Id s(H5Dget_space(o.id), H5Sclose);
        if (!s.ok()) fail("a list of names");
        sequences(o.id, false, memo_.describe(o.type, "names"), s.get(), o.points, max_bytes, out);
    }

private:
    struct Open {
        H5Addr addr;
        hid_t id;
        uint64_t used;
        H5Kind kind;
        hid_t type;        // a dataset's, once described
        hssize_t points;
        H5Space space;
    };
    static constexpr size_t kOpenMax = 16;

    Open &entry(H5Addr a)
    {
        ++clock_;
        for (Open &o : open_)
            if (o.addr == a) {
                o.used = clock_;
                return o;
            }
        const hid_t id = H5Oopen_by_addr(file_, static_cast<haddr_t>(a));
        if (id < 0) fail("opening the object at address " + std::to_string(a));
        const H5I_type_t t = H5Iget_type(id);
        Open fresh{a, id, clock_, t == H5I_GROUP ? H5Kind::kGroup : t == H5I_DATASET ? H5Kind::kDataset : H5Kind::kOther,
                   -1, 0, H5Space{}};
        if (open_.size() < kOpenMax) {
            open_.push_back(std::move(fresh));
            return open_.back();
        }
        Open *oldest = &open_[0];
        for (Open &o : open_)
            if (o.used < oldest->used) oldest = &o;
        close(*oldest);
        *oldest = std::move(fresh);
        return *oldest;
    }

    static void dataset_info(Open &o)
    {
        if (o.type >= 0) return;
        o.type = H5Dget_type(o.id);
        Id s(H5Dget_space(o.id), H5Sclose);
        if (o.type < 0 || !s.ok()) fail("dataset");
        o.points = describe_space(s.get(), o.space);
    }

    static bool unwritten_chunks(hid_t dataset)
    {
        Id dcpl(H5Dget_create_plist(dataset), H5Pclose);
        H5D_space_status_t status;
        return dcpl.ok() && H5Pget_layout(dcpl.get()) == H5D_CHUNKED &&
               H5Dget_space_status(dataset, &status) >= 0 && status != H5D_SPACE_STATUS_ALLOCATED;
    }

    static void close(Open &o)
    {
        if (o.type >= 0) H5Tclose(o.type);
        H5Oclose(o.id);
    }

    // MATLAB's attributes are a few small values; any other is described
    // and left unread. `stored` is the attribute's size in bytes, as its
    // listing gave it.
    H5Attribute attribute(hid_t o, const std::string &name, hsize_t stored)
    {
        H5Attribute at;
        at.name = name;
        Id a(H5Aopen(o, name.c_str(), H5P_DEFAULT), H5Aclose);
        if (!a.ok()) fail("opening attribute " + name);
        Id t(H5Aget_type(a.get()), H5Tclose);
        if (!t.ok()) fail("attribute " + name);
        TypeMemo::Known &known = memo_.describe(t.get(), name + "/" + std::to_string(stored));
        at.type = known.type;
        const H5Atom &x = at.type.atom;
        if (x.cls == H5Class::kVarLen) {
            Id s(H5Aget_space(a.get()), H5Sclose);
            if (!s.ok()) fail("attribute " + name);
            const hssize_t n = describe_space(s.get(), at.space);
            sequences(a.get(), true, known, s.get(), n, kMostSequenceBytes, at.sequences);
            return at;
        }
        if (x.cls == H5Class::kString && x.var_string) {
            variable_string(a.get(), name, at);
            return at;
        }
        // Elements of a fixed size: their count from the bytes stored,
        // which saves asking for the dataspace (an attribute is read whole).
        if (x.size == 0) return at;
        const hsize_t n = stored / x.size;
        at.space = n == 0 ? H5Space{} : n == 1 ? H5Space{H5Space::kScalar, {}} : H5Space{H5Space::kSimple, {n}};
        if (n > kSmallCount) return at;
        if (x.cls == H5Class::kInteger && (x.size == 1 || x.size == 2 || x.size == 4 || x.size == 8)) {
            // Read at their own width, which in the host's order needs no
            // conversion, then widened.
            uint8_t raw[kSmallCount * 8];
            if (n && H5Aread(a.get(), native_atom(x), raw) < 0) fail("reading attribute " + name);
            at.words.resize(static_cast<size_t>(n));
            for (size_t i = 0; i < at.words.size(); ++i) at.words[i] = widen(raw + i * x.size, x);
        } else if ((x.cls == H5Class::kInteger || x.cls == H5Class::kReference) && x.size <= 8) {
            at.words.resize(static_cast<size_t>(n));
            const hid_t mt = x.cls == H5Class::kReference ? H5T_STD_REF_OBJ
                             : x.is_signed                ? H5T_NATIVE_INT64
                                                          : H5T_NATIVE_UINT64;
            if (n && H5Aread(a.get(), mt, at.words.data()) < 0) fail("reading attribute " + name);
        } else if (x.cls == H5Class::kString && !x.var_string && x.size <= kLongestText) {
            at.text.resize(static_cast<size_t>(n) * x.size);
            if (n && H5Aread(a.get(), t.get(), &at.text[0]) < 0) fail("reading attribute " + name);
        }
        return at;
    }

    // A variable-length string (MATLAB writes class names fixed-length;
    // this form is cheap to take): read when it is one string, as `text`,
    // cut at kLongestText bytes.
    static void variable_string(hid_t a, const std::string &name, H5Attribute &at)
    {
        Id s(H5Aget_space(a), H5Sclose);
        if (!s.ok()) fail("attribute " + name);
        if (describe_space(s.get(), at.space) != 1) return;
        Id mt(H5Tcopy(H5T_C_S1), H5Tclose);
        if (!mt.ok() || H5Tset_size(mt.get(), H5T_VARIABLE) < 0) fail("memory type for attribute " + name);
        char *text = nullptr;
        if (H5Aread(a, mt.get(), &text) < 0) fail("reading attribute " + name);
        if (text) at.text.assign(text, strnlen(text, kLongestText));
        H5free_memory(text);
    }

    // Reads variable-length sequences of bytes, one string each, from an
    // attribute or a dataset of `n` elements (dataspace `s`) whose type is
    // `t`.
    static void sequences(hid_t holder, bool attr, TypeMemo::Known &t, hid_t s, hssize_t n, size_t max_bytes,
                          std::vector<std::string> &out)
    {
        out.clear();
        if (n < 0 || static_cast<uint64_t>(n) > max_bytes || n > kMostSequences) throw Hdf5Error{"too many names"};
        if (t.type.atom.cls != H5Class::kVarLen) throw Hdf5Error{"names not stored as sequences"};
        const H5Atom &base = t.type.base;
        if (base.size != 1 || (base.cls != H5Class::kString && base.cls != H5Class::kInteger))
            throw Hdf5Error{"names not stored as sequences of bytes"};
        if (!t.sequences.ok()) {
            Id b(H5Tget_super(t.id.get()), H5Tclose);
            if (b.ok()) t.sequences = Id(H5Tvlen_create(b.get()), H5Tclose);
            if (!t.sequences.ok()) fail("memory type for names");
        }
        const hid_t mt = t.sequences.get();
        if (n == 0) return;
        std::vector<hvl_t> seqs(static_cast<size_t>(n));
        const herr_t r = attr ? H5Aread(holder, mt, seqs.data())
                              : H5Dread(holder, mt, H5S_ALL, H5S_ALL, H5P_DEFAULT, seqs.data());
        if (r < 0) fail("reading names");
        size_t total = 0;
        bool too_many = false;
        try {
            for (const hvl_t &v : seqs) {
                if (v.len > max_bytes - total) {
                    too_many = true;
                    break;
                }
                total += v.len;
                out.emplace_back(static_cast<const char *>(v.p), v.len);
            }
        } catch (...) {
            H5Dvlen_reclaim(mt, s, H5P_DEFAULT, seqs.data());
            throw;
        }
        H5Dvlen_reclaim(mt, s, H5P_DEFAULT, seqs.data());
        if (too_many) throw Hdf5Error{"names longer than " + std::to_string(max_bytes) + " bytes in all"};
    }

    void restore()
    {
        H5Eset_auto2(H5E_DEFAULT, old_print_, old_print_data_);
        if (restore_plugins_) H5PLset_loading_state(old_plugins_);
    }

    hid_t file_ = -1;
    std::vector<Open> open_;
    TypeMemo memo_;
    std::vector<std::pair<std::string, hsize_t>> names_;  // describe's, kept for its capacity
    uint64_t clock_ = 0;
    H5E_auto2_t old_print_ = nullptr;
    void *old_print_data_ = nullptr;
    unsigned old_plugins_ = 0;
    bool restore_plugins_ = false;
};

}  // namespace

std::unique_ptr<Hdf5Reader> open_hdf5(const std::string &path)
{
    return std::make_unique<Library>(path);
}

}  // namespace matfile

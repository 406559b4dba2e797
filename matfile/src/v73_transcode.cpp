// MATLAB's v7.3 layout, object by object, and the Level 5 form each becomes.
//
//   HDF5 object (attributes)                      Level 5 miMATRIX
//   dataset, MATLAB_class C (numeric/char/logical) class C, dims reversed, one data
//                                                  element (two for a real/imag compound)
//   dataset, MATLAB_empty                          class C, dims = the stored words, no data;
//                                                  'canonical empty' is a zero-byte miMATRIX
//   group, MATLAB_sparse = rows; jc, ir, data      sparse: ir, jc as int32, then the values
//   reference dataset, class cell                  cell, each element the referenced value
//   group, class struct, members with MATLAB_class struct 1x1, a field per member
//   group, class struct, bare reference datasets   struct array of their (common) dims
//   group, MATLAB_object_decode 1                  function handle (class 16) holding the
//                                                  group as a struct
//   group, MATLAB_object_decode 2                  old-style object (class 3)
//   dataset or group, MATLAB_object_decode 3       opaque (class 17): type system, class
//                                                  name, the content as stored
//
// Field order comes from MATLAB_fields (absent for a single field), which
// must name exactly the members. Which kind an object is follows the order
// of the table: empty, sparse, object, cell, struct, array. Nothing is
// allocated from a count before the count has been checked against what
// the file stores (V73File::charge), and each object is visited once.
#include "v73_transcode.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "array_decoder.h"

namespace matfile {
namespace {

constexpr uint32_t kCell = 1, kStruct = 2, kOldObject = 3, kChar = 4, kSparse = 5, kFunction = 16,
                   kOpaque = 17, kUint8 = 9;
constexpr uint32_t miINT32 = 5, miUINT8 = 2, miDOUBLE = 9;
constexpr uint32_t kFlagComplex = 0x08, kFlagLogical = 0x02;
// The stream decoder refuses more elements than this; so do we, early.
constexpr uint64_t kMaxElements = uint64_t(1) << 48;
constexpr size_t kMaxFieldName = 4096;
constexpr uint64_t kMaxNameBlock = uint64_t(1) << 27;
constexpr uint32_t kMaxRank = 32;

const V73Class kClasses[] = {
    {"double", 6, 9, {H5Class::kFloat, 8, true, false}, false},
    {"single", 7, 7, {H5Class::kFloat, 4, true, false}, false},
    {"int8", 8, 1, {H5Class::kInteger, 1, true, false}, false},
    {"uint8", 9, 2, {H5Class::kInteger, 1, false, false}, false},
    {"int16", 10, 3, {H5Class::kInteger, 2, true, false}, false},
    {"uint16", 11, 4, {H5Class::kInteger, 2, false, false}, false},
    {"int32", 12, 5, {H5Class::kInteger, 4, true, false}, false},
    {"uint32", 13, 6, {H5Class::kInteger, 4, false, false}, false},
    {"int64", 14, 12, {H5Class::kInteger, 8, true, false}, false},
    {"uint64", 15, 13, {H5Class::kInteger, 8, false, false}, false},
    {"char", kChar, 4, {H5Class::kInteger, 2, false, false}, false},
    {"logical", kUint8, 2, {H5Class::kInteger, 1, false, false}, true},
};

bool same_atom(const H5Atom &a, const H5Atom &b)
{
    return a.cls == b.cls && a.size == b.size && (a.cls != H5Class::kInteger || a.is_signed == b.is_signed);
}

// A complex value's compound: members real and imag (MATLAB's order; the
// other is taken too, since reads pick members by name), each of `part`.
bool complex_pair(const std::vector<H5Member> &m, const H5Atom &part)
{
    return m.size() == 2 && same_atom(m[0].type, part) && same_atom(m[1].type, part) &&
           ((m[0].name == "real" && m[1].name == "imag") || (m[0].name == "imag" && m[1].name == "real"));
}

std::string atom_text(const H5Atom &a)
{
    switch (a.cls) {
    case H5Class::kInteger:
        return std::to_string(8 * a.size) + "-bit " + (a.is_signed ? "signed" : "unsigned") + " integers";
    case H5Class::kFloat: return std::to_string(8 * a.size) + "-bit floats";
    case H5Class::kString: return "strings";
    case H5Class::kReference: return "object references";
    case H5Class::kCompound: return "a compound type";
    case H5Class::kVarLen: return "variable-length sequences";
    default: return "an unusual type";
    }
}

// Where a value sits, for messages: `where` and one more step, kept short
// (a hostile file may nest long names deeply).
std::string place(const std::string &where, const std::string &step)
{
    constexpr size_t kLongest = 240;
    if (where.size() + step.size() <= kLongest) return where + step;
    const std::string tail = step.size() > kLongest / 2 ? step.substr(0, kLongest / 2) + "..." : step;
    return where.substr(0, kLongest / 2) + "..." + tail;
}

template <typename F>
void library(V73File &f, H5Addr a, const std::string &where, F &&read)
{
    try {
        read();
    } catch (const Hdf5Error &e) {
        f.bad(a, where, "the HDF5 library: " + e.message);
    }
}

void struct_header(Level5Writer &w, uint32_t cls, const std::vector<uint64_t> &dims,
                   const std::string &old_class, const std::vector<std::string> &names)
{
    w.array_flags(cls, 0);
    w.dims(dims);
    w.text("");
    if (cls == kOldObject) w.text(old_class);
    size_t slot = 1;
    for (const std::string &s : names) slot = std::max(slot, s.size() + 1);
    w.int32_scalar(static_cast<int32_t>(slot));
    uint8_t *p = w.data(1, uint64_t(names.size()) * slot);
    for (size_t i = 0; i < names.size(); ++i) std::memcpy(p + i * slot, names[i].data(), names[i].size());
}

}  // namespace

const V73Class *v73_class(const std::string &name)
{
    for (const V73Class &c : kClasses)
        if (name == c.name) return &c;
    return nullptr;
}

void v73_array_shape(V73File &f, const V73Node &n, const V73Class &c, const std::string &where,
                     std::vector<uint64_t> &dims, uint64_t &numel, bool &complex)
{
    if (n.kind != H5Kind::kDataset) f.bad(n.addr, where, std::string("a ") + c.name + " array that is not a dataset");
    complex = n.type.atom.cls == H5Class::kCompound;
    if (complex) {
        const std::vector<H5Member> &m = n.type.members;
        if (c.logical || c.stream_class == kChar || !complex_pair(m, c.atom))
            f.bad(n.addr, where, std::string("a complex ") + c.name + " array is not a pair real, imag of " +
                                     atom_text(c.atom));
    } else if (!same_atom(n.type.atom, c.atom)) {
        f.bad(n.addr, where, std::string("a ") + c.name + " array stored as " + atom_text(n.type.atom));
    }
    // A scalar dataspace holds one element: MATLAB's 1x1.
    if (n.space.form == H5Space::kScalar) {
        dims = {1, 1};
        numel = 1;
        return;
    }
    if (n.space.form != H5Space::kSimple || n.space.dims.empty() || n.space.dims.size() > kMaxRank)
        f.bad(n.addr, where, "an array without a simple dataspace");
    if (!matlab_dims(n.space, dims, numel, kMaxElements))
        f.fail(kV73TooLarge, n.addr, where, "dimensions of more than 2^48 elements");
}

std::vector<uint64_t> V73Transcoder::words(const V73Node &n, uint64_t count, const std::string &where)
{
    if (n.type.atom.size == 0 || n.type.atom.size > 8) f_.bad(n.addr, where, "integers wider than 64 bits");
    f_.charge(n, n.type.atom.size * count, where);
    std::vector<uint64_t> out(static_cast<size_t>(count));
    // Signed integers are read as such, so that a negative one is seen
    // rather than clipped to zero by the library's conversion.
    const bool is_signed = n.type.atom.cls == H5Class::kInteger && n.type.atom.is_signed;
    library(f_, n.addr, where, [&] {
        f_.h5().read_dataset(n.addr, H5MemType{n.type.atom.cls == H5Class::kReference
                                                   ? n.type.atom
                                                   : H5Atom{H5Class::kInteger, 8, is_signed, false}},
                             out.data(), out.size());
    });
    if (is_signed)
        for (uint64_t x : out)
            if (static_cast<int64_t>(x) < 0) f_.bad(n.addr, where, "a negative size or index");
    return out;
}

void V73Transcoder::value_at(H5Addr a, const std::string &where, int depth, Level5Writer &w)
{
    if (const std::string *form = f_.empty_form(a, where)) return w.append(*form);
    value(f_.node(a, where), where, depth, w);
}

void V73Transcoder::element(uint64_t ref, const std::string &where, H5Addr from, int depth, Level5Writer &w)
{
    // A null reference names no object (none sits at address 0): an element
    // never set, which MATLAB otherwise points at its canonical empty.
    if (ref == 0) return w.empty_matrix();
    value_at(f_.target(ref, where, from), where, depth, w);
}

void V73Transcoder::value(const V73Node &n, const std::string &where, int depth, Level5Writer &w)
{
    if (depth > mxd::kMaxDepth)
        f_.bad(n.addr, where, "values nested deeper than " + std::to_string(mxd::kMaxDepth));
    // MATLAB's one shared empty value may be met more than once; so may any
    // empty value, whose few words cost no more than the reference to it.
    f_.visit(n, where, n.empty);
    if (n.cls.empty()) f_.bad(n.addr, where, "no MATLAB_class attribute");
    if (n.empty) {
        const size_t start = w.size();
        empty(n, where, w);
        f_.keep_empty_form(n.addr, std::string(w.bytes().begin() + start, w.bytes().end()));
        return;
    }
    if (n.sparse) return sparse(n, where, w);
    if (n.object_decode == 1 || n.object_decode == 2) {
        if (n.kind != H5Kind::kGroup)
            f_.bad(n.addr, where, n.object_decode == 1 ? "a function handle that is not a group"
                                                       : "an old-style object that is not a group");
        if (n.object_decode == 2) return structure(n, where, depth, w, kOldObject);
        // The handle's parts form a struct, which class 16 wraps.
        needs_objects_ = true;
        const size_t at = w.begin_matrix();
        w.array_flags(kFunction, 0);
        w.dims({1, 1});
        w.text("");
        structure(n, where, depth + 1, w, kStruct);
        w.end_matrix(at);
        return;
    }
    if (n.object_decode == 3) return opaque(n, where, depth, w);
    if (n.cls == "cell") return cell(n, where, depth, w);
    if (n.cls == "struct") return structure(n, where, depth, w, kStruct);
    const V73Class *c = v73_class(n.cls);
    if (!c) f_.bad(n.addr, where, "unknown class '" + n.cls + "'");
    array(n, *c, where, w);
}

void V73Transcoder::array(const V73Node &n, const V73Class &c, const std::string &where, Level5Writer &w)
{
    std::vector<uint64_t> dims;
    uint64_t numel = 0;
    bool complex = false;
    v73_array_shape(f_, n, c, where, dims, numel, complex);
    const uint64_t part = shape_only_ ? 0 : numel * c.atom.size;
    f_.charge(n, complex ? 2 * part : part, where);
    const size_t at = w.begin_matrix();
    w.array_flags(c.stream_class, (complex ? kFlagComplex : 0) | (c.logical ? kFlagLogical : 0));
    w.dims(dims);
    w.text("");
    const char *members[] = {complex ? "real" : nullptr, "imag"};
    for (int k = 0; k < (complex ? 2 : 1); ++k) {
        uint8_t *p = w.data(c.data_type, part);
        if (part == 0) continue;
        library(f_, n.addr, where, [&] {
            f_.h5().read_dataset(n.addr, H5MemType{c.atom, members[k]}, p, static_cast<size_t>(numel));
        });
    }
    w.end_matrix(at);
}

void V73Transcoder::empty(const V73Node &n, const std::string &where, Level5Writer &w)
{
    // The data are the dimensions, in MATLAB's order.
    if (n.kind != H5Kind::kDataset) f_.bad(n.addr, where, "MATLAB_empty on a group");
    if (n.type.atom.cls != H5Class::kInteger || n.type.atom.size > 8 || n.space.form != H5Space::kSimple)
        f_.bad(n.addr, where, "the dimensions of an empty value are not integers");
    uint64_t count = 1;
    for (uint64_t d : n.space.dims) count = std::min<uint64_t>(d > kMaxRank ? kMaxRank + 1 : count * d, kMaxRank + 1);
    if (count < 2 || count > kMaxRank)
        f_.bad(n.addr, where, "an empty value with " + std::to_string(count) + " dimensions");
    if (n.cls == "canonical empty") return w.empty_matrix();
    const std::vector<uint64_t> dims = words(n, count, where);
    uint64_t numel = 1;
    for (uint64_t d : dims) numel = d != 0 && numel > kMaxElements / d ? kMaxElements + 1 : numel * d;

    const size_t at = w.begin_matrix();
    if (n.cls == "struct") {
        // MATLAB stores a struct without fields this way whatever its size;
        // with fields, only when it has no elements.
        if (n.has_fields && numel != 0)
            f_.bad(n.addr, where, "an empty struct with fields whose dimensions hold elements");
        if (numel > kMaxElements) f_.fail(kV73TooLarge, n.addr, where, "dimensions of more than 2^48 elements");
        struct_header(w, kStruct, dims, "", n.fields);
    } else {
        const V73Class *c = v73_class(n.cls);
        if (!c && n.cls != "cell")
            f_.fail(kV73Unsupported, n.addr, where, "cannot rebuild an empty array of class '" + n.cls + "'");
        if (numel != 0)
            f_.bad(n.addr, where, "an empty " + n.cls + " value whose dimensions hold " + std::to_string(numel) +
                                      " elements");
        w.array_flags(c ? c->stream_class : kCell, c && c->logical ? kFlagLogical : 0);
        w.dims(dims);
        w.text("");
    }
    w.end_matrix(at);
}

void V73Transcoder::sparse(const V73Node &n, const std::string &where, Level5Writer &w)
{
    const bool logical = n.cls == "logical";
    if (!logical && n.cls != "double")
        f_.fail(kV73Unsupported, n.addr, where, "cannot rebuild a sparse array of class '" + n.cls + "'");
    if (n.kind != H5Kind::kGroup) f_.bad(n.addr, where, "a sparse array that is not a group");
    std::vector<H5Link> parts;
    library(f_, n.addr, where, [&] { f_.h5().links(n.addr, parts); });
    H5Addr at_jc = 0, at_ir = 0, at_data = 0;
    bool has_jc = false, has_ir = false, has_data = false;
    for (const H5Link &l : parts) {
        if (!l.hard) f_.bad(n.addr, where, "a sparse array with a link that is not hard");
        if (l.name == "jc") has_jc = true, at_jc = l.target;
        if (l.name == "ir") has_ir = true, at_ir = l.target;
        if (l.name == "data") has_data = true, at_data = l.target;
    }
    if (!has_jc) f_.bad(n.addr, where, "a sparse array without column starts (jc)");

    auto part = [&](H5Addr a, const char *name, uint64_t &count) {
        V73Node p = f_.node(a, where, false);
        f_.visit(p, where);
        if (p.kind != H5Kind::kDataset || p.space.form != H5Space::kSimple)
            f_.bad(a, where, std::string("sparse ") + name + " is not a dataset");
        std::vector<uint64_t> dims;
        if (!matlab_dims(p.space, dims, count, kMaxElements))
            f_.fail(kV73TooLarge, a, where, std::string("sparse ") + name + " of more than 2^48 elements");
        return p;
    };
    auto indices = [&](const V73Node &p, uint64_t count, const char *name) {
        if (p.type.atom.cls != H5Class::kInteger || p.type.atom.size > 8)
            f_.bad(p.addr, where, std::string("sparse ") + name + " stored as " + atom_text(p.type.atom));
        std::vector<uint64_t> v = words(p, count, where);
        for (uint64_t x : v)
            if (x > INT32_MAX)
                f_.fail(kV73TooLarge, p.addr, where, std::string("sparse ") + name + " value " + std::to_string(x) +
                                                         " beyond what this reader takes (2^31 - 1)");
        return v;
    };
    uint64_t njc = 0;
    const V73Node jc_node = part(at_jc, "jc", njc);
    if (njc == 0) f_.bad(at_jc, where, "sparse jc is empty");
    if (shape_only_) {
        // The number of values from the row indices' size alone.
        uint64_t nnz = 0, ndata = 0;
        if (has_ir) part(at_ir, "ir", nnz);
        const bool cx = has_data && part(at_data, "data", ndata).type.atom.cls == H5Class::kCompound;
        if (n.rows > INT32_MAX || njc - 1 > INT32_MAX || nnz > INT32_MAX)
            f_.fail(kV73TooLarge, n.addr, where, "a sparse array of more than 2^31 - 1 rows, columns or values");
        const size_t at = w.begin_matrix();
        w.array_flags(kSparse, (logical ? kFlagLogical : 0) | (cx ? kFlagComplex : 0),
                      static_cast<uint32_t>(nnz ? nnz : 1));
        w.dims({n.rows, njc - 1});
        w.text("");
        w.end_matrix(at);
        return;
    }
    const std::vector<uint64_t> jc = indices(jc_node, njc, "jc");
    const uint64_t cols = njc - 1, nnz = jc.back();
    if (n.rows > INT32_MAX || cols > INT32_MAX)
        f_.fail(kV73TooLarge, n.addr, where, "a sparse array of more than 2^31 - 1 rows or columns");

    std::vector<uint64_t> ir;
    V73Node data_node;
    bool complex = false;
    if (nnz != 0) {
        if (!has_ir || !has_data) f_.bad(n.addr, where, "a sparse array with values but no ir or data");
        uint64_t nir = 0, ndata = 0;
        const V73Node ir_node = part(at_ir, "ir", nir);
        data_node = part(at_data, "data", ndata);
        if (nir != nnz || ndata != nnz)
            f_.bad(n.addr, where, std::to_string(nir) + " row indices and " + std::to_string(ndata) +
                                      " values for " + std::to_string(nnz) + " stored values");
        ir = indices(ir_node, nir, "ir");
        const H5Atom want = logical ? H5Atom{H5Class::kInteger, 1, false, false} : H5Atom{H5Class::kFloat, 8, true, false};
        complex = data_node.type.atom.cls == H5Class::kCompound;
        const std::vector<H5Member> &m = data_node.type.members;
        if (complex ? logical || !complex_pair(m, want) : !same_atom(data_node.type.atom, want))
            f_.bad(data_node.addr, where, std::string("sparse ") + n.cls + " values stored as " +
                                              atom_text(data_node.type.atom));
        f_.charge(data_node, nnz * want.size * (complex ? 2 : 1), where);
    }

    const size_t at = w.begin_matrix();
    w.array_flags(kSparse, (complex ? kFlagComplex : 0) | (logical ? kFlagLogical : 0),
                  static_cast<uint32_t>(nnz ? nnz : 1));
    w.dims({n.rows, cols});
    w.text("");
    auto int32s = [&](const std::vector<uint64_t> &v, uint64_t count) {
        uint8_t *p = w.data(miINT32, 4 * count);
        for (uint64_t k = 0; k < count; ++k) {
            const int32_t x = static_cast<int32_t>(v[k]);
            std::memcpy(p + 4 * k, &x, 4);
        }
    };
    int32s(ir, nnz);
    int32s(jc, njc);
    if (nnz != 0) {
        const H5Atom atom = logical ? H5Atom{H5Class::kInteger, 1, false, false} : H5Atom{H5Class::kFloat, 8, true, false};
        const char *members[] = {complex ? "real" : nullptr, "imag"};
        for (int k = 0; k < (complex ? 2 : 1); ++k) {
            uint8_t *d = w.data(logical ? miUINT8 : miDOUBLE, nnz * atom.size);
            library(f_, data_node.addr, where, [&] {
                f_.h5().read_dataset(data_node.addr, H5MemType{atom, members[k]}, d, static_cast<size_t>(nnz));
            });
        }
    }
    w.end_matrix(at);
}

void V73Transcoder::cell(const V73Node &n, const std::string &where, int depth, Level5Writer &w)
{
    if (n.kind != H5Kind::kDataset || n.type.atom.cls != H5Class::kReference || n.space.form != H5Space::kSimple)
        f_.bad(n.addr, where, "a cell that is not a dataset of object references");
    std::vector<uint64_t> dims;
    uint64_t numel = 0;
    if (!matlab_dims(n.space, dims, numel, kMaxElements))
        f_.fail(kV73TooLarge, n.addr, where, "a cell of more than 2^48 elements");
    const std::vector<uint64_t> refs = words(n, numel, where);
    const size_t at = w.begin_matrix();
    w.array_flags(kCell, 0);
    w.dims(dims);
    w.text("");
    for (uint64_t k = 0; k < numel; ++k) {
        const std::string inner = place(where, "{" + std::to_string(k + 1) + "}");
        element(refs[k], inner, n.addr, depth + 1, w);
    }
    w.end_matrix(at);
}

void V73Transcoder::structure(const V73Node &n, const std::string &where, int depth, Level5Writer &w, uint32_t cls)
{
    if (n.kind != H5Kind::kGroup) f_.bad(n.addr, where, "a struct that is not a group");
    std::vector<H5Link> links;
    library(f_, n.addr, where, [&] { f_.h5().links(n.addr, links); });
    std::unordered_map<std::string, H5Addr> member;
    for (const H5Link &l : links) {
        if (!l.hard) f_.bad(n.addr, where, "field '" + l.name + "' is a link that is not hard");
        member.emplace(l.name, l.target);
    }
    std::vector<std::string> names;
    if (n.has_fields) {
        names = n.fields;
        if (names.size() != links.size())
            f_.bad(n.addr, where, std::to_string(names.size()) + " names in MATLAB_fields for " +
                                      std::to_string(links.size()) + " members");
    } else {
        for (const H5Link &l : links) names.push_back(l.name);
    }
    std::unordered_set<std::string> seen;
    size_t slot = 1;
    for (const std::string &s : names) {
        if (s.empty() || s.size() > kMaxFieldName || s.find('\0') != std::string::npos)
            f_.bad(n.addr, where, "a field name that is empty, too long or holds a NUL");
        if (!seen.insert(s).second) f_.bad(n.addr, where, "field name '" + s + "' given twice");
        if (!member.count(s)) f_.bad(n.addr, where, "field '" + s + "' has no member");
        slot = std::max(slot, s.size() + 1);
    }
    if (uint64_t(slot) * names.size() > kMaxNameBlock)
        f_.fail(kV73TooLarge, n.addr, where, "field names of more than " + std::to_string(kMaxNameBlock) + " bytes");

    // Members with a class are the fields of one struct; bare reference
    // datasets hold a field of every element of a struct array.
    std::vector<V73Node> fields;
    fields.reserve(names.size());
    size_t bare = 0;
    for (const std::string &s : names) {
        fields.push_back(f_.node(member[s], place(where, "." + s)));
        const V73Node &m = fields.back();
        if (m.cls.empty()) {
            if (m.kind != H5Kind::kDataset || m.type.atom.cls != H5Class::kReference || m.space.form != H5Space::kSimple)
                f_.bad(m.addr, place(where, "." + s), "a field with no MATLAB_class that is not a dataset of references");
            ++bare;
        }
    }
    if (bare != 0 && bare != fields.size())
        f_.bad(n.addr, where, "a struct mixing fields of one element with fields of an array");

    const size_t at = w.begin_matrix();
    if (bare == 0) {
        struct_header(w, cls, {1, 1}, n.cls, names);
        for (size_t f = 0; f < fields.size(); ++f) value(fields[f], place(where, "." + names[f]), depth + 1, w);
        w.end_matrix(at);
        return;
    }
    std::vector<uint64_t> dims;
    uint64_t numel = 0;
    std::vector<std::vector<uint64_t>> refs(fields.size());
    for (size_t f = 0; f < fields.size(); ++f) {
        const V73Node &m = fields[f];
        f_.visit(m, place(where, "." + names[f]));
        std::vector<uint64_t> d;
        uint64_t count = 0;
        if (!matlab_dims(m.space, d, count, kMaxElements))
            f_.fail(kV73TooLarge, m.addr, where, "a struct array of more than 2^48 elements");
        if (f == 0) {
            dims = d;
            numel = count;
        } else if (d != dims) {
            f_.bad(m.addr, where, "fields of a struct array of different sizes");
        }
        refs[f] = words(m, count, place(where, "." + names[f]));
    }
    struct_header(w, cls, dims, n.cls, names);
    for (uint64_t i = 0; i < numel; ++i)
        for (size_t f = 0; f < fields.size(); ++f) {
            const std::string inner = place(where, "(" + std::to_string(i + 1) + ")." + names[f]);
            element(refs[f][i], inner, fields[f].addr, depth + 1, w);
        }
    w.end_matrix(at);
}

void V73Transcoder::opaque(const V73Node &n, const std::string &where, int depth, Level5Writer &w)
{
    // Nothing in the file names the type system: the content tells. MCOS
    // objects hold reference words (uint32) or, for enumerations, a struct;
    // the object table itself is a cell; Java objects hold bytes and COM
    // objects references, neither of which any host here can rebuild.
    const bool group = n.kind == H5Kind::kGroup;
    const H5Atom &t = n.type.atom;
    const bool words32 = !group && t.cls == H5Class::kInteger && t.size == 4 && !t.is_signed;
    const bool table = !group && t.cls == H5Class::kReference && n.cls == "FileWrapper__";
    const char *system = group || words32 || table                   ? "MCOS"
                         : t.cls == H5Class::kInteger && t.size == 1 ? "java"
                         : t.cls == H5Class::kReference              ? "handle"
                                                                     : nullptr;
    if (!system) f_.bad(n.addr, where, "an object of class '" + n.cls + "' stored as " + atom_text(t));
    // A listing needs an object's content whole: it holds the size.
    struct Whole {
        bool &flag, was;
        ~Whole() { flag = was; }
    } whole{shape_only_, shape_only_};
    shape_only_ = false;
    const size_t at = w.begin_matrix();
    w.array_flags(kOpaque, 0);
    w.text("");
    w.text(system);
    w.text(n.cls);
    if (group) {
        structure(n, where, depth + 1, w, kStruct);
    } else if (words32) {
        array(n, *v73_class("uint32"), where, w);
    } else if (table) {
        cell(n, where, depth + 1, w);
    } else {
        w.empty_matrix();  // the decoder refuses the class before its content
    }
    w.end_matrix(at);
    if (std::strcmp(system, "MCOS") == 0) needs_objects_ = true;
}

bool V73Transcoder::subsystem(Level5Writer &w)
{
    const H5Addr g = f_.subsystem_group();
    if (!g) return false;
    std::vector<H5Link> links;
    library(f_, g, "#subsystem#", [&] { f_.h5().links(g, links); });
    const H5Link *mcos = nullptr;
    for (const H5Link &l : links)
        if (l.name == "MCOS" && l.hard) mcos = &l;

    // The stream: its 8-byte header, then a struct with the MCOS field.
    Level5Writer s;
    const uint8_t prefix[8] = {0, 1, 'I', 'M', 0, 0, 0, 0};
    s.bytes().assign(prefix, prefix + 8);
    const size_t at = s.begin_matrix();
    std::vector<std::string> names;
    if (mcos) names.push_back("MCOS");
    struct_header(s, kStruct, {1, 1}, "", names);
    if (mcos) value_at(mcos->target, "#subsystem#.MCOS", 1, s);
    s.end_matrix(at);

    const size_t outer = w.begin_matrix();
    w.array_flags(kUint8, 0);
    w.dims({1, s.size()});
    w.text("");
    std::memcpy(w.data(miUINT8, s.size()), s.bytes().data(), s.size());
    w.end_matrix(outer);
    return true;
}

}  // namespace matfile

// Reading MATLAB's attributes. Every one is checked for the HDF5 type and
// shape MATLAB gives it before its value is used:
//
//   MATLAB_class          string (fixed-length), one element    the class name
//   MATLAB_empty          integer, scalar                       the data are the dims
//   MATLAB_sparse         integer, scalar                       rows of a sparse group
//   MATLAB_int_decode     integer, scalar                       1 logical, 2 UTF-16 char
//   MATLAB_object_decode  integer, scalar, 1 to 3               handle / old object / opaque
//   MATLAB_global         integer, scalar (any other: present)  a global variable
//   MATLAB_fields         variable-length byte sequences, one per field name,
//                         or a reference to a /#refs# dataset of them
//
// References are accepted only when they name a member of /#refs# (MATLAB
// refers to nothing else), so no reference from the file sends the library
// to an address of the file's choosing; each object is visited once, which
// rules out cycles and values shared to multiply the work.
#include "v73_node.h"

#include <limits>

namespace matfile {

const char *const kV73Bad = "bytes2value:badStream";
const char *const kV73Unsupported = "bytes2value:unsupportedClass";
const char *const kV73TooLarge = "bytes2value:tooLarge";

namespace {

constexpr uint32_t kMaxClassName = 1024;
constexpr size_t kMaxFieldBytes = size_t(1) << 24;
// Deflate inflates at most about 1032 to 1; no MATLAB file needs more.
constexpr uint64_t kMaxExpansion = 1100;
// An object takes more bytes of the file than this (its header and its link).
constexpr uint64_t kBytesPerObject = 32;
constexpr uint64_t kVisitsFloor = 1024;

bool one_element(const H5Space &s)
{
    if (s.form == H5Space::kScalar) return true;
    if (s.form != H5Space::kSimple) return false;
    for (uint64_t d : s.dims)
        if (d != 1) return false;
    return true;
}

// The number of elements of a dataspace, saturating.
uint64_t elements(const H5Space &s)
{
    if (s.form != H5Space::kSimple) return s.form == H5Space::kScalar ? 1 : 0;
    uint64_t n = 1;
    for (uint64_t d : s.dims) n = d != 0 && n > UINT64_MAX / d ? UINT64_MAX : n * d;
    return n;
}

}  // namespace

bool matlab_dims(const H5Space &s, std::vector<uint64_t> &dims, uint64_t &numel, uint64_t max_elements)
{
    dims.assign(s.dims.rbegin(), s.dims.rend());
    if (dims.size() == 1) dims.push_back(1);
    numel = 1;
    for (uint64_t d : dims) {
        if (d != 0 && numel > max_elements / d) return false;
        numel *= d;
    }
    return numel <= max_elements;
}

V73File::V73File(Hdf5Reader &h5, mxd::Budget &budget, uint64_t file_bytes)
    : h5_(h5), budget_(budget), visits_left_(kVisitsFloor + file_bytes / kBytesPerObject)
{
    root_ = h5_.root();
    h5_.links(root_, root_links_);
    for (const H5Link &l : root_links_) {
        if (!l.hard) continue;
        if (l.name == "#refs#" && h5_.kind(l.target) == H5Kind::kGroup) {
            std::vector<H5Link> members;
            h5_.links(l.target, members);
            for (const H5Link &m : members)
                if (m.hard) refs_.insert(m.target);
        } else if (l.name == "#subsystem#" && h5_.kind(l.target) == H5Kind::kGroup) {
            subsystem_ = l.target;
        }
    }
}

void V73File::variables(std::vector<H5Link> &out, std::vector<std::string> &odd)
{
    out.clear();
    odd.clear();
    for (const H5Link &l : root_links_) {
        if (l.name == "#refs#" || l.name == "#subsystem#") continue;
        if (l.hard && !l.name.empty() && l.name.find('\0') == std::string::npos)
            out.push_back(l);
        else
            odd.push_back(l.name);
    }
}

void V73File::fail(const char *id, H5Addr a, const std::string &where, const std::string &what) const
{
    throw V73Fault{id, (id == kV73Bad ? "damaged: " : "") + what + " (at " + where + ", HDF5 address " +
                           std::to_string(a) + ")"};
}

bool V73File::integer_attribute(const H5Attribute &at, H5Addr a, const std::string &where, int64_t &out,
                                bool &negative) const
{
    if (at.type.atom.cls != H5Class::kInteger || at.type.atom.size == 0 || at.type.atom.size > 8 ||
        !one_element(at.space) || at.words.size() != 1)
        bad(a, where, "attribute " + at.name + " is not one integer");
    const uint64_t u = at.words[0];
    negative = at.type.atom.is_signed && static_cast<int64_t>(u) < 0;
    out = at.type.atom.is_signed                          ? static_cast<int64_t>(u)
          : u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                              : static_cast<int64_t>(u);
    return true;
}

// A name stored with its C terminator is the name without it.
static void trim_names(std::vector<std::string> &names)
{
    for (std::string &s : names)
        while (!s.empty() && s.back() == '\0') s.pop_back();
}

void V73File::read_fields(const H5Attribute &at, V73Node &n, const std::string &where)
{
    n.has_fields = true;
    if (at.type.atom.cls == H5Class::kVarLen) {
        n.fields = at.sequences;
        if (n.fields.size() != elements(at.space))
            bad(n.addr, where, "attribute MATLAB_fields holds no readable field names");
        trim_names(n.fields);
        return;
    }
    // A long list is kept in a /#refs# dataset of the same type.
    if (at.type.atom.cls != H5Class::kReference || !one_element(at.space) || at.words.size() != 1)
        bad(n.addr, where, "attribute MATLAB_fields is neither field names nor a reference to them");
    const H5Addr list = target(at.words[0], where, n.addr);
    if (!visited_.insert(list).second) bad(list, where, "a list of field names reached a second time");
    H5Object o;
    h5_.describe(list, o);
    if (o.kind != H5Kind::kDataset || o.type.atom.cls != H5Class::kVarLen || o.space.form != H5Space::kSimple)
        bad(list, where, "field names not stored as a dataset of sequences");
    if (o.storage.foreign) fail(kV73Unsupported, list, where, "field names stored outside the file");
    h5_.read_sequences(list, kMaxFieldBytes, n.fields);
    trim_names(n.fields);
}

void V73File::charge_names(const V73Node &n, const std::string &where)
{
    uint64_t bytes = 0;
    for (const std::string &f : n.fields) bytes += 32 + f.size();
    static const std::string space = " of the HDF5 address space";
    try {
        budget_.charge(bytes, mxd::Where{n.addr, space});
    } catch (const mxd::StreamError &e) {
        throw V73Fault{e.id, e.message + " at " + where};
    }
}

V73Node V73File::node(H5Addr a, const std::string &where, bool fields)
{
    V73Node n;
    n.addr = a;
    try {
        H5Object o;
        h5_.describe(a, o);
        n.kind = o.kind;
        for (const H5Attribute &at : o.attributes) {
            int64_t v = 0;
            bool negative = false;
            if (at.name == "MATLAB_class") {
                const H5Atom &t = at.type.atom;
                // Fixed-length as MATLAB writes it, or one variable-length
                // string, however padded.
                if (t.cls != H5Class::kString || !one_element(at.space) ||
                    (t.var_string ? at.text.size() > kMaxClassName
                                  : t.size == 0 || t.size > kMaxClassName || at.text.size() != t.size))
                    bad(a, where, "attribute MATLAB_class is not a short string");
                std::string text = at.text.substr(0, at.text.find('\0'));
                while (!text.empty() && text.back() == ' ') text.pop_back();
                for (char c : text)
                    if (c < 0x20 || c > 0x7E) bad(a, where, "attribute MATLAB_class is not a class name");
                if (text.empty()) bad(a, where, "attribute MATLAB_class is empty");
                n.cls = std::move(text);
            } else if (at.name == "MATLAB_empty") {
                integer_attribute(at, a, where, v, negative);
                n.empty = v != 0;
            } else if (at.name == "MATLAB_sparse") {
                integer_attribute(at, a, where, v, negative);
                if (negative) bad(a, where, "a negative number of rows");
                n.sparse = true;
                n.rows = static_cast<uint64_t>(v);
            } else if (at.name == "MATLAB_int_decode") {
                // What the values mean (1 logical, 2 UTF-16 char) follows
                // from the class and the stored type, which are checked.
                integer_attribute(at, a, where, v, negative);
                n.int_decode = v == 1 || v == 2 ? static_cast<int>(v) : 0;
            } else if (at.name == "MATLAB_object_decode") {
                integer_attribute(at, a, where, v, negative);
                if (v < 1 || v > 3) bad(a, where, "MATLAB_object_decode " + std::to_string(v) + " is not 1, 2 or 3");
                n.object_decode = static_cast<int>(v);
            } else if (at.name == "MATLAB_global") {
                // Written only on globals; how MATLAB types it is not known,
                // so a value that is not one integer still marks one.
                const bool integer = at.type.atom.cls == H5Class::kInteger && at.words.size() == 1 &&
                                     one_element(at.space);
                n.global = !integer || at.words[0] != 0;
            } else if (at.name == "MATLAB_fields" && fields) {
                read_fields(at, n, where);
                charge_names(n, where);
            }
        }
        n.type = std::move(o.type);
        n.space = std::move(o.space);
        n.storage = o.storage;
    } catch (const Hdf5Error &e) {
        bad(a, where, "the HDF5 library: " + e.message);
    }
    return n;
}

void V73File::visit(const V73Node &n, const std::string &where, bool again)
{
    if (!visited_.insert(n.addr).second && !again)
        bad(n.addr, where, "an object reached a second time (a cycle, or a value shared between places)");
    if (visits_left_ == 0) fail(kV73TooLarge, n.addr, where, "more objects visited than a file of this size holds");
    --visits_left_;
}

H5Addr V73File::target(uint64_t ref, const std::string &where, H5Addr from)
{
    if (refs_.count(ref) == 0)
        bad(from, where, "a reference to address " + std::to_string(ref) + ", which is no member of /#refs#");
    return ref;
}

const std::string *V73File::empty_form(H5Addr a, const std::string &where)
{
    const auto it = empty_forms_.find(a);
    if (it == empty_forms_.end()) return nullptr;
    static const std::string space = " of the HDF5 address space";
    try {
        budget_.charge(it->second.size(), mxd::Where{a, space});
    } catch (const mxd::StreamError &e) {
        throw V73Fault{e.id, e.message + " at " + where};
    }
    return &it->second;
}

void V73File::keep_empty_form(H5Addr a, std::string form)
{
    empty_forms_.emplace(a, std::move(form));
}

void V73File::charge(const V73Node &n, uint64_t bytes, const std::string &where)
{
    if (n.storage.foreign)
        fail(kV73Unsupported, n.addr, where, "the data are kept in another file, which is not read");
    const uint64_t stored = n.storage.stored_bytes;
    // Chunks never written read as the fill value: then only the budget
    // bounds the data.
    const uint64_t most = n.storage.unwritten ? UINT64_MAX
                          : !n.storage.filtered ? stored
                          : stored > UINT64_MAX / kMaxExpansion ? UINT64_MAX
                                                                : stored * kMaxExpansion;
    if (bytes > most)
        bad(n.addr, where, "the dimensions need " + std::to_string(bytes) + " bytes but the file stores " +
                               std::to_string(stored) + (n.storage.filtered ? " compressed" : ""));
    static const std::string space = " of the HDF5 address space";
    try {
        budget_.charge(bytes, mxd::Where{n.addr, space});
    } catch (const mxd::StreamError &e) {
        throw V73Fault{e.id, e.message + " at " + where};
    }
}

}  // namespace matfile

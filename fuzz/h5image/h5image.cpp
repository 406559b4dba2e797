#include "h5image.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <queue>

namespace h5image {

using namespace matfile;

namespace {

constexpr size_t kSmallCount = 16;  // as the library reader: small attributes only
constexpr uint32_t kLongestText = 4096;

struct Cursor {
    const uint8_t *p;
    size_t left;
    bool ok = true;

    uint8_t u8()
    {
        if (!left) {
            ok = false;
            return 0;
        }
        --left;
        return *p++;
    }
    uint64_t varint()
    {
        uint64_t v = 0;
        for (int shift = 0; shift < 64 && ok; shift += 7) {
            const uint8_t b = u8();
            v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        ok = false;
        return 0;
    }
    std::string bytes(uint64_t n)
    {
        if (n > left) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
        p += n;
        left -= n;
        return s;
    }
    std::string name() { return bytes(u8()); }
};

H5Atom atom(Cursor &c, std::vector<bool> &big)
{
    H5Atom a;
    const uint8_t cls = c.u8();
    a.cls = cls <= uint8_t(H5Class::kOther) ? H5Class(cls) : H5Class::kOther;
    a.size = c.u8();
    const uint8_t flags = c.u8();
    a.is_signed = flags & 1;
    a.var_string = flags & 2;
    big.push_back(flags & 4);
    return a;
}

bool typed(Cursor &c, ImageReader::Typed &t)
{
    t.type.atom = atom(c, t.big);
    if (t.type.atom.cls == H5Class::kCompound) {
        const uint8_t n = c.u8();
        for (uint8_t i = 0; i < n && c.ok; ++i) {
            H5Member m;
            m.name = c.name();
            m.type = atom(c, t.big);
            t.type.members.push_back(std::move(m));
        }
    } else if (t.type.atom.cls == H5Class::kVarLen) {
        t.type.base = atom(c, t.big);
    }
    const uint8_t form = c.u8();
    t.space.form = form <= H5Space::kNull ? H5Space::Form(form) : H5Space::kNull;
    const uint8_t rank = c.u8();
    for (uint8_t i = 0; i < rank && c.ok; ++i) t.space.dims.push_back(c.varint());
    if (t.space.form != H5Space::kSimple) t.space.dims.clear();
    t.data = c.bytes(c.varint());
    return c.ok;
}

uint64_t elements(const H5Space &s)
{
    if (s.form != H5Space::kSimple) return s.form == H5Space::kScalar ? 1 : 0;
    uint64_t n = 1;
    for (uint64_t d : s.dims) n = d != 0 && n > UINT64_MAX / d ? UINT64_MAX : n * d;
    return n;
}

uint64_t element_size(const H5Type &t)
{
    if (t.atom.cls != H5Class::kCompound) return t.atom.size;
    uint64_t n = 0;
    for (const H5Member &m : t.members) n += m.type.size;
    return n;
}

// One stored value as a wide number.
struct Number {
    bool is_float;
    long double f;
    int64_t i;
    uint64_t u;
    bool negative;
};

bool load(const uint8_t *p, const H5Atom &a, bool big, Number &n)
{
    uint8_t b[8] = {};
    if (a.size == 0 || a.size > 8) return false;
    for (uint32_t k = 0; k < a.size; ++k) b[k] = big ? p[a.size - 1 - k] : p[k];
    n = Number{};
    if (a.cls == H5Class::kFloat) {
        n.is_float = true;
        if (a.size == 4) {
            float f;
            std::memcpy(&f, b, 4);
            n.f = f;
        } else if (a.size == 8) {
            double d;
            std::memcpy(&d, b, 8);
            n.f = d;
        } else {
            return false;
        }
        return true;
    }
    if (a.cls != H5Class::kInteger) return false;
    uint64_t u = 0;
    std::memcpy(&u, b, 8);
    if (a.is_signed && a.size < 8 && (u >> (8 * a.size - 1) & 1)) u |= ~uint64_t(0) << (8 * a.size);
    n.u = u;
    n.i = static_cast<int64_t>(u);
    n.negative = a.is_signed && n.i < 0;
    return true;
}

template <typename T>
T clip(const Number &n)
{
    if (n.is_float) {
        if (std::isnan(n.f)) return 0;
        if (n.f <= static_cast<long double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
        if (n.f >= static_cast<long double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
        return static_cast<T>(n.f);
    }
    if (n.negative) return std::numeric_limits<T>::is_signed && n.i >= int64_t(std::numeric_limits<T>::lowest())
                               ? static_cast<T>(n.i)
                               : std::numeric_limits<T>::lowest();
    return n.u > uint64_t(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : static_cast<T>(n.u);
}

void store(uint8_t *dst, const H5Atom &m, const Number &n)
{
    auto put = [&](auto v) { std::memcpy(dst, &v, sizeof v); };
    if (m.cls == H5Class::kFloat) {
        if (m.size == 4) put(n.is_float ? static_cast<float>(n.f) : n.negative ? float(n.i) : float(n.u));
        else put(n.is_float ? static_cast<double>(n.f) : n.negative ? double(n.i) : double(n.u));
        return;
    }
    switch (m.size) {
    case 1: m.is_signed ? put(clip<int8_t>(n)) : put(clip<uint8_t>(n)); break;
    case 2: m.is_signed ? put(clip<int16_t>(n)) : put(clip<uint16_t>(n)); break;
    case 4: m.is_signed ? put(clip<int32_t>(n)) : put(clip<uint32_t>(n)); break;
    default: m.is_signed ? put(clip<int64_t>(n)) : put(clip<uint64_t>(n)); break;
    }
}

// The stored bytes of element k (zeros past the data; repeated when filtered).
const uint8_t *element(const ImageReader::Typed &t, bool filtered, uint64_t k, uint64_t esize, std::string &scratch)
{
    scratch.assign(static_cast<size_t>(esize), '\0');
    const std::string &d = t.data;
    for (uint64_t i = 0; i < esize; ++i) {
        uint64_t at = k * esize + i;
        if (filtered && !d.empty()) at %= d.size();
        if (at < d.size()) scratch[static_cast<size_t>(i)] = d[static_cast<size_t>(at)];
    }
    return reinterpret_cast<const uint8_t *>(scratch.data());
}

// Reads every element of `t` as `mem` into dst, as the library converts.
void convert(const ImageReader::Typed &t, bool filtered, const H5MemType &mem, void *dst, size_t count)
{
    if (elements(t.space) != count) throw Hdf5Error{"another number of elements"};
    const uint64_t esize = element_size(t.type);
    // The stored atom read: the whole element, or one member of a compound.
    H5Atom src = t.type.atom;
    bool big = t.big.empty() ? false : t.big[0];
    uint64_t offset = 0;
    if (mem.member) {
        if (t.type.atom.cls != H5Class::kCompound) throw Hdf5Error{"member of a type that is no compound"};
        bool found = false;
        for (size_t i = 0; i < t.type.members.size() && !found; ++i) {
            if (t.type.members[i].name == mem.member) {
                src = t.type.members[i].type;
                big = i + 1 < t.big.size() && t.big[i + 1];
                found = true;
            } else {
                offset += t.type.members[i].type.size;
            }
        }
        if (!found) throw Hdf5Error{"no such member"};
    }
    const H5Atom &m = mem.atom;
    const bool numeric = (src.cls == H5Class::kInteger || src.cls == H5Class::kFloat) &&
                         (m.cls == H5Class::kInteger || m.cls == H5Class::kFloat);
    const bool same = src.cls == m.cls && src.size == m.size &&
                      (m.cls == H5Class::kReference || (m.cls == H5Class::kString && !src.var_string));
    if (!numeric && !same) throw Hdf5Error{"no conversion between these types"};
    if (m.size == 0 || (numeric && m.size > 8)) throw Hdf5Error{"no conversion to that width"};
    std::string scratch;
    uint8_t *out = static_cast<uint8_t *>(dst);
    for (size_t k = 0; k < count; ++k) {
        const uint8_t *e = element(t, filtered, k, esize, scratch) + offset;
        if (same) {
            std::memcpy(out + k * m.size, e, m.size);
            continue;
        }
        Number n;
        if (!load(e, src, big, n)) throw Hdf5Error{"unreadable stored value"};
        store(out + k * m.size, m, n);
    }
}

void sequences(const ImageReader::Typed &t, size_t max_bytes, std::vector<std::string> &out)
{
    out.clear();
    if (t.type.atom.cls != H5Class::kVarLen || t.type.base.size != 1) throw Hdf5Error{"not sequences of bytes"};
    const uint64_t n = elements(t.space);
    if (n > max_bytes) throw Hdf5Error{"too many names"};
    Cursor c{reinterpret_cast<const uint8_t *>(t.data.data()), t.data.size()};
    size_t total = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t len = c.varint();
        if (!c.ok || len > max_bytes - total) throw Hdf5Error{"sequences cut short or too long"};
        out.push_back(c.bytes(len));
        if (!c.ok) throw Hdf5Error{"sequences cut short"};
        total += len;
    }
}

}  // namespace

ImageReader::ImageReader(const uint8_t *data, size_t size)
{
    Cursor c{data, size};
    while (c.left && c.ok) {
        Object o;
        const uint8_t kind = c.u8();
        o.kind = kind == 0 ? H5Kind::kGroup : kind == 1 ? H5Kind::kDataset : H5Kind::kOther;
        const uint8_t nattr = c.u8();
        for (uint8_t i = 0; i < nattr && c.ok; ++i) {
            Attribute a;
            a.name = c.name();
            if (typed(c, a.value)) o.attributes.push_back(std::move(a));
        }
        if (o.kind == H5Kind::kGroup) {
            const uint64_t n = c.varint();
            for (uint64_t i = 0; i < n && c.ok; ++i) {
                H5Link l;
                l.name = c.name();
                l.hard = c.u8() != 0;
                l.target = c.varint();
                if (!l.hard) l.target = 0;
                if (c.ok) o.links.push_back(std::move(l));
            }
        } else if (o.kind == H5Kind::kDataset) {
            const uint8_t flags = c.u8();
            o.storage.filtered = flags & 1;
            o.storage.foreign = flags & 2;
            o.storage.unwritten = flags & 4;
            o.storage.stored_bytes = c.varint();
            typed(c, o.value);
        }
        if (!c.ok) break;
        objects_.push_back(std::move(o));
    }
}

const ImageReader::Object &ImageReader::object(H5Addr a) const
{
    if (a >= objects_.size()) throw Hdf5Error{"no object at address " + std::to_string(a)};
    return objects_[static_cast<size_t>(a)];
}

H5Addr ImageReader::root()
{
    object(0);
    return 0;
}

H5Kind ImageReader::kind(H5Addr a) { return object(a).kind; }

void ImageReader::links(H5Addr group, std::vector<H5Link> &out)
{
    const Object &o = object(group);
    if (o.kind != H5Kind::kGroup) throw Hdf5Error{"not a group"};
    out = o.links;
}

void ImageReader::describe(H5Addr a, H5Object &out)
{
    const Object &o = object(a);
    out = H5Object{};
    out.kind = o.kind;
    for (const Attribute &at : o.attributes) {
        if (at.name.compare(0, 7, "MATLAB_") != 0) continue;
        H5Attribute r;
        r.name = at.name;
        r.type = at.value.type;
        r.space = at.value.space;
        const H5Atom &x = r.type.atom;
        const uint64_t n = elements(r.space);
        if (n <= kSmallCount && (x.cls == H5Class::kInteger || x.cls == H5Class::kReference) && x.size >= 1 &&
            x.size <= 8) {
            r.words.resize(static_cast<size_t>(n));
            const H5Atom wide = x.cls == H5Class::kReference ? x : H5Atom{H5Class::kInteger, 8, x.is_signed, false};
            convert(at.value, false, H5MemType{wide}, r.words.data(), r.words.size());
        } else if (n <= kSmallCount && x.cls == H5Class::kString && !x.var_string && x.size >= 1 &&
                   x.size <= kLongestText) {
            r.text.resize(static_cast<size_t>(n * x.size));
            convert(at.value, false, H5MemType{x}, &r.text[0], static_cast<size_t>(n));
        } else if (n == 1 && x.cls == H5Class::kString && x.var_string) {
            r.text = at.value.data.substr(0, kLongestText);
            r.text = r.text.substr(0, r.text.find('\0'));
        } else if (x.cls == H5Class::kVarLen) {
            sequences(at.value, size_t(1) << 24, r.sequences);
        }
        out.attributes.push_back(std::move(r));
    }
    if (o.kind != H5Kind::kDataset) return;
    out.type = o.value.type;
    out.space = o.value.space;
    out.storage = o.storage;
}

void ImageReader::read_dataset(H5Addr a, const H5MemType &mem, void *dst, size_t count)
{
    const Object &o = object(a);
    if (o.kind != H5Kind::kDataset) throw Hdf5Error{"not a dataset"};
    convert(o.value, o.storage.filtered, mem, dst, count);
}

void ImageReader::read_sequences(H5Addr a, size_t max_bytes, std::vector<std::string> &out)
{
    const Object &o = object(a);
    if (o.kind != H5Kind::kDataset) throw Hdf5Error{"not a dataset"};
    sequences(o.value, max_bytes, out);
}

// Writing an image of a real file.
namespace {

constexpr size_t kMostData = size_t(1) << 16;  // seeds stay small

void put_varint(std::string &s, uint64_t v)
{
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        s.push_back(static_cast<char>(b));
    } while (v);
}

void put_name(std::string &s, const std::string &n)
{
    const size_t len = n.size() > 255 ? 255 : n.size();
    s.push_back(static_cast<char>(len));
    s.append(n, 0, len);
}

void put_atom(std::string &s, const H5Atom &a)
{
    s.push_back(static_cast<char>(a.cls));
    s.push_back(static_cast<char>(a.size > 255 ? 0 : a.size));
    s.push_back(static_cast<char>((a.is_signed ? 1 : 0) | (a.var_string ? 2 : 0)));
}

void put_type_space(std::string &s, const H5Type &t, const H5Space &sp)
{
    put_atom(s, t.atom);
    if (t.atom.cls == H5Class::kCompound) {
        s.push_back(static_cast<char>(t.members.size()));
        for (const H5Member &m : t.members) {
            put_name(s, m.name);
            put_atom(s, m.type);
        }
    } else if (t.atom.cls == H5Class::kVarLen) {
        put_atom(s, t.base);
    }
    s.push_back(static_cast<char>(sp.form));
    s.push_back(static_cast<char>(sp.dims.size()));
    for (uint64_t d : sp.dims) put_varint(s, d);
}

void put_sequences(std::string &s, const std::vector<std::string> &seqs)
{
    std::string d;
    for (const std::string &q : seqs) {
        put_varint(d, q.size());
        d += q;
    }
    put_varint(s, d.size());
    s += d;
}

}  // namespace

std::string image_of(Hdf5Reader &src)
{
    std::map<H5Addr, uint64_t> index;
    std::vector<H5Addr> order;
    std::queue<H5Addr> todo;
    auto see = [&](H5Addr a) {
        if (index.emplace(a, order.size()).second) {
            order.push_back(a);
            todo.push(a);
        }
    };
    see(src.root());
    std::vector<std::vector<H5Link>> links;
    while (!todo.empty()) {
        const H5Addr a = todo.front();
        todo.pop();
        std::vector<H5Link> l;
        if (src.kind(a) == H5Kind::kGroup) src.links(a, l);
        for (const H5Link &x : l)
            if (x.hard) see(x.target);
    }
    auto ref_index = [&](uint64_t addr) -> uint64_t {
        auto it = index.find(addr);
        return it == index.end() ? 0xFFFFFFFFu : it->second;
    };

    std::string s;
    for (H5Addr a : order) {
        H5Object o;
        src.describe(a, o);
        s.push_back(static_cast<char>(o.kind == H5Kind::kGroup ? 0 : o.kind == H5Kind::kDataset ? 1 : 2));
        s.push_back(static_cast<char>(o.attributes.size()));
        for (const H5Attribute &at : o.attributes) {
            put_name(s, at.name);
            H5Type t = at.type;
            std::string data;
            if (!at.words.empty()) {
                if (t.atom.cls == H5Class::kInteger) t.atom.size = 8;
                for (uint64_t w : at.words) {
                    const uint64_t v = t.atom.cls == H5Class::kReference ? ref_index(w) : w;
                    data.append(reinterpret_cast<const char *>(&v), 8);
                }
            } else if (!at.text.empty()) {
                data = at.text;
            }
            put_type_space(s, t, at.space);
            if (t.atom.cls == H5Class::kVarLen) {
                put_sequences(s, at.sequences);
            } else {
                put_varint(s, data.size());
                s += data;
            }
        }
        if (o.kind == H5Kind::kGroup) {
            std::vector<H5Link> l;
            src.links(a, l);
            put_varint(s, l.size());
            for (const H5Link &x : l) {
                put_name(s, x.name);
                s.push_back(x.hard ? 1 : 0);
                put_varint(s, x.hard ? index[x.target] : 0);
            }
        } else if (o.kind == H5Kind::kDataset) {
            s.push_back(static_cast<char>((o.storage.filtered ? 1 : 0) | (o.storage.foreign ? 2 : 0) |
                                          (o.storage.unwritten ? 4 : 0)));
            put_varint(s, o.storage.stored_bytes);
            put_type_space(s, o.type, o.space);
            const uint64_t n = elements(o.space);
            const uint64_t esize = element_size(o.type);
            std::string data;
            try {
                if (o.type.atom.cls == H5Class::kVarLen) {
                    std::vector<std::string> seqs;
                    src.read_sequences(a, size_t(1) << 24, seqs);
                    put_sequences(s, seqs);
                    continue;
                }
                if (n * esize <= kMostData && esize > 0) {
                    if (o.type.atom.cls == H5Class::kCompound) {
                        std::vector<std::string> parts;
                        for (const H5Member &m : o.type.members) {
                            std::string p(static_cast<size_t>(n * m.type.size), '\0');
                            src.read_dataset(a, H5MemType{m.type, m.name.c_str()}, &p[0], static_cast<size_t>(n));
                            parts.push_back(std::move(p));
                        }
                        for (uint64_t k = 0; k < n; ++k)
                            for (size_t i = 0; i < parts.size(); ++i)
                                data.append(parts[i], static_cast<size_t>(k * o.type.members[i].type.size),
                                            o.type.members[i].type.size);
                    } else {
                        data.assign(static_cast<size_t>(n * esize), '\0');
                        src.read_dataset(a, H5MemType{o.type.atom}, &data[0], static_cast<size_t>(n));
                        if (o.type.atom.cls == H5Class::kReference)
                            for (uint64_t k = 0; k < n; ++k) {
                                uint64_t v;
                                std::memcpy(&v, &data[static_cast<size_t>(8 * k)], 8);
                                v = ref_index(v);
                                std::memcpy(&data[static_cast<size_t>(8 * k)], &v, 8);
                            }
                    }
                }
            } catch (const Hdf5Error &) {
                data.clear();
            }
            put_varint(s, data.size());
            s += data;
        }
    }
    return s;
}

}  // namespace h5image

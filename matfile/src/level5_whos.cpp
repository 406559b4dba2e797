// Listing a Level 5 file's variables without decoding their data: each
// array's header says its class, size and flags; a container is walked tag
// by tag for its contents' bytes; an object's class is in its opaque
// header, and its size in the reference array or, for the built-in classes
// whose one object stands for a whole array (string, datetime, duration,
// categorical, table), in one saved property of the file's subsystem.
// Of a compressed variable only the first few kilobytes are inflated
// unless it is a container.
#include <memory>
#include <new>

#include "array_decoder.h"
#include "level5_file.h"
#include "mx_access.h"
#include "numeric_convert.h"
#include "stream_error.h"
#include "subsystem.h"

namespace matfile {
namespace {

constexpr uint32_t kObjectMarker = 0xDD000000;
// MATLAB's whos on 64-bit releases: what a cell element and a struct value
// cost beyond their own data, and a field name.
constexpr uint64_t kCellElement = 104, kStructValue = 112, kFieldName = 64;

const char *numeric_class(uint32_t cls)
{
    static const char *const names[] = {"double", "single", "int8", "uint8", "int16", "uint16",
                                        "int32", "uint32", "int64", "uint64"};
    return names[cls - mxd::kDouble];
}

size_t numeric_size(uint32_t cls)
{
    static const size_t sizes[] = {8, 4, 1, 1, 2, 2, 4, 4, 8, 8};
    return sizes[cls - mxd::kDouble];
}

bool field(const mxd::ByteView &v, const mxd::Element &e, const char *name, mxd::Element &out);

// The subsystem, parsed when an object's size first needs it; null when
// the file has none or it cannot be read (sizes then come from references).
class Objects {
public:
    Objects(const mxd::ByteView &file, size_t at) : file_(file), at_(at), budget_(file.size) {}

    const mxd::Subsystem *get()
    {
        if (!tried_) {
            tried_ = true;
            if (at_ < file_.size) {
                try {
                    auto ss = std::make_unique<mxd::Subsystem>();
                    mxd::parse_subsystem(file_, at_, at_, budget_, *ss);
                    ss_ = std::move(ss);
                } catch (const mxd::StreamError &) {
                } catch (const std::bad_alloc &) {
                }
            }
        }
        return ss_.get();
    }

    // The value element of property `name` of object `id`: saved, or
    // else its class's default.
    bool property(uint32_t id, const char *name, mxd::Element &out)
    {
        const mxd::Subsystem *ss = get();
        if (!ss || id == 0 || id >= ss->objects.size()) return false;
        const mxd::ObjectRecord &r = ss->objects[id];
        for (const mxd::PropertyBlock *b : {&ss->type1[r.type1], &ss->type2[r.type2]})
            for (const mxd::PropertyRecord &p : *b)
                if (p.type == 1 && ss->names[p.name] == name) {
                    out = ss->values[p.value];
                    return true;
                }
        return r.cls < ss->defaults.size() && field(ss->view, ss->defaults[r.cls], name, out);
    }

private:
    const mxd::ByteView &file_;
    size_t at_;
    mxd::Budget budget_;
    bool tried_ = false;
    std::unique_ptr<mxd::Subsystem> ss_;
};

// The data element of the non-empty array `e` and its header.
bool array_data(const mxd::ByteView &v, const mxd::Element &e, mxd::MatrixHeader &h, mxd::Element &data)
{
    if (e.type != mxd::miMATRIX || e.count == 0) return false;
    size_t pos = 0;
    h = mxd::read_matrix_header(v, e, pos);
    if (pos >= e.data_offset + e.count) return false;
    data = mxd::read_element(v, pos, e.data_offset + e.count);
    return true;
}

// A real numeric 1x1's value.
bool scalar(const mxd::ByteView &v, const mxd::Element &e, double &out)
{
    mxd::MatrixHeader h;
    mxd::Element data{};
    if (!array_data(v, e, h, data) || h.numel != 1) return false;
    const size_t size = mxd::numeric_type_size(data.type);
    if (size == 0 || data.count < size) return false;
    mxd::convert_numeric(&out, data.type, v.data + data.data_offset, 1, v.swap);
    return out >= 0 && out < 1e18;
}

// The value element of field `name` of the 1x1 struct `e`, found by
// walking its tags.
bool field(const mxd::ByteView &v, const mxd::Element &e, const char *name, mxd::Element &out)
{
    if (e.type != mxd::miMATRIX || e.count == 0) return false;
    size_t pos = 0;
    const mxd::MatrixHeader h = mxd::read_matrix_header(v, e, pos);
    const size_t end = e.data_offset + e.count;
    if (h.cls != mxd::kStruct || h.numel != 1 || end - pos < 16) return false;
    const mxd::Element len = mxd::read_element(v, pos, end);
    if (pos >= end) return false;
    const mxd::Element names = mxd::read_element(v, pos, end);
    const uint32_t slot = len.count == 4 ? v.u32(len.data_offset) : 0;
    if (slot == 0 || names.count % slot != 0) return false;
    for (size_t f = 0; f < names.count / slot; ++f) {
        if (pos >= end) return false;
        out = mxd::read_element(v, pos, end);
        const char *p = reinterpret_cast<const char *>(v.data + names.data_offset + f * slot);
        if (std::string(p, strnlen(p, slot)) == name) return out.type == mxd::miMATRIX;
    }
    return false;
}

// An array's size from its header.
bool size_of(const mxd::ByteView &v, const mxd::Element &e, std::vector<uint64_t> &dims)
{
    if (e.type != mxd::miMATRIX) return false;
    if (e.count == 0) {
        dims = {0, 0};
        return true;
    }
    size_t pos = 0;
    const mxd::MatrixHeader h = mxd::read_matrix_header(v, e, pos);
    if (h.cls == mxd::kOpaque) return false;
    dims.assign(h.dims.begin(), h.dims.end());
    return true;
}

// The size of the array a built-in class's one object stands for, from
// the property that holds it (saved, or the class default).
bool builtin_size(Objects &objects, const std::string &cls, uint32_t id, std::vector<uint64_t> &dims)
{
    const char *prop = cls == "string" ? "any" : cls == "datetime" ? "data" : cls == "duration" ? "millis"
                       : cls == "categorical" ? "codes" : cls == "table" ? "nrows"
                       : cls == "timetable" ? "any" : cls == "calendarDuration" ? "components" : nullptr;
    mxd::Element e{};
    if (!prop || !objects.property(id, prop, e)) return false;
    const mxd::ByteView &sv = objects.get()->view;
    if (cls == "string") {
        // uint64 words: version, d, the d sizes, ...
        mxd::MatrixHeader h;
        mxd::Element data{};
        if (!array_data(sv, e, h, data) || mxd::numeric_type_size(data.type) != 8) return false;
        const size_t words = data.count / 8;
        auto word = [&](size_t i) { return mxd::load_value<uint64_t>(sv.data + data.data_offset + 8 * i, sv.swap); };
        if (words < 2 || word(1) < 2 || word(1) > words - 2) return false;
        dims.clear();
        for (uint64_t k = 0; k < word(1); ++k) dims.push_back(word(2 + k));
        return true;
    }
    if (cls == "table" || cls == "timetable") {
        mxd::Element rows = e, cols{};
        if (cls == "timetable" ? !field(sv, e, "numRows", rows) || !field(sv, e, "numVars", cols)
                               : !objects.property(id, "nvars", cols))
            return false;
        double n[2];
        if (!scalar(sv, rows, n[0]) || !scalar(sv, cols, n[1])) return false;
        dims = {uint64_t(n[0]), uint64_t(n[1])};
        return true;
    }
    if (cls == "calendarDuration") {
        // Its parts are of its size, or 1x1 where one value stands for all.
        std::vector<uint64_t> d;
        bool any = false;
        for (const char *part : {"months", "days", "millis"}) {
            mxd::Element pe{};
            if (!field(sv, e, part, pe) || !size_of(sv, pe, d)) continue;
            uint64_t n = 1;
            for (uint64_t x : d) n *= x;
            if (!any || n != 1) dims = d;
            any = true;
        }
        return any;
    }
    return size_of(sv, e, dims);
}

class Lister {
public:
    Lister(const mxd::ByteView &v, Objects &objects) : v_(v), objects_(objects) {}

    // Fills `info` (when given) and answers the bytes whos counts for the
    // array `e`.
    uint64_t measure(const mxd::Element &e, int depth, VariableInfo *info)
    {
        if (depth > mxd::kMaxDepth) mxd::fail_at(e.tag_offset, v_.where, "values nested too deeply");
        if (e.count == 0) {
            if (info) {
                info->cls = "double";
                info->dims = {0, 0};
            }
            return 0;
        }
        size_t pos = 0;
        const mxd::MatrixHeader h = mxd::read_matrix_header(v_, e, pos);
        const size_t end = e.data_offset + e.count;
        const bool complex = h.flags & 0x08, logical = h.flags & 0x02;
        VariableInfo scratch;
        VariableInfo &out = info ? *info : scratch;
        out.global = h.flags & 0x04;
        out.complex = complex;
        out.dims.assign(h.dims.begin(), h.dims.end());
        const uint32_t c = h.cls;
        // Octave writes logical sparse as class uint8 with the three sparse parts.
        bool octave_sparse = false;
        if (c == mxd::kUint8 && logical && pos < end) {
            size_t probe = pos;
            octave_sparse = mxd::read_element(v_, probe, end).type == mxd::miINT32;
        }
        if (c == mxd::kSparse || octave_sparse ||
            ((h.flags & 0x10) && (c == mxd::kDouble || c == mxd::kSingle || (c == mxd::kUint8 && logical)))) {
            out.cls = logical ? "logical" : "double";
            out.sparse = true;
            const uint64_t nzmax = v_.u32(e.data_offset + 12);
            const uint64_t cols = h.dims.size() > 1 ? h.dims[1] : 0;
            return nzmax * (logical ? 9 : complex ? 24 : 16) + (cols + 1) * 8;
        }
        if (c >= mxd::kDouble && c <= mxd::kUint64) {
            out.cls = c == mxd::kUint8 && logical ? "logical" : numeric_class(c);
            return h.numel * (c == mxd::kUint8 && logical ? 1 : numeric_size(c)) * (complex ? 2 : 1);
        }
        switch (c) {
        case mxd::kChar:
            out.cls = "char";
            return 2 * h.numel;
        case mxd::kCell: {
            out.cls = "cell";
            if (h.too_many || h.numel > (end - pos) / 8) mxd::fail_at(e.tag_offset, v_.where, "cell larger than its bytes");
            uint64_t bytes = 0;
            for (uint64_t i = 0; i < h.numel; ++i) {
                const mxd::Element child = mxd::read_element(v_, pos, end);
                bytes += kCellElement + measure(child, depth + 1, nullptr);
            }
            return bytes;
        }
        case mxd::kStruct:
        case mxd::kObject: {
            out.cls = "struct";
            if (c == mxd::kObject) {
                if (pos >= end) mxd::fail_at(pos, v_.where, "truncated: object has no class name");
                const mxd::Element name = mxd::read_element(v_, pos, end);
                const char *p = reinterpret_cast<const char *>(v_.data + name.data_offset);
                out.cls.assign(p, strnlen(p, name.count));
            }
            if (pos >= end) mxd::fail_at(pos, v_.where, "truncated: struct has no field-name length");
            const mxd::Element len = mxd::read_element(v_, pos, end);
            if (pos >= end) mxd::fail_at(pos, v_.where, "truncated: struct has no field names");
            const mxd::Element names = mxd::read_element(v_, pos, end);
            const uint32_t slot = len.count == 4 ? v_.u32(len.data_offset) : 0;
            const uint64_t nfields = slot ? names.count / slot : 0;
            if (h.too_many || (nfields && h.numel > (end - pos) / 8 / nfields))
                mxd::fail_at(e.tag_offset, v_.where, "struct larger than its bytes");
            uint64_t bytes = nfields * kFieldName;
            for (uint64_t i = 0; i < h.numel * nfields; ++i) {
                const mxd::Element child = mxd::read_element(v_, pos, end);
                bytes += kStructValue + measure(child, depth + 1, nullptr);
            }
            return bytes;
        }
        case mxd::kFunction:
            out.cls = "function_handle";
            out.dims = {1, 1};
            return 0;
        case mxd::kOpaque:
            out.cls = h.class_name;
            out.dims = {1, 1};
            if (h.type_system == "MCOS" && pos < end) object_size(h.class_name, mxd::read_element(v_, pos, end), out.dims);
            return 0;
        default:
            mxd::fail_at(e.tag_offset, v_.where, "unknown array class " + std::to_string(c));
        }
    }

private:
    // From the reference array (or an enumeration's ValueIndices), then
    // the saved properties of the built-in classes.
    void object_size(const std::string &cls, const mxd::Element &content, std::vector<uint64_t> &dims)
    {
        mxd::MatrixHeader h;
        mxd::Element data{};
        if (!array_data(v_, content, h, data)) return;
        if (h.cls == mxd::kStruct) {
            // An enumeration: decode its small struct and take ValueIndices's size.
            mxd::DecodeContext ctx(v_.size);
            mxd::ArrayDecoder raw(v_, ctx, mxd::ArrayDecoder::kRaw);
            size_t next = 0;
            mxd::OwnedArray s = raw.decode(content, 1, next);
            const mxArray *vi = mxd::field_of(s.get(), "ValueIndices");
            if (vi) {
                const mwSize *d = mxGetDimensions(vi);
                dims.assign(d, d + mxGetNumberOfDimensions(vi));
            }
            return;
        }
        if (h.cls != mxd::kUint32 || data.type != mxd::miUINT32 || data.count < 24) return;
        const size_t n = data.count / 4;
        auto word = [&](size_t i) { return v_.u32(data.data_offset + 4 * i); };
        if (word(0) != kObjectMarker || word(1) < 2 || word(1) > n - 3) return;
        std::vector<uint64_t> ref;
        uint64_t count = 1;
        for (uint32_t k = 0; k < word(1); ++k) {
            ref.push_back(word(2 + k));
            count = ref.back() && count > UINT32_MAX ? count : count * ref.back();
        }
        dims = ref;
        if (count == 1 && 3 + word(1) + 1 == n) builtin_size(objects_, cls, word(2 + word(1)), dims);
    }

    const mxd::ByteView &v_;
    Objects &objects_;
};

}  // namespace

struct Level5Lister::Impl {
    Impl(const mxd::ByteView &file, size_t at) : objects(file, at) {}
    Objects objects;
};

Level5Lister::Level5Lister(const mxd::ByteView &file, size_t at) : impl_(std::make_unique<Impl>(file, at)) {}

Level5Lister::~Level5Lister() = default;

void Level5Lister::measure(const mxd::ByteView &v, const mxd::Element &matrix, VariableInfo &info)
{
    info.bytes = Lister(v, impl_->objects).measure(matrix, 0, &info);
}

std::vector<VariableInfo> level5_whos(const FileBytes &f, Report &report)
{
    const Level5Header h = read_level5_header(f, report);
    const mxd::ByteView fv{f.data(), f.size(), h.swap, ""};
    const std::vector<TopElement> elems = top_elements(f, fv, report);
    const size_t ss = find_subsystem(f, h, fv, elems, report);
    Objects objects(fv, ss == SIZE_MAX ? f.size() : elems[ss].at);
    std::vector<VariableInfo> out;
    for (size_t i = 0; i < elems.size(); ++i) {
        if (i == ss) continue;
        const TopElement &e = elems[i];
        std::string name;
        VariableInfo info;
        try {
            // The header alone first; a container needs its whole contents.
            VariableBytes vb;
            variable_bytes(fv, e, vb, e.type == mxd::miCOMPRESSED ? kHeaderPrefix : 0);
            try {
                name = array_name(vb.view, vb.matrix);
                info.bytes = Lister(vb.view, objects).measure(vb.matrix, 0, &info);
            } catch (const mxd::StreamError &) {
                if (!vb.inflated || vb.view.size < kHeaderPrefix) throw;
                variable_bytes(fv, e, vb);
                info = VariableInfo();
                name = array_name(vb.view, vb.matrix);
                info.bytes = Lister(vb.view, objects).measure(vb.matrix, 0, &info);
            }
        } catch (const mxd::StreamError &err) {
            report.warn("matload:skippedVariable", f.path() + ": " + variable_label(name, e.at) + " skipped: " + err.message);
            continue;
        }
        if (name.empty()) continue;
        info.name = name;
        out.push_back(std::move(info));
    }
    return out;
}

}  // namespace matfile

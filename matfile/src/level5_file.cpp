// The Level 5 container:
//
//   0    descriptive text (116 bytes)
//   116  subsystem offset, 8 bytes in the file's byte order: 0 or 8 spaces
//        for none, else the position of the subsystem's top-level element
//   124  version 0x0100 (0x0200 is v7.3), 2 bytes in the file's order
//   126  'IM' written little-endian or 'MI' big-endian: the byte order
//   128  top-level elements to the end of the file:
//          miMATRIX      tag (14, count), the array, padded to 8
//          miCOMPRESSED  tag (15, count), zlib data holding one miMATRIX,
//                        not padded: the next tag follows at once
//
// The idea: the file is walked tag to tag without looking into arrays, so a
// variable that is damaged inside loses only itself, and a listing costs a
// tag per variable. One writer (Octave) overstates the count of arrays
// holding short char data by 4 bytes, which it does not write: a count that
// is not a multiple of 8 is checked against the parts really there, and
// the shorter length taken when the rest could not hold a single element.
// Nothing read from the file is trusted: every count is checked against the
// bytes that remain before it is used.
#include "level5_file.h"

#include <cstring>

#include "array_decoder.h"
#include "inflate_variable.h"
#include "stream_error.h"

namespace matfile {
namespace {

constexpr bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

size_t pad8(size_t n) { return n + (8 - n % 8) % 8; }

// Where the parts of the array whose data is [data, end) really end: each
// part is a whole element within it; an array part is measured the same way.
size_t parts_end(const mxd::ByteView &v, size_t data, size_t end, int depth)
{
    size_t pos = data;
    while (end - pos >= 8) {
        const uint32_t first = v.u32(pos);
        if (first >> 16) {
            pos += 8;
            continue;
        }
        const size_t count = v.u32(pos + 4);
        if (count > end - pos - 8) break;
        const size_t claimed = pos + 8 + count;
        size_t next = pos + 8 + pad8(count);
        if (first == mxd::miMATRIX && count % 8 != 0 && depth < mxd::kMaxDepth) {
            const size_t real = parts_end(v, pos + 8, claimed, depth + 1);
            if (claimed - real < 8) next = pos + pad8(real - pos);
        }
        pos = next;
        if (pos > end) return end;
    }
    return pos;
}

}  // namespace

Level5Header read_level5_header(const FileBytes &f, Report &report)
{
    const uint8_t *b = f.data();
    Level5Header h{};
    const bool big = b[126] == 'M';
    h.swap = big == kHostLittleEndian;
    h.version = big ? uint16_t(b[124] << 8 | b[125]) : uint16_t(b[125] << 8 | b[124]);
    // 0x0001 is 0x0100 with its bytes the other way round.
    if (h.version == 0x0001) h.version = 0x0100;
    if (h.version != 0x0100)
        report.warn("matload:unknownVersion", file_message(f.path(), "MAT file version " + std::to_string(h.version >> 8) + "." +
                                                                      std::to_string(h.version & 0xFF) +
                                                                      " read as version 1 (Level 5)", 124));
    static const uint8_t spaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    uint64_t off = 0;
    for (int i = 0; i < 8; ++i) off |= uint64_t(b[116 + i]) << (big ? 8 * (7 - i) : 8 * i);
    h.offset_given = off != 0 && std::memcmp(b + 116, spaces, 8) != 0;
    h.subsystem_offset = off;
    return h;
}

std::vector<TopElement> top_elements(const FileBytes &f, const mxd::ByteView &v, Report &report)
{
    std::vector<TopElement> out;
    size_t pos = kLevel5HeaderSize;
    const size_t size = v.size;
    while (pos < size) {
        // Zero bytes are no element: padding up to the next multiple of 8
        // after an unpadded compressed element, or the file's tail. Only
        // where zeros stop short of either may something be lost.
        size_t z = pos;
        while (z < size && v.data[z] == 0) ++z;
        if (z == size) break;
        if (size - pos >= 8 && v.u32(pos) == 0 && pad8(pos) > pos && z >= pad8(pos)) {
            pos = pad8(pos);
            continue;
        }
        if (size - pos < 8) {
            report.warn("matload:truncated", file_message(f.path(), std::to_string(size - pos) +
                                                                         " bytes after the last variable, too few for an element",
                                                          pos));
            break;
        }
        const uint32_t type = v.u32(pos);
        const size_t count = v.u32(pos + 4);
        if ((type >> 16) != 0 || type == 0 || type > mxd::miUTF32) {
            report.warn("matload:truncated",
                        file_message(f.path(), "no element begins here (data type " + std::to_string(type & 0xFFFF) +
                                                   "): the variables from here on are lost",
                                     pos));
            break;
        }
        TopElement e{pos, type, count, false, 0};
        const size_t left = size - pos - 8;
        if (count > left) {
            e.count = left;
            e.cut = true;
            e.next = size;
        } else if (type == mxd::miCOMPRESSED) {
            e.next = pos + 8 + count;
        } else {
            e.next = pos + 8 + pad8(count);
            if (type == mxd::miMATRIX && count % 8 != 0) {
                const size_t real = parts_end(v, pos + 8, pos + 8 + count, 1);
                if (pos + 8 + count - real < 8) e.next = pos + 8 + pad8(real - pos - 8);
            }
            if (e.next > size) e.next = size;
        }
        if (type != mxd::miMATRIX && type != mxd::miCOMPRESSED) {
            report.warn("matload:skippedVariable",
                        file_message(f.path(), std::string("an element of type ") + mxd::data_type_name(type) +
                                                   " is no variable; passed over",
                                     pos));
        } else {
            out.push_back(e);
        }
        pos = e.next;
    }
    return out;
}

void variable_bytes(const mxd::ByteView &file, const TopElement &e, VariableBytes &out, size_t prefix)
{
    const mxd::Element outer{e.type, e.at, e.at + 8, e.count, e.cut};
    if (e.type == mxd::miMATRIX) {
        out.view = file;
        out.matrix = outer;
        out.inflated.reset();
        out.unchecked = false;
        return;
    }
    size_t n = 0;
    out.unchecked = false;
    out.inflated = prefix ? inflate_prefix(file, outer, prefix, n) : inflate_whole(file, outer, n, out.unchecked);
    out.view = mxd::ByteView{out.inflated.get(), n, file.swap,
                             " of the data inflated from byte " + std::to_string(e.at)};
    size_t pos = 0;
    out.matrix = mxd::read_element(out.view, pos, n);
    if (out.matrix.type != mxd::miMATRIX)
        mxd::fail_at(0, out.view.where, std::string("compressed element holds ") + mxd::data_type_name(out.matrix.type) +
                                            ", not miMATRIX");
}

std::string array_name(const mxd::ByteView &v, const mxd::Element &m)
{
    if (m.count == 0) return std::string();
    const size_t end = m.data_offset + m.count;
    size_t pos = m.data_offset;
    const mxd::Element flags = mxd::read_element(v, pos, end);
    if (flags.type != mxd::miUINT32 || flags.count != 8)
        mxd::fail_at(flags.tag_offset, v.where, "array flags must be 8 bytes of miUINT32");
    const uint32_t cls = v.u32(flags.data_offset) & 0xFF;
    if (cls != mxd::kOpaque) {
        if (pos >= end) mxd::fail_at(pos, v.where, "truncated: array has no dimensions");
        mxd::read_element(v, pos, end);
    }
    if (pos >= end) mxd::fail_at(pos, v.where, "truncated: array has no name");
    const mxd::Element name = mxd::read_element(v, pos, end);
    if (name.type != mxd::miINT8 && name.type != mxd::miUINT8 && name.type != mxd::miUTF8)
        mxd::fail_at(name.tag_offset, v.where, std::string("array name must be text, found ") +
                                                   mxd::data_type_name(name.type));
    const char *p = reinterpret_cast<const char *>(v.data + name.data_offset);
    return std::string(p, strnlen(p, name.count));
}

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
        if (elems[i].cut || elems[i].count == 0) return false;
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

std::string variable_label(const std::string &name, size_t at)
{
    return name.empty() ? "the element at byte " + std::to_string(at) : "variable '" + name + "'";
}

}  // namespace matfile

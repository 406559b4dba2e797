#include "inflate_variable.h"

#include <libdeflate.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <string>

#include "stream_error.h"

namespace matfile {
namespace {

constexpr uint64_t kMaxRatio = 1032;  // deflate's limit, with slack below
constexpr uint64_t kSlack = 1024;

// Streams up to `n` bytes out of the element's zlib data into `out`.
size_t inflate_some(const mxd::ByteView &v, const mxd::Element &e, uint8_t *out, size_t n)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
    const uint8_t *in = v.data + e.data_offset;
    size_t in_left = e.count, produced = 0;
    while (produced < n) {
        if (z.avail_in == 0) {
            if (in_left == 0) break;
            const size_t chunk = in_left > UINT_MAX ? UINT_MAX : in_left;
            z.next_in = const_cast<Bytef *>(in);
            z.avail_in = static_cast<uInt>(chunk);
            in += chunk;
            in_left -= chunk;
        }
        const size_t want = n - produced > UINT_MAX ? UINT_MAX : n - produced;
        z.next_out = out + produced;
        z.avail_out = static_cast<uInt>(want);
        const int rc = inflate(&z, Z_SYNC_FLUSH);
        produced += want - z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0 && in_left > 0)) break;
    }
    inflateEnd(&z);
    return produced;
}

}  // namespace

std::unique_ptr<uint8_t[]> inflate_prefix(const mxd::ByteView &v, const mxd::Element &e, size_t want, size_t &size)
{
    std::unique_ptr<uint8_t[]> out(new uint8_t[want]);
    size = inflate_some(v, e, out.get(), want);
    if (size < 8)
        mxd::fail_at(e.tag_offset, v.where, "compressed data too short or corrupt before the inner tag");
    return out;
}

std::unique_ptr<uint8_t[]> inflate_whole(const mxd::ByteView &v, const mxd::Element &e, size_t &size, bool &unchecked)
{
    unchecked = false;
    uint8_t tag[8];
    if (inflate_some(v, e, tag, 8) != 8)
        mxd::fail_at(e.tag_offset, v.where, "compressed data too short or corrupt before the inner tag");
    const mxd::ByteView tv{tag, 8, v.swap, ""};
    const uint32_t first = tv.u32(0);
    const uint64_t total = (first >> 16) != 0 ? 8 : 8 + uint64_t(tv.u32(4));
    if (total > uint64_t(e.count) * kMaxRatio + kSlack)
        mxd::fail_at(e.tag_offset, v.where, "compressed element claims " + std::to_string(total) +
                                                " bytes from " + std::to_string(e.count) + " compressed bytes");

    std::unique_ptr<uint8_t[]> out(new uint8_t[total]);
    struct Decompressor {
        libdeflate_decompressor *d = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(d); }
    } dec;
    if (!dec.d) throw std::bad_alloc();
    size_t actual = 0;
    const libdeflate_result rc =
        libdeflate_zlib_decompress(dec.d, v.data + e.data_offset, e.count, out.get(), total, &actual);
    if (rc == LIBDEFLATE_INSUFFICIENT_SPACE)
        mxd::fail_at(e.tag_offset, v.where, "compressed data holds more than the " + std::to_string(total) +
                                                " bytes of the array it begins with");
    // libdeflate does not tell a bad checksum from bad data: zlib, which
    // stops at the first fault, says whether the whole array came out
    // before it.
    if (rc == LIBDEFLATE_BAD_DATA && inflate_some(v, e, out.get(), total) == total) {
        unchecked = true;
        size = total;
        return out;
    }
    if (rc != LIBDEFLATE_SUCCESS)
        mxd::fail_at(e.tag_offset, v.where, "compressed data is cut short or corrupt (" +
                                                std::to_string(e.count) + " bytes of zlib data)");
    if (actual < 8) mxd::fail_at(e.tag_offset, v.where, "compressed data holds no whole element tag");
    size = actual;
    return out;
}

}  // namespace matfile

// Opening a file and handing it to the reader of its format.
#include "matfile/matfile.h"

#include <zlib.h>

#include <climits>
#include <cstring>

#include "file_bytes.h"
#include "file_format.h"
#include "level4_file.h"
#include "v73_file.h"

namespace matfile {

void level5_load(const FileBytes &f, const Selection &which, Loaded &out, Report &report);
std::vector<VariableInfo> level5_whos(const FileBytes &f, Report &report);

namespace {

constexpr uint64_t kMaxRatio = 1032;  // deflate cannot expand more

// A gzip-wrapped file (Octave's save -zip), inflated whole.
FileBytes gunzip(const FileBytes &f)
{
    const uint64_t cap = uint64_t(f.size()) * kMaxRatio + 1024;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    struct End {
        z_stream &z;
        ~End() { inflateEnd(&z); }
    } end{z};
    size_t have = 0, size = f.size() < (size_t(1) << 20) ? size_t(1) << 20 : f.size() * 4;
    if (size > cap) size = static_cast<size_t>(cap);
    std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
    const uint8_t *in = f.data();
    size_t in_left = f.size();
    for (;;) {
        if (z.avail_in == 0 && in_left > 0) {
            const size_t chunk = in_left > UINT_MAX ? UINT_MAX : in_left;
            z.next_in = const_cast<Bytef *>(in);
            z.avail_in = static_cast<uInt>(chunk);
            in += chunk;
            in_left -= chunk;
        }
        if (have == size) {
            if (size >= cap) bad_file(f.path(), "gzip data inflates beyond any possible size", 0);
            size_t bigger = size * 2 > cap ? static_cast<size_t>(cap) : size * 2;
            std::unique_ptr<uint8_t[]> grown(new uint8_t[bigger]);
            std::memcpy(grown.get(), out.get(), have);
            out = std::move(grown);
            size = bigger;
        }
        const size_t room = size - have > UINT_MAX ? UINT_MAX : size - have;
        z.next_out = out.get() + have;
        z.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        have += room - z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0))
            bad_file(f.path(), "gzip data cut short or corrupt after " + std::to_string(have) + " inflated bytes",
                     static_cast<size_t>(in - f.data()) - z.avail_in);
    }
    return FileBytes::adopt(f.path() + " (inflated)", std::move(out), have);
}

template <typename Level5, typename Level4, typename V73>
auto dispatch(FileBytes opened, Level5 &&l5, Level4 &&l4, V73 &&v73)
{
    Format fmt = detect_format(opened);
    FileBytes f = fmt == Format::kGzip ? gunzip(opened) : std::move(opened);
    if (fmt == Format::kGzip) {
        fmt = detect_format(f);
        if (fmt == Format::kGzip) bad_file(f.path(), "gzip data inside gzip data", 0);
    }
    switch (fmt) {
    case Format::kLevel4: return l4(f);
    case Format::kV73: return v73(f);
    default: return l5(f);
    }
}

}  // namespace

Loaded::~Loaded()
{
    for (mxArray *v : values_)
        if (v) mxDestroyArray(v);
}

void Loaded::put(const std::string &name, mxArray *value)
{
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) {
            if (values_[i]) mxDestroyArray(values_[i]);
            values_[i] = value;
            return;
        }
    names_.reserve(names_.size() + 1);
    values_.reserve(values_.size() + 1);
    names_.push_back(name);
    values_.push_back(value);
}

mxArray *Loaded::release(size_t i)
{
    mxArray *v = values_[i];
    values_[i] = nullptr;
    return v;
}

bool Loaded::has(const std::string &name) const
{
    for (const std::string &n : names_)
        if (n == name) return true;
    return false;
}

static void load_file(FileBytes f, const Selection &which, Loaded &out, Report &report)
{
    const std::string path = f.path();
    dispatch(
        std::move(f), [&](const FileBytes &f) { level5_load(f, which, out, report); },
        [&](const FileBytes &f) { level4_load(f, which, out, report); },
        [&](const FileBytes &f) { v73_load(f, which, out, report); });
    for (size_t i = 0; i < which.patterns().size(); ++i)
        if (!which.matched(i))
            report.warn("matload:variableNotFound", path + ": no variable matches '" + which.patterns()[i] + "'");
}

static std::vector<VariableInfo> whos_file(FileBytes f, Report &report)
{
    return dispatch(
        std::move(f), [&](const FileBytes &f) { return level5_whos(f, report); },
        [&](const FileBytes &f) { return level4_whos(f, report); },
        [&](const FileBytes &f) { return v73_whos(f, report); });
}

void load(const std::string &path, const Selection &which, Loaded &out, Report &report)
{
    load_file(FileBytes::open(path), which, out, report);
}

std::vector<VariableInfo> whos(const std::string &path, Report &report)
{
    return whos_file(FileBytes::open(path), report);
}

void load_bytes(const std::string &name, const uint8_t *data, size_t size, const Selection &which, Loaded &out,
                Report &report)
{
    load_file(FileBytes::borrow(name, data, size), which, out, report);
}

std::vector<VariableInfo> whos_bytes(const std::string &name, const uint8_t *data, size_t size, Report &report)
{
    return whos_file(FileBytes::borrow(name, data, size), report);
}

}  // namespace matfile

// A Level 4 file has no file header: matrices follow one another to the end
// of the file, each
//
//   0   type  MOPT = 1000 M + 100 O + 10 P + T, int32
//   4   rows, int32          8   columns, int32
//   12  imaginary part follows (0 or 1), int32
//   16  name length, its NUL included, int32
//   20  name, then rows x columns values of precision P (column-major),
//       then as many again for the imaginary part; no padding anywhere
//
// M is the byte order of every number, the header's included: 0 little-
// endian, 1 big-endian (2..4 are VAX and Cray formats, not read here). O is
// 0. P is the stored precision: double, single, int32, int16, uint16, uint8.
// T is 0 numeric, 1 text (one value per character), 2 sparse: an
// (n + 1) x 3 matrix of (row, column, value) triples, 1-based, the last row
// holding the dimensions; a fourth column is the imaginary part.
//
// The idea: every header is checked whole against the bytes there before
// anything is allocated; values become doubles (or chars, or a sparse
// double) as MATLAB's and Octave's load make them. A matrix that cannot be
// read ends the file, since nothing says where the next one would begin.
#include "level4_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "array_decoder.h"
#include "load_support.h"
#include "numeric_convert.h"
#include "stream_error.h"
#include "text_decode.h"

namespace matfile {
namespace {

constexpr bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr size_t kHeaderBytes = 20;

struct Precision {
    uint32_t type;  // the element type of the same storage
    size_t size;
    const char *name;
};
const Precision kPrecisions[] = {{mxd::miDOUBLE, 8, "double"}, {mxd::miSINGLE, 4, "single"},
                                 {mxd::miINT32, 4, "int32"},   {mxd::miINT16, 2, "int16"},
                                 {mxd::miUINT16, 2, "uint16"}, {mxd::miUINT8, 1, "uint8"}};

struct Matrix {
    size_t at;
    bool swap;
    uint32_t p, t;  // precision and kind
    uint64_t rows, cols;
    bool imaginary;
    std::string name;
    size_t data;   // where the real part begins
    size_t bytes;  // of one part
    size_t next;
    bool unsupported = false;  // a matrix, in a number format not read here
};

// The values of an empty matrix are nowhere: nothing to convert (and no
// pointer to pass).
void convert(double *dst, uint32_t type, const uint8_t *src, size_t n, bool swap)
{
    if (n != 0) mxd::convert_numeric(dst, type, src, n, swap);
}

uint32_t read32(const uint8_t *p, bool big)
{
    return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Reads the matrix header at `at`; false with `why` (and where) when there
// is none there.
bool read_matrix(const FileBytes &f, size_t at, Matrix &m, std::string &why, size_t &where)
{
    const uint8_t *b = f.data() + at;
    const size_t left = f.size() - at;
    where = at;
    if (left < kHeaderBytes) {
        why = "the file ends inside a matrix header (" + std::to_string(left) + " of 20 bytes)";
        return false;
    }
    uint32_t type = read32(b, false);
    bool big = false;
    // VAX (little-endian headers) and Cray number formats: said as such,
    // not taken for no matrix at all.
    for (const uint32_t t : {type, read32(b, true)})
        if (t >= 2000 && t <= 4052 && t / 100 % 10 == 0 && t / 10 % 10 <= 5 && t % 10 <= 2) {
            static const char *const formats[] = {"VAX D-float", "VAX G-float", "Cray"};
            m.unsupported = true;
            why = std::string("a Level 4 matrix in ") + formats[t / 1000 - 2] + " number format (type code " +
                  std::to_string(t) + "), which cannot be read; only IEEE formats can";
            return false;
        }
    if (type > 4052 || type / 1000 != 0) {
        type = read32(b, true);
        big = true;
        if (type < 1000 || type > 1052) {
            why = "no Level 4 type code (MOPT) here";
            return false;
        }
    }
    const uint32_t o = type / 100 % 10, p = type / 10 % 10, t = type % 10;
    if (o != 0 || p > 5 || t > 2) {
        why = "type code " + std::to_string(type) + (o != 0 ? " has a reserved digit set (O = " + std::to_string(o) + ")"
                                                           : " names no precision and kind Level 4 has");
        return false;
    }
    const int32_t rows = static_cast<int32_t>(read32(b + 4, big)), cols = static_cast<int32_t>(read32(b + 8, big));
    const uint32_t imagf = read32(b + 12, big), namlen = read32(b + 16, big);
    if (rows < 0 || cols < 0) {
        where = at + 4;
        why = "negative dimensions " + std::to_string(rows) + " x " + std::to_string(cols);
        return false;
    }
    if (imagf > 1) {
        where = at + 12;
        why = "imaginary flag " + std::to_string(imagf) + " is neither 0 nor 1";
        return false;
    }
    if (namlen < 1 || namlen > left - kHeaderBytes) {
        where = at + 16;
        why = "name length " + std::to_string(namlen) + " with " + std::to_string(left - kHeaderBytes) + " bytes left";
        return false;
    }
    m.at = at;
    m.swap = big == kHostLittleEndian;
    m.p = p;
    m.t = t;
    m.rows = uint64_t(rows);
    m.cols = uint64_t(cols);
    m.imaginary = imagf == 1;
    const char *name = reinterpret_cast<const char *>(b + kHeaderBytes);
    m.name.assign(name, strnlen(name, namlen));
    m.data = at + kHeaderBytes + namlen;
    // Both dimensions are below 2^31, so their product times 8 cannot wrap.
    const uint64_t bytes = m.rows * m.cols * kPrecisions[p].size;
    const uint64_t need = bytes * (m.imaginary ? 2 : 1);
    if (need > f.size() - m.data) {
        where = m.data;
        why = "matrix '" + m.name + "' needs " + std::to_string(need) + " bytes of data, " +
              std::to_string(f.size() - m.data) + " left";
        return false;
    }
    m.bytes = static_cast<size_t>(bytes);
    m.next = m.data + static_cast<size_t>(need);
    return true;
}

mxd::OwnedArray doubles(const FileBytes &f, const Matrix &m)
{
    mwSize dims[2] = {static_cast<mwSize>(m.rows), static_cast<mwSize>(m.cols)};
    mxd::OwnedArray a;
    if (m.imaginary)
        a = mxd::host_new([&] { return mxCreateUninitNumericArray(2, dims, mxDOUBLE_CLASS, mxCOMPLEX); });
    else
        a = mxd::new_data_array(mxDOUBLE_CLASS, {dims[0], dims[1]});
    const Precision &pr = kPrecisions[m.p];
    const size_t n = static_cast<size_t>(m.rows * m.cols);
    convert(static_cast<double *>(mxGetData(a.get())), pr.type, f.data() + m.data, n, m.swap);
    if (m.imaginary)
        convert(static_cast<double *>(mxGetImagData(a.get())), pr.type, f.data() + m.data + m.bytes, n, m.swap);
    return a;
}

// Text: one value per character. Octave writes its UTF-8 bytes one per
// value; MATLAB wrote character codes below 256. Values that are bytes
// forming UTF-8 on every row are taken as such, others as codes.
mxd::OwnedArray text(const FileBytes &f, const Matrix &m)
{
    if (m.imaginary) mxd::fail_at(m.at + 12, "", "text with an imaginary part");
    const size_t n = static_cast<size_t>(m.rows * m.cols);
    std::vector<double> v(n);
    convert(v.data(), kPrecisions[m.p].type, f.data() + m.data, n, m.swap);
    bool bytes = true, wide = false;
    for (size_t i = 0; i < n; ++i) {
        const double d = v[i];
        if (!(d >= 0 && d <= 0xFFFF) || d != std::floor(d))
            mxd::fail_at(m.data, "", "text value " + std::to_string(d) + " is no character code");
        bytes = bytes && d < 256;
        wide = wide || d >= 128;
    }
    const size_t rows = static_cast<size_t>(m.rows);
    // Only rows to check: a 0 x N matrix holds no data for its N.
    std::vector<uint8_t> row(bytes && wide ? static_cast<size_t>(m.cols) : 0);
    for (size_t r = 0; bytes && wide && r < rows; ++r) {
        for (size_t c = 0; c < row.size(); ++c) row[c] = static_cast<uint8_t>(v[r + c * rows]);
        try {
            const mxd::ByteView rv{row.data(), row.size(), false, ""};
            mxd::decode_char_units(rv, mxd::Element{mxd::miUTF8, 0, 0, row.size(), false});
        } catch (const mxd::StreamError &) {
            bytes = false;
        }
    }
    mwSize dims[2] = {static_cast<mwSize>(m.rows), static_cast<mwSize>(m.cols)};
    if (bytes || !wide || sizeof(mxChar) != 1) {
        mxd::OwnedArray a = mxd::new_data_array(mxCHAR_CLASS, {dims[0], dims[1]});
        mxChar *dst = static_cast<mxChar *>(mxGetData(a.get()));
        // Through an unsigned integer: a byte above 127 is no value of char.
        for (size_t i = 0; i < n; ++i) dst[i] = static_cast<mxChar>(static_cast<uint16_t>(v[i]));
        return a;
    }
    std::u16string units(n, u' ');
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(v[i]);
    size_t width = 0;
    const std::string utf8 = mxd::utf8_char_matrix(units, rows, width);
    dims[1] = static_cast<mwSize>(width);
    mxd::OwnedArray a = mxd::host_new([&] { return mxCreateCharArray(2, dims); });
    std::memcpy(mxGetData(a.get()), utf8.data(), utf8.size());
    return a;
}

// Sparse: the (row, column, value[, imaginary]) triples, checked, summed
// where they repeat (as sparse() would), in column order.
mxd::OwnedArray sparse(const FileBytes &f, const Matrix &m, mxd::Budget &budget)
{
    if (m.imaginary) mxd::fail_at(m.at + 12, "", "sparse matrix with an imaginary part flag");
    if ((m.cols != 3 && m.cols != 4) || m.rows < 1)
        mxd::fail_at(m.at + 4, "", "sparse matrix stored as " + std::to_string(m.rows) + " x " + std::to_string(m.cols) +
                                       ", not (n + 1) x 3 or 4");
    const size_t rows = static_cast<size_t>(m.rows), nnz = rows - 1;
    const bool complex = m.cols == 4;
    std::vector<double> v(rows * m.cols);
    convert(v.data(), kPrecisions[m.p].type, f.data() + m.data, v.size(), m.swap);
    auto at = [&](size_t r, size_t c) { return v[r + c * rows]; };
    const double dm = at(nnz, 0), dn = at(nnz, 1);
    auto dimension = [](double d) { return d >= 0 && d <= 2147483647.0 && d == std::floor(d); };
    if (!dimension(dm) || !dimension(dn))
        mxd::fail_at(m.data, "", "sparse dimensions " + std::to_string(dm) + " x " + std::to_string(dn) + " are not sizes");
    struct Entry {
        uint64_t col, row;
        double re, im;
    };
    std::vector<Entry> e(nnz);
    for (size_t k = 0; k < nnz; ++k) {
        const double i = at(k, 0), j = at(k, 1);
        if (!(i >= 1 && i <= dm && i == std::floor(i) && j >= 1 && j <= dn && j == std::floor(j)))
            mxd::fail_at(m.data, "", "sparse entry " + std::to_string(k + 1) + " at (" + std::to_string(i) + ", " +
                                         std::to_string(j) + ") lies outside " + std::to_string(uint64_t(dm)) + " x " +
                                         std::to_string(uint64_t(dn)));
        e[k] = Entry{uint64_t(j) - 1, uint64_t(i) - 1, at(k, 2), complex ? at(k, 3) : 0.0};
    }
    std::stable_sort(e.begin(), e.end(), [](const Entry &a, const Entry &b) {
        return a.col != b.col ? a.col < b.col : a.row < b.row;
    });
    size_t kept = 0;
    for (size_t k = 0; k < nnz; ++k) {
        if (kept && e[kept - 1].col == e[k].col && e[kept - 1].row == e[k].row) {
            e[kept - 1].re += e[k].re;
            e[kept - 1].im += e[k].im;
        } else {
            e[kept++] = e[k];
        }
    }
    e.resize(kept);
    const uint64_t ncols = uint64_t(dn);
    // Its column starts are as many as its columns, which the data only
    // name: a few bytes could ask for gigabytes.
    static const std::string kFile;
    budget.charge(mxd::Budget::kArray + (ncols + 1) * sizeof(mwIndex) +
                      (kept ? kept : 1) * (sizeof(mwIndex) + sizeof(double) * (complex ? 2 : 1)),
                  mxd::Where{m.at, kFile});
    mxd::OwnedArray a = mxd::host_new([&] {
        return mxCreateSparse(static_cast<mwSize>(dm), static_cast<mwSize>(dn), kept ? kept : 1,
                              complex ? mxCOMPLEX : mxREAL);
    });
    mwIndex *ir = mxGetIr(a.get()), *jc = mxGetJc(a.get());
    double *re = static_cast<double *>(mxGetData(a.get()));
    double *im = complex ? static_cast<double *>(mxGetImagData(a.get())) : nullptr;
    size_t k = 0;
    for (uint64_t c = 0; c < ncols; ++c) {
        jc[c] = k;
        for (; k < kept && e[k].col == c; ++k) {
            ir[k] = static_cast<mwIndex>(e[k].row);
            re[k] = e[k].re;
            if (im) im[k] = e[k].im;
        }
    }
    jc[ncols] = k;
    return a;
}

// Walks the matrices; `visit` gets each readable one. A header that is no
// header ends the walk: as an error at the file's start, else a warning.
template <typename F>
void walk(const FileBytes &f, Report &report, F &&visit)
{
    for (size_t at = 0; at < f.size();) {
        Matrix m;
        std::string why;
        size_t where = 0;
        if (!read_matrix(f, at, m, why, where)) {
            if (at == 0) bad_file(f.path(), (m.unsupported ? "" : "not a MAT file: ") + why, where);
            report.warn("matload:truncated", file_message(f.path(), why + "; the matrices from here on are lost", where));
            return;
        }
        visit(m);
        at = m.next;
    }
}

}  // namespace

bool level4_matrix_at_start(const FileBytes &f)
{
    Matrix m;
    std::string why;
    size_t where;
    return read_matrix(f, 0, m, why, where);
}

void level4_load(const FileBytes &f, const Selection &which, Loaded &out, Report &report)
{
    mxd::DecodeContext ctx(f.size());
    VariableOutcome outcome(f, which, ctx, report);
    walk(f, report, [&](const Matrix &m) {
        if (!which.wants(m.name)) return;
        if (m.name.empty()) {
            report.warn("matload:skippedVariable", file_message(f.path(), "a matrix without a name; passed over", m.at));
            return;
        }
        try {
            mxd::OwnedArray a = m.t == 0 ? doubles(f, m) : m.t == 1 ? text(f, m) : sparse(f, m, ctx.budget);
            out.put(m.name, a.release());
        } catch (const mxd::StreamError &err) {
            outcome.failed(m.name, m.at, false, err.id, err.message);
        } catch (const std::bad_alloc &) {
            outcome.failed(m.name, m.at, false, "bytes2value:outOfMemory", "out of memory while reading it");
        }
        f.release(m.at, m.next - m.at);
    });
}

std::vector<VariableInfo> level4_whos(const FileBytes &f, Report &report)
{
    std::vector<VariableInfo> out;
    walk(f, report, [&](const Matrix &m) {
        if (m.name.empty()) {
            report.warn("matload:skippedVariable", file_message(f.path(), "a matrix without a name; passed over", m.at));
            return;
        }
        VariableInfo v;
        v.name = m.name;
        v.dims = {m.rows, m.cols};
        v.complex = m.imaginary;
        if (m.t == 1) {
            v.cls = "char";
            v.bytes = 2 * m.rows * m.cols;
        } else if (m.t == 2) {
            // The dimensions sit in the last triple; the entries count.
            v.cls = "double";
            v.sparse = true;
            v.complex = m.cols == 4;
            const size_t rows = static_cast<size_t>(m.rows);
            if ((m.cols == 3 || m.cols == 4) && rows >= 1) {
                double d[2];
                for (int k = 0; k < 2; ++k)
                    mxd::convert_numeric(&d[k], kPrecisions[m.p].type,
                                         f.data() + m.data + (rows - 1 + k * rows) * kPrecisions[m.p].size, 1, m.swap);
                const uint64_t nnz = rows - 1;
                v.dims = {d[0] >= 0 && d[0] < 4e18 ? uint64_t(d[0]) : 0, d[1] >= 0 && d[1] < 4e18 ? uint64_t(d[1]) : 0};
                v.bytes = nnz * (v.complex ? 24 : 16) + (v.dims[1] + 1) * 8;
            }
        } else {
            v.cls = "double";
            v.bytes = m.rows * m.cols * (m.imaginary ? 16 : 8);
        }
        out.push_back(std::move(v));
    });
    return out;
}

}  // namespace matfile

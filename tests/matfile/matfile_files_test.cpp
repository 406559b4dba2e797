// Whole MAT files read from disk through matfile::load and matfile::whos,
// v7.3 ones through the HDF5 library itself, with every value made by the
// in-process mx stand-in: a v7.3 file must give what its v7 twin gives,
// damaged and hostile files must fail cleanly, and a Level 5 or Level 4 file
// read from disk must give what the same bytes give from memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "matfile/matfile.h"
#include "mxdeserialize/mxdeserialize.h"

#if !defined(SHARED_FIXTURES) || !defined(SEED_FILES) || !defined(WRITE_CASES)
#error SHARED_FIXTURES, SEED_FILES and WRITE_CASES must be defined by the build
#endif

namespace fs = std::filesystem;

// Files never reach the stream entry point's report hook.
void mxdeserialize_report(bool, const char *id, const char *text)
{
    ADD_FAILURE() << "the stream entry point's report hook called: " << id << ": " << text;
}

// The host's functions (maps, function handles) stand in as a copy of their
// last argument, so a value is the same whichever container it came from.
mxArray *mxdeserialize_call(const char *, int nargs, mxArray *args[])
{
    return nargs > 0 ? mxDuplicateArray(args[nargs - 1]) : nullptr;
}
mxArray *mxdeserialize_hand_over(mxArray *value) { return value; }
mxArray *mxdeserialize_new_array(mxClassID, mwSize, const mwSize *) { return nullptr; }
mxArray *mxdeserialize_array_of_input(const mxArray *, size_t, size_t, mxClassID, mwSize, const mwSize *)
{
    return nullptr;
}

namespace {

const std::string kMat = std::string(SHARED_FIXTURES) + "/mat";
const std::string kScipy = "/usr/lib/python3/dist-packages/scipy/io/matlab/tests/data";

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool is_v73(const std::vector<uint8_t> &b) { return b.size() > 520 && std::memcmp(&b[512], "\x89HDF\r\n", 6) == 0; }

std::vector<std::string> files_in(const std::string &dir, const std::string &prefix, const std::string &suffix)
{
    std::vector<std::string> out;
    if (!fs::is_directory(dir)) return out;
    for (const auto &e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.size() >= prefix.size() + suffix.size() && n.compare(0, prefix.size(), prefix) == 0 &&
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Where two values differ ("" when they are the same), down to the bytes.
std::string differ(const mxArray *a, const mxArray *b, const std::string &at)
{
    if (!a || !b) return a == b ? "" : at + ": one slot empty";
    const mxClassID cls = mxGetClassID(a);
    if (cls != mxGetClassID(b)) return at + ": classes differ";
    if (mxIsSparse(a) != mxIsSparse(b) || mxIsComplex(a) != mxIsComplex(b)) return at + ": sparse or complex differs";
    const mwSize nd = mxGetNumberOfDimensions(a);
    if (nd != mxGetNumberOfDimensions(b) ||
        !std::equal(mxGetDimensions(a), mxGetDimensions(a) + nd, mxGetDimensions(b)))
        return at + ": sizes differ";
    const size_t n = mxGetNumberOfElements(a);
    if (cls == mxCELL_CLASS) {
        for (size_t i = 0; i < n; ++i) {
            std::string d = differ(mxGetCell(a, i), mxGetCell(b, i), at + "{" + std::to_string(i + 1) + "}");
            if (!d.empty()) return d;
        }
        return "";
    }
    if (cls == mxSTRUCT_CLASS) {
        const int nf = mxGetNumberOfFields(a);
        if (nf != mxGetNumberOfFields(b)) return at + ": field counts differ";
        for (int f = 0; f < nf; ++f)
            if (std::strcmp(mxGetFieldNameByNumber(a, f), mxGetFieldNameByNumber(b, f)) != 0)
                return at + ": field names differ";
        for (size_t i = 0; i < n; ++i)
            for (int f = 0; f < nf; ++f) {
                std::string d = differ(mxGetFieldByNumber(a, i, f), mxGetFieldByNumber(b, i, f),
                                       at + "(" + std::to_string(i + 1) + ")." + mxGetFieldNameByNumber(a, f));
                if (!d.empty()) return d;
            }
        return "";
    }
    size_t count = n;
    if (mxIsSparse(a)) {
        const mwSize cols = mxGetN(a);
        if (!std::equal(mxGetJc(a), mxGetJc(a) + cols + 1, mxGetJc(b))) return at + ": sparse columns differ";
        count = static_cast<size_t>(mxGetJc(a)[cols]);
        if (!std::equal(mxGetIr(a), mxGetIr(a) + count, mxGetIr(b))) return at + ": sparse rows differ";
    }
    const size_t bytes = count * mxGetElementSize(a);
    if (bytes && std::memcmp(mxGetData(a), mxGetData(b), bytes) != 0) return at + ": values differ";
    if (bytes && mxIsComplex(a) && std::memcmp(mxGetImagData(a), mxGetImagData(b), bytes) != 0)
        return at + ": imaginary parts differ";
    return "";
}

// One call of load: the values by name in the order given, what it said,
// or the error that ended it. Owns the values.
struct Outcome {
    std::vector<std::string> names;
    std::vector<mxArray *> values;
    std::vector<matfile::Message> warnings;
    bool failed = false;
    matfile::Error error;

    Outcome() = default;
    Outcome(const Outcome &) = delete;
    ~Outcome()
    {
        for (mxArray *v : values) mxDestroyArray(v);
    }
    const mxArray *value(const std::string &name) const
    {
        auto i = std::find(names.begin(), names.end(), name);
        return i == names.end() ? nullptr : values[i - names.begin()];
    }
    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (const auto &w : warnings) out.push_back(w.id);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string said() const
    {
        std::string s = failed ? "error " + error.id + ": " + error.message + "\n" : "";
        for (const auto &w : warnings) s += w.id + ": " + w.text + "\n";
        return s;
    }
};

void take(Outcome &o, matfile::Loaded &loaded, const matfile::Report &report)
{
    for (size_t i = 0; i < loaded.size(); ++i) {
        o.names.push_back(loaded.name(i));
        o.values.push_back(loaded.release(i));
    }
    o.warnings = report.warnings;
}

// Errors must be matload's own; anything else escapes and fails the test.
void load(Outcome &o, const std::string &path, std::vector<std::string> which = {})
{
    matfile::Loaded loaded;
    matfile::Report report;
    try {
        matfile::load(path, matfile::Selection(std::move(which)), loaded, report);
    } catch (const matfile::Error &e) {
        o.failed = true;
        o.error = e;
    }
    take(o, loaded, report);
}

void load_bytes(Outcome &o, const std::string &path, const std::vector<uint8_t> &bytes)
{
    matfile::Loaded loaded;
    matfile::Report report;
    try {
        matfile::load_bytes(path, bytes.data(), bytes.size(), matfile::Selection(), loaded, report);
    } catch (const matfile::Error &e) {
        o.failed = true;
        o.error = e;
    }
    take(o, loaded, report);
}

struct Listing {
    std::vector<matfile::VariableInfo> vars;
    std::vector<matfile::Message> warnings;
    bool failed = false;
    matfile::Error error;
};

Listing whos(const std::string &path, const std::vector<uint8_t> *bytes = nullptr)
{
    Listing l;
    matfile::Report report;
    try {
        l.vars = bytes ? matfile::whos_bytes(path, bytes->data(), bytes->size(), report) : matfile::whos(path, report);
    } catch (const matfile::Error &e) {
        l.failed = true;
        l.error = e;
    }
    l.warnings = report.warnings;
    return l;
}

std::string row(const matfile::VariableInfo &v)
{
    std::string s = v.name + " " + v.cls + " [";
    for (uint64_t d : v.dims) s += " " + std::to_string(d);
    return s + " ] " + std::to_string(v.bytes) + (v.global ? " global" : "") + (v.sparse ? " sparse" : "") +
           (v.complex ? " complex" : "");
}

std::vector<std::string> rows(std::vector<matfile::VariableInfo> vars, bool by_name)
{
    if (by_name)
        std::sort(vars.begin(), vars.end(), [](const auto &x, const auto &y) { return x.name < y.name; });
    std::vector<std::string> out;
    for (const auto &v : vars) out.push_back(row(v));
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Every warning or error carries a matload: id, and names its file unless
// it is one of the decoder's own about a value.
void expect_said_well(const std::string &path, const Outcome &o)
{
    static const std::vector<std::string> decoder = {"matload:objectAsStruct", "matload:approximateHandle",
                                                     "matload:cycle", "matload:unknownTimeZone"};
    for (const auto &w : o.warnings) {
        EXPECT_EQ(w.id.compare(0, 8, "matload:"), 0) << w.id;
        if (std::find(decoder.begin(), decoder.end(), w.id) == decoder.end()) {
            EXPECT_NE(w.text.find(path), std::string::npos) << w.id << ": " << w.text;
        }
    }
    if (o.failed) {
        EXPECT_EQ(o.error.id.compare(0, 8, "matload:"), 0) << o.error.id;
        EXPECT_NE(o.error.message.find(path), std::string::npos) << o.error.message;
    }
}

class MatFiles : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(mxstub_live_arrays(), 0) << "arrays left alive"; }
};

// Each MATLAB-written v7.3 fixture lists and loads as its v7 twin, saved by
// the same script: the same variables (in name order, as HDF5 keeps them),
// values, listing and warnings; and each variable loads alone by its name.
TEST_F(MatFiles, V73FixturesGiveWhatTheirV7TwinsGive)
{
    const std::vector<std::string> files = files_in(kMat, "matio_", "_v73.mat");
    if (files.empty()) GTEST_SKIP() << "shared fixtures absent: " << kMat << " (test skipped)";
    for (const std::string &f73 : files) {
        SCOPED_TRACE(f73);
        const std::string f7 = f73.substr(0, f73.size() - 8) + "_v7.mat";
        ASSERT_TRUE(fs::exists(f7)) << "no v7 twin";
        Outcome want, got;
        load(want, f7);
        load(got, f73);
        ASSERT_FALSE(want.failed) << want.said();
        ASSERT_FALSE(got.failed) << got.said();
        expect_said_well(f73, got);
        ASSERT_EQ(got.names, sorted(want.names)) << got.said();
        for (const std::string &name : got.names)
            EXPECT_EQ(differ(got.value(name), want.value(name), name), "");
        EXPECT_EQ(got.ids(), want.ids()) << got.said();

        const Listing l73 = whos(f73), l7 = whos(f7);
        ASSERT_FALSE(l73.failed || l7.failed) << l73.error.message << l7.error.message;
        EXPECT_EQ(rows(l73.vars, false), rows(l7.vars, true));

        for (const std::string &name : got.names) {
            Outcome one;
            load(one, f73, {name});
            ASSERT_FALSE(one.failed) << one.said();
            ASSERT_EQ(one.names, std::vector<std::string>{name});
            EXPECT_EQ(differ(one.values[0], got.value(name), name), "");
        }
    }
}

// Damaged object tables: the one variable is skipped with a warning, and
// asked for by name it is an error naming the file and the variable; the
// listing still gives its class.
TEST_F(MatFiles, CorruptedV73FixturesFailCleanly)
{
    const std::vector<std::string> files = files_in(kMat, "matio_corrupted_", ".mat");
    if (files.empty()) GTEST_SKIP() << "shared fixtures absent: " << kMat << " (test skipped)";
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        Outcome all;
        load(all, f);
        EXPECT_FALSE(all.failed) << all.said();
        EXPECT_TRUE(all.names.empty());
        EXPECT_EQ(all.ids(), std::vector<std::string>{"matload:skippedVariable"}) << all.said();
        expect_said_well(f, all);

        Outcome one;
        load(one, f, {"var"});
        ASSERT_TRUE(one.failed) << one.said();
        EXPECT_EQ(one.error.id, "matload:badVariable");
        EXPECT_NE(one.error.message.find("var"), std::string::npos) << one.error.message;
        expect_said_well(f, one);

        const Listing l = whos(f);
        ASSERT_FALSE(l.failed) << l.error.message;
        ASSERT_EQ(l.vars.size(), 1u);
        EXPECT_EQ(l.vars[0].cls, "datetime");
    }
}

// v7.3 files in MATLAB's layout written by h5py: what the MATLAB-written
// fixtures lack, and hostile files.
class WrittenV73 : public MatFiles {
protected:
    static void SetUpTestSuite()
    {
        if (std::system("/usr/bin/python3 -c 'import h5py' 2>/dev/null") != 0) return;
        dir_ = fs::temp_directory_path() / ("matfile_v73_" + std::to_string(::getpid()));
        const std::string cmd = std::string("/usr/bin/python3 ") + WRITE_CASES + " " + dir_.string();
        written_ = std::system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    void SetUp() override
    {
        if (dir_.empty())
            GTEST_SKIP() << "/usr/bin/python3 cannot import h5py (Debian package python3-h5py): test skipped";
        ASSERT_TRUE(written_) << WRITE_CASES << " failed";
    }
    static std::string file(const char *name) { return (dir_ / name).string(); }
    static inline fs::path dir_;
    static inline bool written_ = false;
};

// A hostile variable is skipped, saying why, and the good one loads; asked
// for by name, a bad one is an error of its kind. The listing reads no data.
TEST_F(WrittenV73, HostileVariablesAreSkipped)
{
    const std::string f = file("hostile.mat");
    Outcome o;
    load(o, f);
    ASSERT_FALSE(o.failed) << o.said();
    ASSERT_EQ(o.names, std::vector<std::string>{"good"}) << o.said();
    const mxArray *good = o.values[0];
    ASSERT_EQ(mxGetClassID(good), mxDOUBLE_CLASS);
    ASSERT_EQ(mxGetNumberOfElements(good), 2u);
    EXPECT_EQ(static_cast<const double *>(mxGetData(good))[0], 1.0);
    EXPECT_EQ(static_cast<const double *>(mxGetData(good))[1], 2.0);
    expect_said_well(f, o);
    // name, what its warning says
    const std::map<std::string, std::string> bad = {
        {"cycle", "reached a second time"},
        {"outside", "no member of /#refs#"},
        {"far", "no member of /#refs#"},
        {"huge", "the file stores 0"},
        {"bomb", "memory allowed"},
        {"empty_not_empty", "hold 12 elements"},
        {"ragged", "different sizes"},
        {"sparse_short", "for 3 stored values"},
        {"sparse_negative", "negative"},
        {"class_int", "MATLAB_class"},
        {"empty_text", "MATLAB_empty"},
        {"fields_int", "MATLAB_fields"},
        {"fields_missing", "'zz' has no member"},
        {"char_as_double", "char array stored as 64-bit floats"},
        {"soft", "soft or external link"},
        {"external", "another file"},
    };
    EXPECT_EQ(o.warnings.size(), bad.size()) << o.said();
    for (const auto &[name, why] : bad) {
        const auto said = std::find_if(o.warnings.begin(), o.warnings.end(), [&](const matfile::Message &m) {
            return m.id == "matload:skippedVariable" && m.text.find("variable '" + name + "' skipped") != std::string::npos;
        });
        ASSERT_NE(said, o.warnings.end()) << name << " not said in\n" << o.said();
        EXPECT_NE(said->text.find(why), std::string::npos) << said->text;
    }
    for (const auto &[name, id] : std::vector<std::pair<std::string, std::string>>{
             {"cycle", "matload:badVariable"}, {"far", "matload:badVariable"}, {"external", "matload:unsupportedClass"}}) {
        Outcome one;
        load(one, f, {name});
        EXPECT_TRUE(one.failed && one.error.id == id) << name << ": " << one.said();
    }
    const Listing l = whos(f);
    ASSERT_FALSE(l.failed) << l.error.message;
    std::vector<std::string> names;
    for (const auto &v : l.vars) names.push_back(v.name);
    EXPECT_EQ(sorted(names), (std::vector<std::string>{"bomb", "good", "huge", "sparse_negative", "sparse_short"}));
}

// Every written file: what loads is what the listing says (class, size,
// sparse, complex), and a variable skipped in the load is said.
TEST_F(WrittenV73, LoadsAgreeWithListings)
{
    const std::vector<std::string> files = files_in(dir_.string(), "", ".mat");
    ASSERT_GE(files.size(), 1u);
    const std::map<std::string, mxClassID> classes = {
        {"double", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS}, {"int8", mxINT8_CLASS},     {"uint8", mxUINT8_CLASS},
        {"int16", mxINT16_CLASS},   {"uint16", mxUINT16_CLASS}, {"int32", mxINT32_CLASS},   {"uint32", mxUINT32_CLASS},
        {"int64", mxINT64_CLASS},   {"uint64", mxUINT64_CLASS}, {"char", mxCHAR_CLASS},     {"logical", mxLOGICAL_CLASS},
        {"cell", mxCELL_CLASS},     {"struct", mxSTRUCT_CLASS}};
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        Outcome o;
        load(o, f);
        ASSERT_FALSE(o.failed) << o.said();
        expect_said_well(f, o);
        const Listing l = whos(f);
        ASSERT_FALSE(l.failed) << l.error.message;
        for (const matfile::VariableInfo &v : l.vars) {
            const mxArray *a = o.value(v.name);
            if (!a) {
                EXPECT_NE(o.said().find("'" + v.name + "' skipped"), std::string::npos) << v.name << " lost unsaid";
                continue;
            }
            auto cls = classes.find(v.cls);
            if (cls == classes.end()) continue;  // objects: the stand-in host makes no object
            EXPECT_EQ(mxGetClassID(a), cls->second) << row(v);
            EXPECT_EQ(mxIsSparse(a), v.sparse) << row(v);
            EXPECT_EQ(mxIsComplex(a), v.complex) << row(v);
            if (v.cls == "char") continue;  // text beyond ASCII comes back longer, in UTF-8
            const mwSize *d = mxGetDimensions(a);
            EXPECT_EQ(std::vector<uint64_t>(d, d + mxGetNumberOfDimensions(a)), v.dims) << row(v);
        }
    }
}

// Level 5 and Level 4 files (ours, other writers', damaged ones) read from
// disk, whole and cut short, give exactly what their bytes give from memory:
// the same values, listing, warnings or error.
TEST_F(MatFiles, DiskReadsGiveWhatMemoryReadsGive)
{
    std::vector<std::string> files = files_in(SEED_FILES, "", "");
    for (const std::string &dir : {kMat, kScipy}) {
        const auto more = files_in(dir, "", ".mat");
        files.insert(files.end(), more.begin(), more.end());
    }
    if (!fs::is_directory(kMat)) std::printf("shared fixtures absent: %s (only our own files compared)\n", kMat.c_str());
    const fs::path cut = fs::temp_directory_path() / ("matfile_cut_" + std::to_string(::getpid()) + ".mat");
    for (const std::string &path : files) {
        const std::vector<uint8_t> whole = read_file(path);
        if (is_v73(whole)) continue;  // only a file on disk is read through HDF5
        for (size_t keep : {whole.size(), whole.size() * 2 / 3, whole.size() / 3 + 5, size_t{130}}) {
            if (keep > whole.size()) continue;
            const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + keep);
            std::string f = path;
            if (keep < whole.size()) {
                f = cut.string();
                std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), keep);
            }
            SCOPED_TRACE(path + " first " + std::to_string(keep) + " bytes");
            Outcome disk, memory;
            load(disk, f);
            load_bytes(memory, f, bytes);
            expect_said_well(f, disk);
            EXPECT_EQ(disk.said(), memory.said());
            ASSERT_EQ(disk.names, memory.names);
            for (size_t i = 0; i < disk.names.size(); ++i)
                EXPECT_EQ(differ(disk.values[i], memory.values[i], disk.names[i]), "");
            const Listing ld = whos(f), lm = whos(f, &bytes);
            EXPECT_EQ(ld.failed, lm.failed);
            EXPECT_EQ(rows(ld.vars, false), rows(lm.vars, false));
        }
    }
    fs::remove(cut);
}

}  // namespace

// Whole MAT files: the variables of a file, or a listing of them, through
// the same element, array and object decoders that read byte streams.
#ifndef MATFILE_MATFILE_H
#define MATFILE_MATFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "mxdeserialize/mx_api.h"

namespace matfile {

// One variable as listed without decoding its data (whos -file).
struct VariableInfo {
    std::string name;
    std::vector<uint64_t> dims;  // MATLAB's size
    uint64_t bytes = 0;          // what MATLAB's whos says, as far as the file tells
    std::string cls;             // MATLAB's class: "double", "table", "MyPkg.MyClass", ...
    bool global = false, sparse = false, complex = false;
};

// Which variables to load: all, or those matching any of the names, where
// `*` stands for any run of characters and `?` for one, as load takes them.
class Selection {
public:
    Selection() = default;
    explicit Selection(std::vector<std::string> patterns);
    bool all() const { return patterns_.empty(); }
    bool wants(const std::string &name) const;
    // Asked for by its own name, not only through a pattern: a failure to
    // load it is then an error, not a warning.
    bool named(const std::string &name) const;
    const std::vector<std::string> &patterns() const { return patterns_; }
    // Whether pattern i matched any name the file holds (asked of wants()).
    bool matched(size_t i) const { return matched_[i]; }

private:
    std::vector<std::string> patterns_;
    mutable std::vector<bool> matched_;
};

// What the caller says once the call is over: ids carry the matload: prefix.
struct Message {
    std::string id;
    std::string text;
};

struct Report {
    std::vector<Message> warnings;
    void warn(std::string id, std::string text) { warnings.push_back({std::move(id), std::move(text)}); }
};

// The variables loaded, in file order. A name met twice keeps its first
// place and its last value, as a later save -append meant.
class Loaded {
public:
    Loaded() = default;
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
    ~Loaded();

    void put(const std::string &name, mxArray *value);  // takes the value
    size_t size() const { return names_.size(); }
    const std::string &name(size_t i) const { return names_[i]; }
    mxArray *release(size_t i);  // hands value i over to the caller
    bool has(const std::string &name) const;

private:
    std::vector<std::string> names_;
    std::vector<mxArray *> values_;
};

// Failures that end the call: the whole file (matload:badFile) or a
// variable asked for by name (the id of its fault).
struct Error {
    std::string id;
    std::string message;
};

// Both throw Error; out of memory outside a variable is std::bad_alloc.
// `path` without an extension is tried with ".mat" as well.
void load(const std::string &path, const Selection &which, Loaded &out, Report &report);
std::vector<VariableInfo> whos(const std::string &path, Report &report);

// The same for a file's bytes already in memory; `name` is for messages.
void load_bytes(const std::string &name, const uint8_t *data, size_t size, const Selection &which, Loaded &out,
                Report &report);
std::vector<VariableInfo> whos_bytes(const std::string &name, const uint8_t *data, size_t size, Report &report);

}  // namespace matfile

#endif

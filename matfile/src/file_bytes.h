// A MAT file's bytes: the whole file mapped read-only, so that a variable's
// data is read in place and only the parts asked for are ever touched.
#ifndef MATFILE_FILE_BYTES_H
#define MATFILE_FILE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace matfile {

class FileBytes {
public:
    // Opens `name`, or `name.mat` first when `name` has no extension;
    // throws Error (matload:badFile) naming the file.
    static FileBytes open(const std::string &name);
    // Bytes already in memory (an unwrapped gzip file), for messages `path`.
    static FileBytes adopt(std::string path, std::unique_ptr<uint8_t[]> bytes, size_t size);
    // Bytes that stay the caller's and outlive this.
    static FileBytes borrow(std::string path, const uint8_t *bytes, size_t size);

    FileBytes(FileBytes &&) noexcept;
    FileBytes &operator=(FileBytes &&) = delete;
    FileBytes(const FileBytes &) = delete;
    ~FileBytes();

    const std::string &path() const { return path_; }
    // The bytes are those of the regular file at path(), which another
    // reader (the HDF5 library) may open again.
    bool on_disk() const { return on_disk_; }
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

    // Gives the pages of [at, at + n) back to the system (they are read
    // again from the file if touched): a large variable then costs its
    // value's memory only, not the file's as well.
    void release(size_t at, size_t n) const;

    // Copies [at, at + n) into dst straight from the file, without mapping
    // its pages; false when the bytes are not a file's or it fails.
    bool read(size_t at, void *dst, size_t n) const;

private:
    FileBytes() = default;
    std::string path_;
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    bool on_disk_ = false;
    int fd_ = -1;  // kept open while mapped, for read()
    std::unique_ptr<uint8_t[]> owned_;
};

// "FILE: what (at byte N)": the form of every file-level message.
std::string file_message(const std::string &path, const std::string &what, size_t at);
[[noreturn]] void bad_file(const std::string &path, const std::string &what, size_t at);

}  // namespace matfile

#endif

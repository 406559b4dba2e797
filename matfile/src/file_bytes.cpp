#include "file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "matfile/matfile.h"

namespace matfile {
namespace {

bool has_extension(const std::string &name)
{
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string file_message(const std::string &path, const std::string &what, size_t at)
{
    return path + ": " + what + " (at byte " + std::to_string(at) + ")";
}

void bad_file(const std::string &path, const std::string &what, size_t at)
{
    throw Error{"matload:badFile", file_message(path, what, at)};
}

FileBytes FileBytes::open(const std::string &name)
{
    if (name.empty()) throw Error{"matload:badFile", "no file name given"};
    // As MATLAB's load: a name without an extension means NAME.mat first.
    std::string path = name;
    int fd = -1;
    if (!has_extension(name)) {
        path = name + ".mat";
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        path = name;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) throw Error{"matload:badFile", name + ": cannot open: " + std::strerror(errno)};
    Fd guard{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) throw Error{"matload:badFile", path + ": cannot read: " + std::strerror(errno)};
    if (S_ISDIR(st.st_mode)) throw Error{"matload:badFile", path + ": is a directory, not a MAT file"};

    FileBytes f;
    f.path_ = path;
    if (S_ISREG(st.st_mode)) {
        f.on_disk_ = true;
        f.size_ = static_cast<size_t>(st.st_size);
        if (f.size_ == 0) return f;
        void *p = ::mmap(nullptr, f.size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            f.data_ = static_cast<const uint8_t *>(p);
            f.mapped_ = true;
            f.fd_ = guard.fd;
            guard.fd = -1;
            return f;
        }
    }
    // Not mappable (a pipe, a device): read it whole.
    size_t cap = 1 << 16, n = 0;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[cap]);
    for (;;) {
        if (n == cap) {
            std::unique_ptr<uint8_t[]> bigger(new uint8_t[cap * 2]);
            std::memcpy(bigger.get(), buf.get(), n);
            buf = std::move(bigger);
            cap *= 2;
        }
        ssize_t got = ::read(fd, buf.get() + n, cap - n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Error{"matload:badFile", path + ": cannot read: " + std::strerror(errno)};
        if (got == 0) break;
        n += static_cast<size_t>(got);
    }
    f.owned_ = std::move(buf);
    f.data_ = f.owned_.get();
    f.size_ = n;
    return f;
}

FileBytes FileBytes::adopt(std::string path, std::unique_ptr<uint8_t[]> bytes, size_t size)
{
    FileBytes f;
    f.path_ = std::move(path);
    f.owned_ = std::move(bytes);
    f.data_ = f.owned_.get();
    f.size_ = size;
    return f;
}

FileBytes FileBytes::borrow(std::string path, const uint8_t *bytes, size_t size)
{
    FileBytes f;
    f.path_ = std::move(path);
    f.data_ = bytes;
    f.size_ = size;
    return f;
}

FileBytes::FileBytes(FileBytes &&o) noexcept
    : path_(std::move(o.path_)), data_(o.data_), size_(o.size_), mapped_(o.mapped_), on_disk_(o.on_disk_), fd_(o.fd_),
      owned_(std::move(o.owned_))
{
    o.data_ = nullptr;
    o.size_ = 0;
    o.mapped_ = false;
    o.fd_ = -1;
}

FileBytes::~FileBytes()
{
    if (mapped_) ::munmap(const_cast<uint8_t *>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
}

bool FileBytes::read(size_t at, void *dst, size_t n) const
{
    if (fd_ < 0 || at > size_ || n > size_ - at) return false;
    uint8_t *out = static_cast<uint8_t *>(dst);
    while (n > 0) {
        const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        // A file that shrank or failed under us: the mapped bytes decide.
        if (got <= 0) return false;
        out += got;
        at += static_cast<size_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

void FileBytes::release(size_t at, size_t n) const
{
    if (!mapped_ || at >= size_) return;
    if (n > size_ - at) n = size_ - at;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t base = reinterpret_cast<uintptr_t>(data_);
    const uintptr_t from = (base + at + page - 1) / page * page;
    const uintptr_t to = (base + at + n) / page * page;
    if (to > from) ::madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
}

}  // namespace matfile

#include "experiment/files/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int Fd) noexcept : fd(Fd) {}
    Descriptor(Descriptor&& Other) noexcept : fd(std::exchange(Other.fd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int Get() const noexcept { return fd; }
    int Release() noexcept { return std::exchange(fd, -1); }

private:
    int fd;
};

[[noreturn]] void refuseErrno()
{
    throw InputFileError(std::strerror(errno));
}

[[noreturn]] void refuseSize(std::uintmax_t Limit)
{
    throw InputFileError("larger than " + std::to_string(Limit) + " bytes");
}

// Path opened for reading without waiting (an ordinary open of a FIFO blocks until a
// writer comes), once it is known to be a regular file of at most Limit bytes.
Descriptor openInput(const std::string& Path, std::uintmax_t Limit)
{
    Descriptor fd(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0)
        refuseErrno();
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0)
        refuseErrno();
    if (S_ISDIR(status.st_mode))
        throw InputFileError(std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode))
        throw InputFileError("not a regular file (a FIFO, a device or a socket)");
    if (static_cast<std::uintmax_t>(status.st_size) > Limit)
        refuseSize(Limit);
    return fd;
}

} // namespace

void RequireInputFile(const std::string& Path, std::uintmax_t Limit)
{
    (void)openInput(Path, Limit);
}

std::unique_ptr<std::FILE, int (*)(std::FILE*)> OpenInputFile(const std::string& Path,
                                                              std::uintmax_t Limit)
{
    Descriptor fd = openInput(Path, Limit);
    std::FILE* file = ::fdopen(fd.Get(), "rb");
    if (!file)
        refuseErrno();
    (void)fd.Release();
    return {file, std::fclose};
}

std::string ReadInputFile(const std::string& Path, std::uintmax_t Limit)
{
    const Descriptor fd = openInput(Path, Limit);
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), block, sizeof block);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            refuseErrno();
        }
        if (n == 0)
            return text;
        text.append(block, static_cast<std::size_t>(n));
        if (text.size() > Limit)
            refuseSize(Limit);
    }
}

#include "persistence/FileOutput.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporaries a signal may have to remove.  A slot is free (0), being filled (1) or
// holds the name of a temporary (2); the handler reads only slots that hold one.
struct TemporarySlot {
    std::atomic<int> State{0};
    char Path[PATH_MAX] = {};
};
constexpr int temporarySlots = 64;
constinit TemporarySlot temporaries[temporarySlots];

// The slot that now holds Path, or -1 when none is free (the temporary is then removed
// only by its writer).
int remember(const std::string& Path) noexcept
{
    if (Path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < temporarySlots; ++i) {
        int free = 0;
        if (temporaries[i].State.compare_exchange_strong(free, 1, std::memory_order_acquire)) {
            std::memcpy(temporaries[i].Path, Path.c_str(), Path.size() + 1);
            temporaries[i].State.store(2, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void forget(int Slot) noexcept
{
    if (Slot >= 0)
        temporaries[Slot].State.store(0, std::memory_order_release);
}

mode_t creationMask()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

[[noreturn]] void refuse(const std::string& What, int Error)
{
    throw tFileOutputError(What, std::strerror(Error));
}

// A name that stands for a descriptor this process already has open: always written in
// place.
bool namesOpenDescriptor(const std::string& Path)
{
    return Path == "/dev/stdout" || Path == "/dev/stderr" || Path.starts_with("/dev/fd/") ||
           Path.starts_with("/proc/self/fd/");
}

// The longest part of a file's name that its temporary's name repeats, so that the
// temporary's name stays within the system's limit.
constexpr std::size_t keptName = 200;

} // namespace

// The descriptor and its buffer.
class tFileOutput::Writer final : public std::streambuf {
public:
    Writer() { setp(buffer, buffer + sizeof buffer); }

    int Fd = -1;
    bool InPlace = false;
    std::string Temporary; // empty in place, and once renamed or removed
    int Slot = -1;
    int Error = 0;
    bool Finished = false;
    bool Discarded = false;

    // Writes what is buffered; keeps the first failure and drops the bytes after it.
    void Drain() noexcept
    {
        put(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buffer, buffer + sizeof buffer);
    }

    void Close() noexcept
    {
        if (Fd >= 0 && ::close(Fd) != 0 && Error == 0 && errno != EINTR)
            Error = errno;
        Fd = -1;
    }

    void RemoveTemporary() noexcept
    {
        if (!Temporary.empty()) {
            ::unlink(Temporary.c_str());
            Temporary.clear();
        }
        forget(Slot);
        Slot = -1;
    }

protected:
    int_type overflow(int_type C) override
    {
        Drain();
        if (!traits_type::eq_int_type(C, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(C);
            pbump(1);
        }
        return traits_type::not_eof(C);
    }

    std::streamsize xsputn(const char* Data, std::streamsize Count) override
    {
        const auto n = static_cast<std::size_t>(Count);
        if (n <= static_cast<std::size_t>(epptr() - pptr())) {
            std::memcpy(pptr(), Data, n);
            pbump(static_cast<int>(n));
            return Count;
        }
        Drain();
        if (n < sizeof buffer) {
            std::memcpy(pptr(), Data, n);
            pbump(static_cast<int>(n));
        } else {
            put(Data, n);
        }
        return Count;
    }

    int sync() override
    {
        Drain();
        return 0;
    }

private:
    void put(const char* Data, std::size_t Size) noexcept
    {
        while (Size > 0 && Error == 0 && Fd >= 0) {
            const ssize_t n = ::write(Fd, Data, Size);
            if (n > 0) {
                Data += n;
                Size -= static_cast<std::size_t>(n);
            } else if (n == 0) {
                Error = EIO;
            } else if (errno != EINTR) {
                Error = errno;
            }
        }
    }

    char buffer[1 << 16];
};

tFileOutput::tFileOutput(std::string Path)
    : path(std::move(Path)), writer(std::make_unique<Writer>())
{
    Writer& w = *writer;
    struct stat status {};
    const bool exists = !namesOpenDescriptor(path) && ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode))
        refuse("Cannot write to " + path, EISDIR);
    if (exists && (S_ISBLK(status.st_mode) || S_ISSOCK(status.st_mode)))
        throw tFileOutputError("Cannot write to " + path, "a block device or a socket");
    if (namesOpenDescriptor(path) || (exists && S_ISCHR(status.st_mode))) {
        w.InPlace = true;
        w.Fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
        if (w.Fd < 0)
            refuse("Cannot create file " + path, errno);
        return;
    }
    if (exists && S_ISFIFO(status.st_mode)) {
        // An ordinary open would wait for a reader for ever.
        w.InPlace = true;
        w.Fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (w.Fd < 0 && errno == ENXIO)
            throw tFileOutputError("Cannot write to " + path, "a FIFO that no process reads");
        if (w.Fd < 0)
            refuse("Cannot create file " + path, errno);
        ::fcntl(w.Fd, F_SETFL, ::fcntl(w.Fd, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        refuse("Cannot write to " + path, EISDIR);
    std::string temporary = folder + name.substr(0, keptName) + ".part.XXXXXX";
    w.Fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (w.Fd < 0)
        refuse("Cannot create file " + path, errno);
    w.Temporary = temporary;
    w.Slot = remember(temporary);
    ::fchmod(w.Fd, 0666 & ~creationMask());
}

tFileOutput::~tFileOutput()
{
    Discard();
}

std::streambuf& tFileOutput::Buffer() noexcept
{
    return *writer;
}

bool tFileOutput::InPlace() const noexcept
{
    return writer->InPlace;
}

bool tFileOutput::Failed() const noexcept
{
    return writer->Error != 0 || writer->Discarded;
}

bool tFileOutput::Finish() noexcept
{
    Writer& w = *writer;
    if (!w.Finished && !w.Discarded) {
        w.Finished = true;
        w.Drain();
        if (!w.InPlace && w.Error == 0 && ::fsync(w.Fd) != 0 && errno != EINVAL)
            w.Error = errno;
        w.Close();
    }
    return !Failed();
}

bool tFileOutput::Commit() noexcept
{
    Writer& w = *writer;
    if (!Finish()) {
        Discard();
        return false;
    }
    if (w.InPlace || w.Temporary.empty())
        return true;
    if (::rename(w.Temporary.c_str(), path.c_str()) != 0) {
        w.Error = errno;
        w.RemoveTemporary();
        return false;
    }
    w.Temporary.clear();
    forget(w.Slot);
    w.Slot = -1;
    return true;
}

void tFileOutput::Discard() noexcept
{
    Writer& w = *writer;
    w.Close();
    if (!w.Temporary.empty()) {
        w.RemoveTemporary();
        w.Discarded = true;
    }
}

std::string tFileOutput::Cause() const
{
    if (writer->Error != 0)
        return std::strerror(writer->Error);
    return writer->Discarded ? "not written, as another output failed" : "";
}

void RemoveTemporariesNow() noexcept
{
    for (TemporarySlot& slot : temporaries)
        if (slot.State.load(std::memory_order_acquire) == 2)
            ::unlink(slot.Path);
}

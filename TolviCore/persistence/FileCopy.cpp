#include "TolviCore/persistence/FileCopy.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tolvi {

namespace {

// Copies `length` bytes at `offset` of `from` to the same offset of `to`: in the kernel, or through
// a buffer where the file systems cannot copy between them. False when a read or a write fails;
// the bytes past the end of `from` (it shrank) are not copied.
bool copyRange(int from, int to, off_t offset, off_t length)
{
    const off_t end = offset + length;
    off_t in = offset;
    off_t out = offset;
    while (in < end) {
        const ssize_t copied = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(end - in), 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return false;
        break;
    }
    std::vector<char> buffer(1 << 20);
    while (in < end) {
        const auto wanted = static_cast<std::size_t>(std::min<off_t>(end - in, off_t(buffer.size())));
        const ssize_t got = ::pread(from, buffer.data(), wanted, in);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = ::pwrite(to, buffer.data() + put, static_cast<std::size_t>(got - put), in + put);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return false;
            put += wrote;
        }
        in += got;
    }
    return true;
}

} // namespace

bool copyWholeFile(int from, int to)
{
    if (::ioctl(to, FICLONE, from) == 0)
        return true;
    struct stat info {};
    if (::fstat(from, &info) != 0)
        return false;
    // The holes of a sparse file stay holes: only the parts with data are copied, at their
    // offsets, and the size is set last. Finding them moves the file position, which others may
    // read from: it is put back.
    const off_t position = ::lseek(from, 0, SEEK_CUR);
    bool copied = true;
    for (off_t offset = 0; copied && offset < info.st_size;) {
        off_t data = ::lseek(from, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // nothing but a hole to the end
        if (data < 0)
            data = offset; // no holes known here: all of it is data
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0 || hole > info.st_size)
            hole = info.st_size;
        copied = copyRange(from, to, data, hole - data);
        offset = hole;
    }
    if (position >= 0)
        ::lseek(from, position, SEEK_SET);
    return copied && ::ftruncate(to, info.st_size) == 0;
}

int unnamedFileIn(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    const int unnamed = ::open(native.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // A kernel without unnamed files takes the flag for a directory opened for writing.
    if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return unnamed;
    QByteArray name = native + "/.tolvi-copy-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0)
        return -1;
    if (::unlink(name.constData()) != 0) {
        const int error = errno;
        ::close(named);
        errno = error;
        return -1;
    }
    return named;
}

int privateCopyOf(int fd, const QString& folder, bool clonesOnly)
{
    const int unnamed = clonesOnly ? ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)
                                   : unnamedFileIn(folder);
    if (unnamed >= 0) {
        if (clonesOnly ? ::ioctl(unnamed, FICLONE, fd) == 0 : copyWholeFile(fd, unnamed))
            return unnamed;
        ::close(unnamed);
    }
    if (clonesOnly)
        return -1;
    const int inMemory = ::memfd_create("tolvi-file-copy", MFD_CLOEXEC);
    if (inMemory < 0)
        return -1;
    if (copyWholeFile(fd, inMemory))
        return inMemory;
    ::close(inMemory);
    return -1;
}

} // namespace tolvi

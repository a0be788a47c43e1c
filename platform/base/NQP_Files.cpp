#include "NQP_Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int NQP_OpenRegularFile(const char* path, bool followLastLink)
{
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Looked at first, so that a device is never opened at all; the check
    // after the open is the one that counts.
    struct stat st;
    const int looked = followLastLink ? stat(path, &st) : lstat(path, &st);
    if (looked != 0) return -1;
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // Without O_NONBLOCK a pipe put in the file's place meanwhile would wait
    // for a writer for ever.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLastLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE* NQP_OpenRegularStream(const char* path, bool followLastLink)
{
    const int fd = NQP_OpenRegularFile(path, followLastLink);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, "rb");
    if (!stream) close(fd);
    return stream;
}

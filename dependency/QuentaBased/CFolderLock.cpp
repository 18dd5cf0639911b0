#include "CFolderLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuentaBased {

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether `fd` is still the file at `path`: a mark replaced between its open
// and its lock is another process's now.
bool StillAt(int fd, const std::string& path)
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

CFolderLock::~CFolderLock()
{
    Release();
}

int CFolderLock::OpenMark(const std::string& path)
{
    if (IsFolder(path))
        return -1;
    // Never waits on a pipe, never follows a link, never takes a terminal.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_CREAT, 0600);
    struct stat st
    {
    };
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return fd;
    if (fd >= 0)
        ::close(fd);
    // A link, a file without rights, anything but a plain file: a fresh mark
    // goes in its place. A folder is never touched.
    if (IsFolder(path))
        return -1;
    std::string fresh = path + ".XXXXXX";
    fd = ::mkostemp(&fresh[0], O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        ::unlink(fresh.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

void CFolderLock::ReadHolder(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return;
    char* end = nullptr;
    const long id = std::strtol(text, &end, 10);
    if (end != text && (*end == '\n' || *end == '\0') && id > 0)
        m_holder = static_cast<pid_t>(id);
}

void CFolderLock::WriteHolder()
{
    if (m_mark < 0)
        return;
    // Written into the held file itself: a file renamed into place would not
    // carry the lock. Only people read it.
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(m_mark, 0) == 0) {
        const ssize_t n = ::pwrite(m_mark, text.data(), text.size(), 0);
        (void)n;
    }
}

CFolderLock::State CFolderLock::Take(const std::string& folder, const std::string& markName, bool folderItself)
{
    Release();
    m_error = 0;
    m_failedPath.clear();
    m_holder = 0;
    const std::string mark = folder + "/" + markName;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        m_error = errno;
        m_failedPath = folder;
        return m_state = State::Failed;
    }
    bool folderLocked = false;
    if (folderItself) {
        if (::flock(folderFd, LOCK_EX | LOCK_NB) == 0) {
            folderLocked = true;
        } else if (errno == EWOULDBLOCK) {
            const int markFd = ::open(mark.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
            if (markFd >= 0) {
                ReadHolder(markFd);
                ::close(markFd);
            }
            ::close(folderFd);
            return m_state = State::HeldByAnother;
        }
        // Any other answer: the file system locks no folders; the mark alone
        // holds it.
    }
    int markFd = -1;
    // A few rounds: another process may replace an unusable mark between
    // this one's open and its lock.
    for (int round = 0; round < 4 && markFd < 0; ++round) {
        const int fd = OpenMark(mark);
        if (fd < 0)
            break;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK) {
                ReadHolder(fd);
                ::close(fd);
                ::close(folderFd);
                return m_state = State::HeldByAnother;
            }
            ::close(fd); // a mark that takes no lock is no use
            break;
        }
        if (StillAt(fd, mark))
            markFd = fd;
        else
            ::close(fd);
    }
    if (folderLocked) {
        m_folder = folderFd;
    } else {
        ::close(folderFd);
        if (markFd < 0)
            m_failedPath = mark;
    }
    m_mark = markFd;
    m_state = State::Held;
    WriteHolder();
    return m_state;
}

void CFolderLock::Release()
{
    if (m_mark >= 0) {
        // The process id goes with the holder; the file stays, so that no
        // second process locks a file that is being removed.
        const int n = ::ftruncate(m_mark, 0);
        (void)n;
        ::close(m_mark);
        m_mark = -1;
    }
    if (m_folder >= 0) {
        ::close(m_folder);
        m_folder = -1;
    }
    m_state = State::Free;
}

} // namespace QuentaBased

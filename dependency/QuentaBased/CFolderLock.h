#pragma once

// One process at a time in a folder: an exclusive flock on the folder itself,
// and on a mark file in it, held for as long as the object lives. The kernel
// lets go of both when the process dies, however it dies, so only a living
// holder keeps a second process out. What the mark file holds says nothing:
// it may be empty, cut short, garbled, left by a dead process, copied from
// another folder or written by an older version; it is the folder's own, and
// one that cannot be opened (a link, a file without read or write rights) is
// replaced. A mark that is a folder is left alone: the lock on the folder
// itself does the work. The mark file carries the holder's process id for
// people reading the folder. The mark's lock is what a folder on a network
// file system, which takes no lock on a folder, is held by.

#include <string>
#include <sys/types.h>

namespace QuentaBased {

class CFolderLock
{
public:
    enum class State {
        Free,          // not taken yet, or let go
        Held,          // this object holds the folder
        HeldByAnother, // a living holder has it
        Failed,        // the folder cannot be locked at all (see Error)
    };

    CFolderLock() = default;
    ~CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    // Takes the folder, which must exist, with the mark file `markName` in
    // it; never waits. With `folderItself` false only the mark is locked (as
    // on a file system that locks no folders).
    State Take(const std::string& folder, const std::string& markName, bool folderItself = true);
    // Lets the folder go; the mark file stays, emptied.
    void Release();

    State GetState() const { return m_state; }
    // The errno of a failure.
    int Error() const { return m_error; }
    // What could not be locked: the folder or the mark file.
    const std::string& FailedPath() const { return m_failedPath; }
    // The holder's process id as its mark file names it, when another holds
    // the folder and its mark says so; 0 otherwise.
    pid_t HolderId() const { return m_holder; }
    // Held, but only by the lock on the folder: the mark file could not be
    // used (a folder in its place). Harmless on a local disk.
    bool MarkUnused() const { return m_state == State::Held && m_mark < 0; }
    // Held by nothing: neither the folder nor its mark could be locked, and
    // the folder is open to a second process. Taken for held all the same.
    bool Unguarded() const { return m_state == State::Held && m_mark < 0 && m_folder < 0; }

private:
    int OpenMark(const std::string& path);
    void ReadHolder(int fd);
    void WriteHolder();

    State m_state = State::Free;
    int m_error = 0;
    std::string m_failedPath;
    pid_t m_holder = 0;
    int m_folder = -1;
    int m_mark = -1;
};

} // namespace QuentaBased

// One process at a time in a folder: only a living holder keeps a second one
// out, whatever its mark file holds or has become.

#include "CFolderLock.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

using QuentaBased::CFolderLock;
using State = QuentaBased::CFolderLock::State;

namespace {

const char* const kMark = "library.lock";

class FolderLock : public QuentaTest::ScratchFolder
{
protected:
    FolderLock() : ScratchFolder("fc_folderlock_") {}

    bool IsFolder(const std::string& path) const
    {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    bool IsPlainFile(const std::string& path) const
    {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    // A child process that takes the folder and keeps it until it is killed;
    // its id once it holds it (0 when it could not).
    pid_t Holder(bool folderItself)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return 0;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            auto* lock = new CFolderLock;
            const char answer = lock->Take(m_dir, kMark, folderItself) == State::Held ? 'y' : 'n';
            ssize_t n = ::write(fds[1], &answer, 1);
            (void)n;
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char answer = 0;
        const bool told = ::read(fds[0], &answer, 1) == 1;
        ::close(fds[0]);
        if (told && answer == 'y')
            return child;
        End(child);
        return 0;
    }
    void End(pid_t child)
    {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
};

} // namespace

// Whatever stands at the mark's place, the folder is taken, and a second
// taker is kept out while the first holds it; a folder or a user's file the
// mark's place leads to is never touched.
TEST_F(FolderLock, EveryMarkANobodyHoldsIsTakenOverAndKeepsTheNextOut)
{
    struct Case
    {
        const char* what;
        std::function<void()> make;
        bool markUsable; // false: a folder stands there
    };
    const std::string mark = Path(kMark);
    const Case cases[] = {
        {"no mark", [] {}, true},
        {"empty", [&] { Put(kMark, ""); }, true},
        {"random bytes", [&] { Put(kMark, std::string("\x9f\x00\xffgarbled\n\x01", 12)); }, true},
        {"a dead process's id", [&] { Put(kMark, "2147483000\n"); }, true},
        {"another home's living program",
         [&] { Put(kMark, std::to_string(::getppid()) + "\nfablecut\n" + "otherhost\n"); }, true},
        {"unreadable",
         [&] {
             Put(kMark, "1\n");
             EXPECT_EQ(::chmod(mark.c_str(), 0), 0);
         },
         true},
        {"a link to a user's file",
         [&] {
             Put("users.txt", "the user's\n");
             EXPECT_EQ(::symlink(Path("users.txt").c_str(), mark.c_str()), 0);
         },
         true},
        {"a dangling link", [&] { EXPECT_EQ(::symlink(Path("nowhere").c_str(), mark.c_str()), 0); }, true},
        {"a pipe", [&] { EXPECT_EQ(::mkfifo(mark.c_str(), 0600), 0); }, true},
        {"a folder",
         [&] {
             EXPECT_EQ(::mkdir(mark.c_str(), 0700), 0);
             Put(std::string(kMark) + "/notes.txt", "the user's\n");
         },
         false},
    };
    for (bool folderItself : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (folderItself ? "" : ", the mark alone"));
            ::unlink(Path("users.txt").c_str());
            ::unlink(Path(std::string(kMark) + "/notes.txt").c_str());
            ::rmdir(mark.c_str());
            ::unlink(mark.c_str());
            c.make();
            CFolderLock first;
            ASSERT_EQ(first.Take(m_dir, kMark, folderItself), State::Held);
            if (c.markUsable) {
                EXPECT_TRUE(IsPlainFile(mark));
                EXPECT_EQ(Get(kMark), std::to_string(::getpid()) + "\n") << "the holder's id, for people";
            } else {
                EXPECT_TRUE(IsFolder(mark));
                EXPECT_EQ(Get(std::string(kMark) + "/notes.txt"), "the user's\n");
            }
            EXPECT_EQ(first.Unguarded(), !folderItself && !c.markUsable);
            if (std::string(c.what) == "a link to a user's file") {
                EXPECT_EQ(Get("users.txt"), "the user's\n");
            }
            CFolderLock second;
            if (first.Unguarded()) {
                // Nothing there can hold it: the program is told so.
                EXPECT_EQ(second.Take(m_dir, kMark, folderItself), State::Held);
                continue;
            }
            EXPECT_EQ(second.Take(m_dir, kMark, folderItself), State::HeldByAnother);
            if (c.markUsable) {
                EXPECT_EQ(second.HolderId(), ::getpid());
            }
            first.Release();
            EXPECT_EQ(second.Take(m_dir, kMark, folderItself), State::Held) << "free once let go";
        }
    }
}

// A holder in another process keeps the folder while it lives, however the
// two lock it; killed, it lets go.
TEST_F(FolderLock, ALivingHolderKeepsTheFolderAndAKilledOneLetsGo)
{
    const struct
    {
        bool holderFolderItself;
        bool takerFolderItself;
    } cases[] = {{true, true}, {false, false}, {false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.holderFolderItself ? "folder" : "mark") + " holder, " +
                     (c.takerFolderItself ? "folder" : "mark") + " taker");
        const pid_t holder = Holder(c.holderFolderItself);
        ASSERT_GT(holder, 0);
        CFolderLock lock;
        EXPECT_EQ(lock.Take(m_dir, kMark, c.takerFolderItself), State::HeldByAnother);
        EXPECT_EQ(lock.HolderId(), holder);
        End(holder);
        EXPECT_EQ(lock.Take(m_dir, kMark, c.takerFolderItself), State::Held);
        EXPECT_EQ(Get(kMark), std::to_string(::getpid()) + "\n");
    }
}

TEST_F(FolderLock, AFolderThatCannotBeOpenedIsAFailureNamingIt)
{
    CFolderLock lock;
    EXPECT_EQ(lock.Take(Path("missing"), kMark), State::Failed);
    EXPECT_EQ(lock.Error(), ENOENT);
    EXPECT_EQ(lock.FailedPath(), Path("missing"));
    Put("a file", "");
    EXPECT_EQ(lock.Take(Path("a file"), kMark), State::Failed);
    EXPECT_EQ(lock.Error(), ENOTDIR);
}

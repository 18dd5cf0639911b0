/*
 * Runs the file functions on a scratch folder, from opening, reading, seeking and truncating to
 * moving and deleting, and compares the error record with the exact text expected. A replacement
 * lseek lets one test make position queries fail on demand. The later tests cover working files
 * and folders: they are created under a name with a random part, reported to a callback, and
 * afterwards recognised by device and inode, so that removal spares whatever else has taken the
 * name. NextPart supplies those random parts from a list, which makes name collisions repeatable.
 */
#include "sysutils.h"
#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace QuentaBased;

// While set, the position query of every descriptor fails, as it can for a
// descriptor the system cannot place (this test's own stand-in for lseek).
static bool g_failPositionQuery = false;

// This definition in the test program stands in for the C library's lseek. Queries with SEEK_CUR
// fail while the flag is set, and other seeks go straight to the kernel, since calling lseek from
// here would recurse.
extern "C" off_t lseek(int fd, off_t offset, int whence) noexcept
{
    if (g_failPositionQuery && whence == SEEK_CUR) {
        errno = EOVERFLOW;
        return -1;
    }
    return static_cast<off_t>(::syscall(SYS_lseek, fd, offset, whence));
}

namespace {

using QuentaTest::Code;
using QuentaTest::Msg;

// An operating-system failure as the foundation raises it: the operation,
// the number, the system's text and the file where one is named.
std::string SysFailure(const std::string& operation, int err, const std::string& file = std::string())
{
    // The file part is left out when no name is given, as for the calls that work on a descriptor
    // and for file_create.
    return "failure:SystemFailure; operation=" + operation + "; errno=" + std::to_string(err) +
           "; system=" + std::strerror(err) + (file.empty() ? std::string() : "; file=" + file);
}

class FileFunctions : public QuentaTest::ScratchFolder
{
protected:
    FileFunctions() : ScratchFolder("fc_file_") {}

    long long SizeOf(const std::string& name) const
    {
        // stat follows links, so -1 means a missing name or a link that leads nowhere, while 0 is
        // an empty file.
        struct stat st;
        return ::stat(Path(name).c_str(), &st) == 0 ? st.st_size : -1;
    }
};

} // namespace

TEST_F(FileFunctions, OpenModes)
{
    Put("f", "old content");
    struct Case
    {
        unsigned short mode;
        int accmode;
    };
    // The low bits choose reading, writing or both, and 0x20 leaves that choice alone: 0x21 still
    // opens for writing. 0xFFFF is a special value that opens for both and empties the file, so it
    // comes last.
    const Case cases[] = {{0, O_RDONLY}, {0x20, O_RDONLY}, {0x21, O_WRONLY}, {2, O_RDWR}, {0xFFFF, O_RDWR}};
    for (const Case& c : cases) {
        const int fd = file_open(Path("f"), c.mode);
        ASSERT_GE(fd, 0) << c.mode;
        EXPECT_EQ(c.accmode, fcntl(fd, F_GETFL) & O_ACCMODE) << c.mode;
        file_close(fd);
    }
    EXPECT_EQ(0, SizeOf("f")) << "0xFFFF empties an existing file";

    // Neither value names one of the three access modes, so both are refused although the file
    // exists.
    const unsigned short badModes[] = {3, 0x0007};
    for (unsigned short mode : badModes) {
        EXPECT_EQ(-1, file_open(Path("f"), mode));
        EXPECT_EQ(QB_ERR_BAD_PARAM, Code());
        EXPECT_EQ("file_open error: bad access mode, filename = " + Path("f"), Msg());
    }
    EXPECT_EQ(-1, file_open("", 0xFFFF));
    EXPECT_EQ(QB_ERR_BAD_PARAM, Code());
    EXPECT_EQ("filename can't be empty", Msg());
}

TEST_F(FileFunctions, OpenFailureMessageAndClearOnSuccess)
{
    // Longer than any fixed formatting buffer: the name must survive whole.
    const std::string missing = Path(std::string(300, 'm'));
    // 300 characters exceed the 255 that common Linux file systems allow for one name, hence
    // ENAMETOOLONG and not ENOENT.
    EXPECT_EQ(-1, file_open(missing, 0));
    EXPECT_EQ(QB_ERR_FILE_IO, Code());
    EXPECT_EQ(SysFailure("file_open error, filename = " + missing, ENAMETOOLONG, missing), Msg());

    const std::string absent = Path("absent");
    EXPECT_EQ(-1, file_open(absent, 0));
    EXPECT_EQ(SysFailure("file_open error, filename = " + absent, ENOENT, absent), Msg());
    EXPECT_FALSE(file_exists(absent.c_str())) << "opening for writing must not create";
    EXPECT_EQ(-1, file_open(absent, 0x21));
    EXPECT_FALSE(file_exists(absent.c_str()));

    Put("present", "x");
    // Leaves an error in the record, so that the zero code after the next open shows it was
    // cleared.
    EXPECT_EQ(-1, file_open(absent, 0));
    const int fd = file_open(Path("present"), 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, Code()) << "a successful open clears the record";
    file_close(fd);

    // Missing parent folders are not created on the way.
    EXPECT_EQ(-1, file_create(Path("no/such/dir")));
    EXPECT_EQ(QB_ERR_FILE_IO, Code());
    EXPECT_EQ(SysFailure("file_create error, filename is " + Path("no/such/dir"), ENOENT), Msg());
}

TEST_F(FileFunctions, ReadWriteSeekAndTruncate)
{
    const int fd = file_create(Path("data"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, file_write(fd, "", 0));
    EXPECT_EQ(0, Code()) << "writing nothing records nothing";
    EXPECT_EQ(5, file_write(fd, "hello", 5));
    // The last argument picks the origin: 2 counts from the end and gives 5, 0 counts from the
    // start and gives 1. The read below therefore gets the four bytes after the h.
    EXPECT_EQ(5, file_seek(fd, 0, 2));
    EXPECT_EQ(1, file_seek(fd, 1, 0));

    // The zeroed buffer supplies the terminator that file_read does not have to write.
    char buf[16] = {};
    EXPECT_EQ(4, file_read(fd, buf, sizeof(buf)));
    EXPECT_STREQ("ello", buf);
    struct ReadCase
    {
        unsigned int count;
    };
    // At the end of the file even a request for 0 bytes fails with end of data. The record is
    // cleared in each round so that the second cannot pass on the first one's error.
    for (unsigned int count : {16u, 0u}) {
        GetQuentaException()->Clear();
        EXPECT_EQ(-1, file_read(fd, buf, count));
        EXPECT_EQ(QB_ERR_END_OF_DATA, Code());
        EXPECT_EQ("End of file", Msg());
    }
    EXPECT_EQ(-1, file_read(fd, nullptr, 1));
    EXPECT_EQ(QB_ERR_BAD_POINTER, Code());
    EXPECT_EQ(-1, file_write(fd, nullptr, 1));
    EXPECT_EQ("Bad pointer", Msg());

    EXPECT_EQ(-1, file_seek(fd, -1, 0));
    EXPECT_EQ(SysFailure("file_seek error", EINVAL), Msg());

    struct TruncCase
    {
        long long at;
        long long size;
    };
    // The file is cut from 5 bytes to 3 and then, with the position moved past its end, stretched
    // to 200.
    for (const TruncCase& c : {TruncCase{3, 3}, TruncCase{200, 200}}) {
        ASSERT_EQ(c.at, file_seek(fd, c.at, 0));
        EXPECT_TRUE(file_set_current_end(fd));
        EXPECT_EQ(c.size, SizeOf("data"));
    }
    // A failed position query fails the call and leaves the file alone
    // (it used to cut the file to nothing).
    g_failPositionQuery = true;
    EXPECT_FALSE(file_set_current_end(fd));
    // Lifted at once, or later position queries in this process would fail as well. The check
    // above is an EXPECT, so this line is reached even when it does not hold.
    g_failPositionQuery = false;
    EXPECT_EQ(SysFailure("file_set_current_end", EOVERFLOW), Msg());
    EXPECT_EQ(200, SizeOf("data"));
    file_close(fd);
    EXPECT_EQ(0, Code());
    EXPECT_EQ("", GetLastQuentaExpAsText()) << "file_close clears";

    // The closed descriptor is used on purpose: its number no longer names an open file, so each
    // call must report EBADF under its own operation name.
    EXPECT_EQ(-1, file_read(fd, buf, 1));
    EXPECT_EQ(SysFailure("file_read error", EBADF), Msg());
    EXPECT_EQ(-1, file_write(fd, "x", 1));
    EXPECT_EQ(SysFailure("file_write error", EBADF), Msg());
    EXPECT_FALSE(file_set_current_end(fd));
    EXPECT_EQ(SysFailure("file_set_current_end", EBADF), Msg());
    file_close(fd);
    EXPECT_EQ(SysFailure("file_close error", EBADF), Msg());
}

TEST_F(FileFunctions, DeleteMoveAndExists)
{
    Put("a", "A");
    Put("b", "B");
    EXPECT_TRUE(move_file(Path("a"), Path("b")));
    EXPECT_EQ("A", Get("b")) << "the target is replaced";
    // The first move took a away, so the same source is now missing.
    EXPECT_FALSE(move_file(Path("a"), Path("c")));
    EXPECT_EQ(QB_ERR_FILE_IO, Code());
    EXPECT_EQ(SysFailure("move_file error, filename = " + Path("a"), ENOENT, Path("a")), Msg());

    // The successful check also clears the error that the failed move left behind.
    EXPECT_TRUE(file_exists(m_dir.c_str())) << "a folder counts";
    EXPECT_EQ(0, Code());
    EXPECT_FALSE(file_delete(m_dir));
    EXPECT_EQ(QB_ERR_FILE_IO, Code());
    // Just the beginning is compared, because systems differ in the errno they give for unlinking
    // a folder.
    EXPECT_EQ(0u, Msg().find("failure:SystemFailure; operation=file_delete error, filename = " + m_dir + "; errno="));
    EXPECT_TRUE(file_delete(Path("b")));
    EXPECT_EQ(0, Code());

    const std::string longMissing = Path(std::string(400, 'q'));
    EXPECT_FALSE(file_exists(longMissing.c_str()));
    EXPECT_EQ(QB_ERR_UNEXPECTED, Code());
    EXPECT_EQ("file_exist: Can't stat the file, path = " + longMissing, Msg());
    EXPECT_FALSE(file_exists(nullptr));
    EXPECT_EQ(QB_ERR_BAD_POINTER, Code());
}

TEST(ErrorTexts, LastErrorAndFormattedError)
{
    GetQuentaException()->SetException(10021013, "file_read error", 42, "/src/dir/sysutils.cpp");
    EXPECT_EQ("[!!! Exception Code: 10021013\nMsg: file_read error\nFile: /src/dir/sysutils.cpp\nLine: 42 !!!]",
              GetLastQuentaExpAsText());
    GetQuentaException()->Clear();
    EXPECT_EQ("", GetLastQuentaExpAsText());

    const CBaseException e(5, "boom", 7, "/nowhere/deep/streams.cpp");
    // The values go in as file, line and message, with the file cut to its last component;
    // GetLastQuentaExpAsText above keeps the full path.
    EXPECT_EQ("streams.cpp:7 boom", FormatQuentaExp(e, "%s:%d %s"));
}

TEST_F(FileFunctions, WritingOpensRefuseWhatIsNoRegularFileAtOnce)
{
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    for (const std::string& path : {fifo, Path("folder"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // Each would block, or write where no file is; none may.
        EXPECT_EQ(file_create(path), -1);
        // Opening a pipe for writing normally waits for a reader, so a missing refusal would show
        // as a test that hangs.
        EXPECT_EQ(file_open(path, 1), -1);
        EXPECT_EQ(file_open(path, 2), -1);
        EXPECT_NE(std::string(Msg()).find(path), std::string::npos) << Msg();
    }
    const int fd = file_open("/dev/null", 0);
    EXPECT_GE(fd, 0) << "reading is not refused";
    file_close(fd);
}

namespace {

// Random parts handed out in turn, so a test can put a user's file under
// the very name the next working file would get.
std::vector<std::string> g_parts;
// Index of the next part to hand out. A test that refills g_parts has to set it back to 0.
size_t g_nextPart = 0;
std::string NextPart()
{
    // Past the end of the list the same filler comes back again and again, so running out does not
    // read beyond the vector.
    return g_nextPart < g_parts.size() ? g_parts[g_nextPart++] : "zzzzzzzz";
}

} // namespace

TEST_F(FileFunctions, WorkingNamesKeepTheExtensionLastAndNeverTakeAUsersName)
{
    const struct
    {
        const char* name;
        const char* working;
    } names[] = {
        {"film.mp4", "film.part-aaaa1111.mp4"},
        {"film", "film.part-aaaa1111"},
        {"film.2024.mkv", "film.2024.part-aaaa1111.mkv"},
    };
    // The part goes in front of the last extension: film.2024.mkv keeps .2024 on the left and .mkv
    // at the end, and a name without a dot gets it appended.
    for (const auto& n : names) {
        g_parts = {"aaaa1111"};
        g_nextPart = 0;
        const made_entry made = create_working_file(Path(n.name), NextPart);
        EXPECT_EQ(made.path, Path(n.working));
        EXPECT_EQ(SizeOf(n.working), 0);
        // The flag tells whether a folder is expected; false asks for a file.
        EXPECT_TRUE(is_made_entry(made, false));
        EXPECT_TRUE(remove_made_file(made));
        EXPECT_EQ(SizeOf(n.working), -1);
    }

    // The exact working name is the user's already, as a file, a link to a
    // file, a folder and a link to nowhere: each is left as it is and the
    // next name taken.
    Put("mine.txt", "the user's\n");
    Put("out.part-taken001.mp4", "the user's\n");
    ASSERT_EQ(::symlink(Path("mine.txt").c_str(), Path("out.part-taken002.mp4").c_str()), 0);
    ASSERT_EQ(::mkdir(Path("out.part-taken003.mp4").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(Path("nowhere").c_str(), Path("out.part-taken004.mp4").c_str()), 0);
    // The first four parts collide with the entries made above, so the fifth is the first that can
    // succeed.
    g_parts = {"taken001", "taken002", "taken003", "taken004", "free0005"};
    g_nextPart = 0;
    const made_entry made = create_working_file(Path("out.mp4"), NextPart);
    EXPECT_EQ(made.path, Path("out.part-free0005.mp4"));
    EXPECT_EQ(Get("out.part-taken001.mp4"), "the user's\n");
    EXPECT_EQ(Get("mine.txt"), "the user's\n");
    EXPECT_EQ(SizeOf("nowhere"), -1) << "a dangling link is not followed to make a file";
    struct stat st;
    // lstat looks at the link itself, which must still be there and still be a link.
    EXPECT_EQ(::lstat(Path("out.part-taken004.mp4").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // No name free at all: a failure with the reason, nothing touched.
    g_parts = std::vector<std::string>(200, "taken001");
    // The list holds 200 colliding parts, after which NextPart would offer a free one. The throw
    // therefore also shows that the search gives up within those 200 tries.
    g_nextPart = 0;
    EXPECT_THROW(create_working_file(Path("out.mp4"), NextPart), CBaseException);
    EXPECT_EQ(Get("out.part-taken001.mp4"), "the user's\n");
}

// A noted working file is known by whoever keeps the note before it can be
// seen under its name: a process killed between the two leaves nothing
// unnoted behind. A taken name is noted, found taken and left alone, and the
// next one noted; a refusing note leaves no file.
TEST_F(FileFunctions, AWorkingFileIsNotedBeforeItsNameAppears)
{
    Put("out.part-taken001.mp4", "the user's\n");
    g_parts = {"taken001", "free0002"};
    g_nextPart = 0;
    std::vector<made_entry> notes;
    std::vector<bool> seenWhenNoted;
    const made_entry made = create_working_file(Path("out.mp4"), NextPart, [&](const made_entry& entry) {
        // is_made_entry is asked inside the callback because the answer changes once the name
        // appears; asking after the call would miss the order being tested.
        notes.push_back(entry);
        seenWhenNoted.push_back(is_made_entry(entry, false));
    });
    EXPECT_EQ(made.path, Path("out.part-free0002.mp4"));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].path, Path("out.part-taken001.mp4"));
    // The note carries the identity of the new file, while the name belongs to another, so path
    // alone is not enough for a match.
    EXPECT_FALSE(is_made_entry(notes[0], false)) << "the user's file is not what was noted";
    EXPECT_EQ(notes[1].path, made.path);
    // Device and inode are already final when the note is taken, so a kept note is enough to
    // recognise the file later.
    EXPECT_EQ(notes[1].device, made.device);
    EXPECT_EQ(notes[1].inode, made.inode);
    EXPECT_FALSE(seenWhenNoted[1]) << "noted before it appeared under its name";
    EXPECT_TRUE(is_made_entry(made, false));
    EXPECT_EQ(SizeOf("out.part-free0002.mp4"), 0);
    EXPECT_EQ(Get("out.part-taken001.mp4"), "the user's\n");
    EXPECT_TRUE(remove_made_file(made));

    // A note that refuses: no file under any name.
    g_parts = {"refused3"};
    g_nextPart = 0;
    EXPECT_THROW(create_working_file(Path("out.mp4"), NextPart,
                                     [](const made_entry&) { throw CBaseException(1, "no room", __LINE__, "test"); }),
                 CBaseException);
    // The exception passes through to the caller, and the name it was noted under stays unused.
    EXPECT_EQ(SizeOf("out.part-refused3.mp4"), -1);
}

TEST_F(FileFunctions, AWorkingFolderIsNotedByItsNameBeforeItIsMade)
{
    ASSERT_EQ(::mkdir(Path("job.part-taken001").c_str(), 0700), 0);
    Put("job.part-taken001/users-own", "the user's\n");
    g_parts = {"taken001", "free0002"};
    g_nextPart = 0;
    struct Note
    {
        made_entry entry;
        bool made, existed;
    };
    std::vector<Note> notes;
    // Unlike a file, a folder is noted twice: first by name alone with the flag false, then with
    // its identity and the flag true.
    const made_entry made = create_working_folder(Path("job"), NextPart, [&](const made_entry& entry, bool bMade) {
        struct stat st;
        notes.push_back({entry, bMade, ::lstat(entry.path.c_str(), &st) == 0});
    });
    EXPECT_EQ(made.path, Path("job.part-free0002"));
    // One note for the taken name, which never gets as far as being made, and two for the free
    // one.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].entry.path, Path("job.part-taken001"));
    EXPECT_FALSE(notes[0].made);
    EXPECT_EQ(notes[1].entry.path, made.path);
    EXPECT_FALSE(notes[1].made);
    EXPECT_FALSE(notes[1].existed) << "its name is noted before it is made";
    // A folder has no inode before it exists, so 0 marks the first note as a name without an
    // identity.
    EXPECT_EQ(notes[1].entry.inode, 0u);
    EXPECT_EQ(notes[2].entry.path, made.path);
    EXPECT_TRUE(notes[2].made);
    EXPECT_EQ(notes[2].entry.inode, made.inode);
    EXPECT_TRUE(is_made_entry(made, true));
    EXPECT_EQ(Get("job.part-taken001/users-own"), "the user's\n") << "a taken name is left alone";
    EXPECT_TRUE(remove_made_folder(made));

    // A note that refuses, before or after the folder is made: no folder.
    for (bool refuseMade : {false, true}) {
        g_parts = {"refused3"};
        g_nextPart = 0;
        EXPECT_THROW(create_working_folder(Path("job"), NextPart,
                                           [&](const made_entry&, bool bMade) {
                                               // In the first round the note before creation
                                               // refuses, so nothing is made. In the second the
                                               // folder already exists when its note refuses and
                                               // has to be taken away again.
                                               if (bMade == refuseMade)
                                                   throw CBaseException(1, "no room", __LINE__, "test");
                                           }),
                     CBaseException);
        struct stat st;
        EXPECT_NE(::lstat(Path("job.part-refused3").c_str(), &st), 0) << refuseMade;
    }
}

TEST_F(FileFunctions, WhatWasMadeIsRemovedOnlyWhileItIsStillWhatWasMade)
{
    enum Then {
        Untouched,      // still the file or folder made: removed
        ReplacedByFile, // a user's file took the name: stays
        ReplacedByLink, // a link to a user's folder took the name: stays, and what it leads to
        RenamedAway,    // put in place under its final name: nothing under the name, the output stays
    };
    struct Case
    {
        const char* name;
        bool folder;
        Then then;
        bool removed;
    };
    const Case cases[] = {
        {"file untouched", false, Untouched, true},
        {"file replaced by a user's file", false, ReplacedByFile, false},
        {"file replaced by a link", false, ReplacedByLink, false},
        {"file renamed into place", false, RenamedAway, false},
        {"folder untouched", true, Untouched, true},
        {"folder replaced by a user's folder", true, ReplacedByFile, false},
        {"folder replaced by a link to a user's folder", true, ReplacedByLink, false},
        {"folder renamed into place", true, RenamedAway, false},
    };
    ASSERT_EQ(::mkdir(Path("users").c_str(), 0700), 0);
    Put("users/keep.txt", "the user's\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the start of the array gives the case number, so the bases run from x0
        // to x7 and no case meets what another left. This needs c to be a reference into the
        // array.
        const std::string base = Path(std::string("x") + std::to_string(&c - cases));
        const made_entry made = c.folder ? create_working_folder(base) : create_working_file(base + ".mp4");
        // The content makes removal recursive, and the link one level down would lead it into the
        // user's folder if links were followed.
        if (c.folder) {
            // What the job wrote inside, and a link to the user's folder.
            std::ofstream(made.path + "/written") << "ours";
            ASSERT_EQ(::mkdir((made.path + "/sub").c_str(), 0700), 0);
            ASSERT_EQ(::symlink(Path("users").c_str(), (made.path + "/sub/link").c_str()), 0);
        }
        const std::string finalName = base + ".final";
        switch (c.then) {
        case Untouched: break;
        case ReplacedByFile: {
            // Made before the working one goes, as a user's file is.
            const std::string theirs = base + ".theirs";
            if (c.folder) {
                ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
                std::ofstream(theirs + "/users-own") << "the user's\n";
            } else {
                std::ofstream(theirs) << "the user's\n";
            }
            // Both entries exist at once up to here, so their inodes differ. Were the user's made
            // after this removal, the file system could give it the freed inode and it would pass
            // for the one made.
            ASSERT_TRUE(MediaTest::Run("rm -rf '" + made.path + "'"));
            ASSERT_EQ(::rename(theirs.c_str(), made.path.c_str()), 0);
            break;
        }
        case ReplacedByLink:
            ASSERT_TRUE(MediaTest::Run("rm -rf '" + made.path + "'"));
            ASSERT_EQ(::symlink(Path(c.folder ? "users" : "users/keep.txt").c_str(), made.path.c_str()), 0);
            break;
        case RenamedAway: ASSERT_EQ(::rename(made.path.c_str(), finalName.c_str()), 0); break;
        }
        // False means that nothing was removed, whether another entry holds the name or the name
        // is gone.
        const bool removed = c.folder ? remove_made_folder(made) : remove_made_file(made);
        EXPECT_EQ(removed, c.removed);
        struct stat st;
        // Something may remain under the working name only where the user's file, folder or link
        // took it over.
        EXPECT_EQ(::lstat(made.path.c_str(), &st) == 0, c.then == ReplacedByFile || c.then == ReplacedByLink);
        if (c.then == RenamedAway) {
            EXPECT_EQ(::lstat(finalName.c_str(), &st), 0);
        }
        if (c.then == ReplacedByFile) {
            // Get takes a name relative to the scratch folder, so the length of Path("") is cut
            // off the front of the full path.
            EXPECT_EQ(Get(made.path.substr(Path("").size()) + (c.folder ? "/users-own" : "")), "the user's\n");
        }
        EXPECT_EQ(Get("users/keep.txt"), "the user's\n") << "nothing is followed into the user's folder";
    }
}

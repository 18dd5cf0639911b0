// The fixture cache shares the sources a recipe makes between processes:
// made once however many ask at once, and never taken half-made.

#include "../FixtureCache.h"
#include "../TestFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Runs `body` in a child process and returns how it ended (waitpid's status).
template <typename Body> int InChild(Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = -1;
    while (pid > 0 && waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

// Waits for the makers `children`, each of which must end well, and
// expects the log, a line for each file made, to hold one line.
void ExpectOneMaker(const std::vector<pid_t>& children, const std::string& log)
{
    for (const pid_t pid : children) {
        int status = -1;
        while (waitpid(pid, &status, 0) < 0) {
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int makers = 0;
    for (char c : Read(log))
        makers += c == '\n';
    EXPECT_EQ(makers, 1) << Read(log);
}

class FixtureCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.Ok());
        const char* old = std::getenv("FABLECUT_FIXTURE_CACHE");
        m_oldRoot = old ? old : "";
        m_hadRoot = old != nullptr;
        setenv("FABLECUT_FIXTURE_CACHE", m_root.Dir().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadRoot)
            setenv("FABLECUT_FIXTURE_CACHE", m_oldRoot.c_str(), 1);
        else
            unsetenv("FABLECUT_FIXTURE_CACHE");
    }
    std::string Entry(const std::string& recipe) const
    {
        return m_root.Path(MediaTest::FixtureCacheDetail::RecipeKey(recipe));
    }
    MediaTest::Folder m_root{"fixture-cache-test"};
    MediaTest::Folder m_work{"fixture-cache-work"};
    std::string m_oldRoot;
    bool m_hadRoot = false;
};

// A make: notes its process in `log` and writes "clip.mp4" holding `text`.
bool WriteClip(const std::string& dir, const std::string& log, const std::string& text)
{
    std::ofstream(log, std::ios::app) << getpid() << "\n";
    std::ofstream(dir + "/clip.mp4", std::ios::binary) << text;
    return true;
}

TEST_F(FixtureCacheTest, ProcessesAskingAtOnceMakeTheRecipeOnce)
{
    const std::string recipe = "ffmpeg -f lavfi -i testsrc2=size=320x240:duration=2 clip.mp4";
    const std::string log = m_work.Path("makers");
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const std::string dir = m_work.Path("p" + std::to_string(i));
        ASSERT_TRUE(MediaTest::Run("mkdir '" + dir + "'"));
        const pid_t pid = fork();
        if (pid == 0) {
            const bool made = MediaTest::MakeRecipeSources(recipe, dir, [&](const std::string& into) {
                // Hold the maker's turn long enough for the others to ask.
                usleep(300 * 1000);
                return WriteClip(into, log, "clip of " + recipe);
            });
            _exit(made ? 0 : 1);
        }
        children.push_back(pid);
    }
    ExpectOneMaker(children, log);
    for (int i = 0; i < 4; ++i) {
        const std::string dir = m_work.Path("p" + std::to_string(i));
        EXPECT_EQ(Read(dir + "/clip.mp4"), "clip of " + recipe) << dir;
        EXPECT_FALSE(Exists(dir + "/.fablecut-recipe")) << dir;
    }
    EXPECT_FALSE(Exists(Entry(recipe) + ".part"));
}

TEST_F(FixtureCacheTest, AKilledMakersPartIsReplacedAndNeverTaken)
{
    const std::string recipe = "ffmpeg -f lavfi -i sine=d=2 -c:a aac tone.m4a";
    const std::string log = m_work.Path("makers");
    const std::string part = Entry(recipe) + ".part";
    // The maker dies while it copies into the cache: its ".part" holds half a
    // set. Killed inside the lock, it leaves the lock free.
    const int status = InChild([&] {
        const std::string dir = m_work.Path("killed");
        MediaTest::Run("mkdir '" + dir + "'");
        MediaTest::Run("mkdir '" + part + "' && printf half > '" + part + "/clip.mp4'");
        MediaTest::MakeRecipeSources(recipe, dir, [&](const std::string&) {
            raise(SIGKILL);
            return false;
        });
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(Exists(part));
    ASSERT_FALSE(Exists(Entry(recipe)));

    const std::string dir = m_work.Path("next");
    ASSERT_TRUE(MediaTest::Run("mkdir '" + dir + "'"));
    ASSERT_TRUE(MediaTest::MakeRecipeSources(recipe, dir,
                                             [&](const std::string& into) { return WriteClip(into, log, "whole"); }));
    EXPECT_EQ(Read(dir + "/clip.mp4"), "whole");
    EXPECT_EQ(Read(Entry(recipe) + "/clip.mp4"), "whole");
    EXPECT_FALSE(Exists(part));

    // The next asker copies the whole set and makes nothing.
    const std::string again = m_work.Path("again");
    ASSERT_TRUE(MediaTest::Run("mkdir '" + again + "'"));
    ASSERT_TRUE(MediaTest::MakeRecipeSources(
        recipe, again, [&](const std::string& into) { return WriteClip(into, log, "made again"); }));
    EXPECT_EQ(Read(again + "/clip.mp4"), "whole");
    EXPECT_EQ(Read(log), std::to_string(getpid()) + "\n");
}

// Another test run starting on the same build folder empties the cache
// while this one reads it, a file at a time in no set order: a set found
// with its recipe but short of a file (or of its list) is not taken half;
// the asker makes it, and nothing the broken copy brought is left.
TEST_F(FixtureCacheTest, ASetEmptiedWhileItIsReadIsMadeAgainNeverTakenHalf)
{
    const std::string recipe = "gst-launch-1.0 -q videotestsrc num-buffers=50 ! x264enc ! mp4mux ! filesink";
    struct Case
    {
        const char* name;
        const char* gone; // in the cache's entry
    } cases[] = {
        {"a source", "clip.mp4"}, {"a source in a subfolder", "sub/tone.m4a"}, {"the set's list", ".fablecut-files"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = m_work.Path("makers" + std::to_string(n));
        const std::string made = m_work.Path("made" + std::to_string(n));
        const std::string asker = m_work.Path("asker" + std::to_string(n));
        const std::string own = recipe + " " + std::to_string(n++);
        auto make = [&](const std::string& into) {
            return WriteClip(into, log, "clip") &&
                   MediaTest::Run("mkdir -p '" + into + "/sub' && printf tone > '" + into + "/sub/tone.m4a'");
        };
        ASSERT_TRUE(MediaTest::Run("mkdir '" + made + "' '" + asker + "'"));
        ASSERT_TRUE(MediaTest::MakeRecipeSources(own, made, make));
        ASSERT_TRUE(Exists(Entry(own) + "/.fablecut-recipe"));
        ASSERT_EQ(unlink((Entry(own) + "/" + c.gone).c_str()), 0);
        ASSERT_TRUE(MediaTest::MakeRecipeSources(own, asker, make));
        EXPECT_EQ(Read(asker + "/clip.mp4"), "clip");
        EXPECT_EQ(Read(asker + "/sub/tone.m4a"), "tone");
        EXPECT_FALSE(Exists(asker + "/.fablecut-recipe"));
        EXPECT_FALSE(Exists(asker + "/.fablecut-files"));
        int makers = 0;
        for (char ch : Read(log))
            makers += ch == '\n';
        EXPECT_EQ(makers, 2) << "the asker made the set itself";
    }
    // A whole set is taken as it is, with nothing made.
    const std::string log = m_work.Path("makers-whole");
    const std::string first = m_work.Path("first-whole");
    const std::string second = m_work.Path("second-whole");
    ASSERT_TRUE(MediaTest::Run("mkdir '" + first + "' '" + second + "'"));
    auto make = [&](const std::string& into) { return WriteClip(into, log, "whole"); };
    ASSERT_TRUE(MediaTest::MakeRecipeSources(recipe, first, make));
    ASSERT_TRUE(MediaTest::MakeRecipeSources(recipe, second, make));
    EXPECT_EQ(Read(second + "/clip.mp4"), "whole");
    EXPECT_FALSE(Exists(second + "/.fablecut-files"));
    EXPECT_EQ(Read(log), std::to_string(getpid()) + "\n");
}

TEST_F(FixtureCacheTest, AStalePartFromAnEarlierRunIsRemovedByItsName)
{
    const std::string recipe = "mkvmerge -o clip.mkv clip.mp4";
    const std::string part = Entry(recipe) + ".part";
    const std::string beside = m_root.Path("other.part");
    ASSERT_TRUE(MediaTest::Run("mkdir '" + part + "' '" + beside + "' && printf old > '" + part +
                               "/stale' && printf keep > '" + beside + "/mine'"));
    const std::string dir = m_work.Path("fresh");
    ASSERT_TRUE(MediaTest::Run("mkdir '" + dir + "'"));
    ASSERT_TRUE(MediaTest::MakeRecipeSources(
        recipe, dir, [&](const std::string& into) { return WriteClip(into, m_work.Path("makers"), "new"); }));
    EXPECT_FALSE(Exists(part));
    EXPECT_FALSE(Exists(Entry(recipe) + "/stale"));
    EXPECT_FALSE(Exists(dir + "/stale"));
    EXPECT_EQ(Read(dir + "/clip.mp4"), "new");
    // What the cache did not make stays.
    EXPECT_EQ(Read(beside + "/mine"), "keep");
}

TEST_F(FixtureCacheTest, AFailedMakeLeavesNothingAndTheNextMakesAgain)
{
    const std::string recipe = "x264 --no-such-option -o clip.264";
    const std::string log = m_work.Path("makers");
    const std::string first = m_work.Path("first");
    const std::string second = m_work.Path("second");
    ASSERT_TRUE(MediaTest::Run("mkdir '" + first + "' '" + second + "'"));
    EXPECT_FALSE(MediaTest::MakeRecipeSources(recipe, first, [&](const std::string& into) {
        WriteClip(into, log, "broken");
        return false;
    }));
    EXPECT_FALSE(Exists(Entry(recipe)));
    EXPECT_FALSE(Exists(Entry(recipe) + ".part"));
    EXPECT_TRUE(MediaTest::MakeRecipeSources(recipe, second,
                                             [&](const std::string& into) { return WriteClip(into, log, "good"); }));
    EXPECT_EQ(Read(second + "/clip.mp4"), "good");
    int makers = 0;
    for (char c : Read(log))
        makers += c == '\n';
    EXPECT_EQ(makers, 2);
}

TEST_F(FixtureCacheTest, RecipesDifferingInOneCharacterAreMadeApart)
{
    const std::string log = m_work.Path("makers");
    const std::string a = m_work.Path("a");
    const std::string b = m_work.Path("b");
    ASSERT_TRUE(MediaTest::Run("mkdir '" + a + "' '" + b + "'"));
    ASSERT_TRUE(MediaTest::MakeRecipeSources("duration=2", a,
                                             [&](const std::string& into) { return WriteClip(into, log, "two"); }));
    ASSERT_TRUE(MediaTest::MakeRecipeSources("duration=3", b,
                                             [&](const std::string& into) { return WriteClip(into, log, "three"); }));
    EXPECT_EQ(Read(a + "/clip.mp4"), "two");
    EXPECT_EQ(Read(b + "/clip.mp4"), "three");
}

TEST_F(FixtureCacheTest, WithoutACacheFolderEveryProcessMakesItsOwn)
{
    unsetenv("FABLECUT_FIXTURE_CACHE");
    const std::string log = m_work.Path("makers");
    for (const char* name : {"x", "y"}) {
        const std::string dir = m_work.Path(name);
        ASSERT_TRUE(MediaTest::Run("mkdir '" + dir + "'"));
        ASSERT_TRUE(MediaTest::MakeRecipeSources("same", dir,
                                                 [&](const std::string& into) { return WriteClip(into, log, "own"); }));
        EXPECT_EQ(Read(dir + "/clip.mp4"), "own");
    }
    EXPECT_EQ(Read(log), std::to_string(getpid()) + "\n" + std::to_string(getpid()) + "\n");
}

// One file made from another: made once for the same command on the same
// bytes however many processes ask at once, each taking a whole copy of its
// own; a source of other bytes, or another command, makes its own.
TEST_F(FixtureCacheTest, AFileMadeFromASourceIsMadeOnceForTheSameBytes)
{
    const std::string source = m_work.Path("clip.mp4");
    std::ofstream(source, std::ios::binary) << "the source's bytes";
    const std::string recipe = "ffmpeg -i <source> -c copy <output>.mkv";
    const std::string log = m_work.Path("makers");
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string out = m_work.Path("copy" + std::to_string(i) + ".mkv");
            const bool made = MediaTest::MakeRecipeFile(recipe, {source}, out, [&] {
                usleep(300 * 1000);
                std::ofstream(log, std::ios::app) << getpid() << "\n";
                std::ofstream(out, std::ios::binary) << "copied " << Read(source);
                return true;
            });
            _exit(made ? 0 : 1);
        }
        children.push_back(pid);
    }
    ExpectOneMaker(children, log);
    for (int i = 0; i < 4; ++i) {
        const std::string out = m_work.Path("copy" + std::to_string(i) + ".mkv");
        EXPECT_EQ(Read(out), "copied the source's bytes") << out;
        EXPECT_FALSE(Exists(out + ".part")) << out;
    }

    // A copy is the taker's own: changing it changes no other.
    std::ofstream(m_work.Path("copy0.mkv"), std::ios::binary | std::ios::trunc) << "damaged";
    const std::string again = m_work.Path("again.mkv");
    ASSERT_TRUE(MediaTest::MakeRecipeFile(recipe, {source}, again, [] { return false; }));
    EXPECT_EQ(Read(again), "copied the source's bytes");

    // Other bytes under the same name, and another command, make their own.
    std::ofstream(source, std::ios::binary | std::ios::trunc) << "other bytes";
    const std::string other = m_work.Path("other.mkv");
    ASSERT_TRUE(MediaTest::MakeRecipeFile(recipe, {source}, other, [&] {
        std::ofstream(other, std::ios::binary) << "copied " << Read(source);
        return true;
    }));
    EXPECT_EQ(Read(other), "copied other bytes");
    const std::string ts = m_work.Path("other.ts");
    ASSERT_TRUE(MediaTest::MakeRecipeFile("ffmpeg -i <source> -c copy <output>.ts", {source}, ts, [&] {
        std::ofstream(ts, std::ios::binary) << "ts of " << Read(source);
        return true;
    }));
    EXPECT_EQ(Read(ts), "ts of other bytes");
}

// A maker killed while it leaves its file in the cache leaves no entry
// another takes: its part is written over and the next maker makes it; a
// failed make keeps nothing.
TEST_F(FixtureCacheTest, AFileHalfLeftOrFailedIsNeverTaken)
{
    const std::string source = m_work.Path("clip.ts");
    std::ofstream(source, std::ios::binary) << "transport stream";
    const std::string recipe = "ffmpeg -i <source> -c copy <output>.mp4";
    std::string stamp = recipe + "\n";
    ASSERT_TRUE(MediaTest::FixtureCacheDetail::AddBytesKey(source, stamp));
    const std::string entry = m_root.Path(MediaTest::FixtureCacheDetail::RecipeKey(stamp));
    // Half a file where the entry's file goes, without its stamp, and a part.
    std::ofstream(entry, std::ios::binary) << "half";
    std::ofstream(entry + ".part", std::ios::binary) << "half";

    const std::string failed = m_work.Path("failed.mp4");
    EXPECT_FALSE(MediaTest::MakeRecipeFile(recipe, {source}, failed, [] { return false; }));
    EXPECT_FALSE(Exists(failed));
    EXPECT_FALSE(Exists(entry + ".recipe"));

    const std::string made = m_work.Path("made.mp4");
    ASSERT_TRUE(MediaTest::MakeRecipeFile(recipe, {source}, made, [&] {
        std::ofstream(made, std::ios::binary) << "whole";
        return true;
    }));
    EXPECT_EQ(Read(made), "whole");
    EXPECT_EQ(Read(entry), "whole");
    EXPECT_EQ(Read(entry + ".recipe"), stamp);
    EXPECT_FALSE(Exists(entry + ".part"));
    const std::string taken = m_work.Path("taken.mp4");
    ASSERT_TRUE(MediaTest::MakeRecipeFile(recipe, {source}, taken, [] { return false; }));
    EXPECT_EQ(Read(taken), "whole");
}

// The ffmpeg program's run on a source, shared: the same bytes and options
// give the same file; the log names each entry made and taken.
TEST_F(FixtureCacheTest, TheFFmpegProgramsCopyOfASourceIsRunOncePerBytes)
{
    const std::string log = m_work.Path("recipes.log");
    setenv("FABLECUT_RECIPE_LOG", log.c_str(), 1);
    const std::string source = m_work.Path("tone.wav");
    ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=0.5 '" + source + "'"));
    const std::string a = m_work.Path("a.mka"), b = m_work.Path("b.mka");
    EXPECT_TRUE(MediaTest::FFmpegOnce("", source, "-c copy -fflags +bitexact", a));
    EXPECT_TRUE(MediaTest::FFmpegOnce("", source, "-c copy -fflags +bitexact", b));
    EXPECT_FALSE(MediaTest::FFmpegOnce("", m_work.Path("none.wav"), "-c copy", m_work.Path("c.mka")));
    unsetenv("FABLECUT_RECIPE_LOG");
    EXPECT_EQ(Read(a), Read(b));
    EXPECT_GT(Read(a).size(), 1000u);
    const std::string noted = Read(log);
    EXPECT_NE(noted.find("\tmade\tffmpeg -nostdin -v error -y -i <source> -c copy -fflags +bitexact <output>.mka"),
              std::string::npos)
        << noted;
    EXPECT_NE(noted.find("\ttaken\t"), std::string::npos) << noted;
    EXPECT_EQ(std::count(noted.begin(), noted.end(), '\n'), 2) << noted;
}

} // namespace

// A set is handed out as `cp -a` handed it out: files in folders of their
// own, each file's mode and time, and links as links, with nothing of the
// cache's own beside them.
TEST_F(FixtureCacheTest, ATakenSetKeepsFoldersModesTimesAndLinks)
{
    const std::string recipe = "make a set of a folder, an executable, an old file and a link";
    const auto make = [](const std::string& into) {
        std::ofstream(into + "/clip.mp4", std::ios::binary) << std::string(200000, 'x');
        std::ofstream(into + "/run.sh", std::ios::binary) << "#!/bin/sh\n";
        chmod((into + "/run.sh").c_str(), 0751);
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
        utimensat(AT_FDCWD, (into + "/clip.mp4").c_str(), old, 0);
        mkdir((into + "/VIDEO_TS").c_str(), 0700);
        std::ofstream(into + "/VIDEO_TS/VTS_01_1.VOB", std::ios::binary) << "vob";
        return symlink("clip.mp4", (into + "/link.mp4").c_str()) == 0;
    };
    const std::string maker = m_work.Path("maker"), taker = m_work.Path("taker");
    ASSERT_EQ(mkdir(maker.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(taker.c_str(), 0755), 0);
    ASSERT_TRUE(MediaTest::MakeRecipeSources(recipe, maker, make));
    ASSERT_TRUE(MediaTest::MakeRecipeSources(recipe, taker, [](const std::string&) { return false; }));

    struct stat clip = {}, script = {}, folder = {}, link = {};
    ASSERT_EQ(stat((taker + "/clip.mp4").c_str(), &clip), 0);
    EXPECT_EQ(clip.st_size, 200000);
    EXPECT_EQ(clip.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(clip.st_mtim.tv_nsec, 123456789);
    ASSERT_EQ(stat((taker + "/run.sh").c_str(), &script), 0);
    EXPECT_EQ(script.st_mode & 07777, 0751u);
    ASSERT_EQ(stat((taker + "/VIDEO_TS").c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(Read(taker + "/VIDEO_TS/VTS_01_1.VOB"), "vob");
    ASSERT_EQ(lstat((taker + "/link.mp4").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(Read(taker + "/link.mp4"), Read(maker + "/clip.mp4"));
    EXPECT_FALSE(Exists(taker + "/.fablecut-recipe"));
    EXPECT_FALSE(Exists(taker + "/.fablecut-files"));
}

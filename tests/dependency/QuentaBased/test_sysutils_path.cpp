/*
 * Checks path expansion, unique file names, environment access and library loading against the
 * real file system and process state. PathFunctions lays out a small folder tree before its tests,
 * and they compare results with paths built from that folder's resolved name. Failures are
 * observed in two forms, a thrown CBaseException or a code held by the shared object that
 * GetQuentaException() returns. The working directory and LD_LIBRARY_PATH belong to the whole
 * process, so the tests that change them put the old values back.
 */
#include "sysutils.h"
#include "Basilvo/Basilvo.h"
#include "CBaseException.h"

#include "../../TestFolder.h"
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace QuentaBased;

namespace {

class PathFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.Ok());
        // Expected strings are built from the resolved name because the functions under test
        // follow links; a temporary folder reached through a link would otherwise never compare
        // equal. With a null buffer realpath allocates the result, so it is freed after the copy.
        char* real = realpath(m_folder.Dir().c_str(), nullptr);
        m_dir = real;
        std::free(real);
        ASSERT_EQ(0, mkdir((m_dir + "/sub").c_str(), 0777));
        std::ofstream(m_dir + "/sub/file.txt") << "x";
        ASSERT_EQ(0, symlink((m_dir + "/sub/file.txt").c_str(), (m_dir + "/link").c_str()));
        // The error object outlives a single test. UniqueFileNames expects code 0 after its first
        // call, so nothing may be left over from before.
        GetQuentaException()->Clear();
    }

    MediaTest::Folder m_folder{"fc_path"};
    std::string m_dir;
};

// Turns the outcome of expand_path into text: the exception's message, or a fixed phrase when
// nothing is thrown, so a missing exception shows up as a plain mismatch in the caller. Returning
// a std::string copies the message before the exception object goes away.
std::string ExpandMessage(const std::string& path)
{
    try {
        expand_path(path.c_str());
    } catch (const CBaseException& e) {
        EXPECT_EQ(QB_ERR_UNEXPECTED, e.GetCode());
        return e.GetMsg();
    }
    return "no exception";
}

} // namespace

TEST_F(PathFunctions, ExpandResolvesAndToleratesMissingComponents)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    // A trailing slash survives, a link becomes its target, and a missing last component is kept.
    // When several components are missing the result ends at the first of them: gone/deeper/x.txt
    // yields just the path up to gone.
    const Case cases[] = {
        {m_dir + "/sub/../sub/", m_dir + "/sub/"},
        {m_dir + "/sub/./file.txt", m_dir + "/sub/file.txt"},
        {m_dir + "/link", m_dir + "/sub/file.txt"},
        {m_dir + "/sub/new.txt", m_dir + "/sub/new.txt"},
        {m_dir + "/gone/deeper/x.txt", m_dir + "/gone"},
        {"/", "/"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, expand_path(c.in.c_str())) << c.in;

    // Using a regular file as a folder is not treated like a missing component: it throws.
    const std::string throughFile = m_dir + "/sub/file.txt/inner";
    EXPECT_EQ("Can't expand path, path = " + throughFile, ExpandMessage(throughFile));
}

TEST_F(PathFunctions, FolderAndNameParts)
{
    // Relative names resolve against the working directory, so the test moves into sub and back
    // again. The null buffer makes getcwd allocate the text, which has to stay alive until the
    // second chdir.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(0, chdir((m_dir + "/sub").c_str()));
    EXPECT_EQ(m_dir + "/sub/", extract_file_path("file.txt"));
    EXPECT_EQ(m_dir + "/sub/", expand_path("./"));
    ASSERT_EQ(0, chdir(cwd));
    std::free(cwd);

    EXPECT_EQ("/", extract_file_path(""));
    // The link lies in m_dir itself, so getting the sub folder and file.txt shows that both
    // functions split the target's path and not the link's.
    EXPECT_EQ(m_dir + "/sub/", extract_file_path(m_dir + "/link"));
    EXPECT_EQ("file.txt", extract_file_name(m_dir + "/link"));
    EXPECT_EQ("", extract_file_name(m_dir + "/sub/"));

    // The same kind of path that makes expand_path throw gives an empty name here, and the failure
    // is read from the shared error object instead.
    EXPECT_EQ("", extract_file_name(m_dir + "/sub/file.txt/inner"));
    EXPECT_EQ(QB_ERR_UNEXPECTED, GetQuentaException()->GetExceptionCode());
}

TEST_F(PathFunctions, UniqueFileNames)
{
    const std::string base = m_dir + "/sub/file.txt";
    EXPECT_EQ(m_dir + "/sub/free.txt", GetUnicodeFileName(m_dir + "/sub/free.txt"));
    EXPECT_EQ(0, GetQuentaException()->GetExceptionCode());
    // A taken name gets a counter before its extension, starting at _0; once the test creates
    // file_0.txt the next answer is _1. Without an extension the counter goes at the end.
    EXPECT_EQ(m_dir + "/sub/file_0.txt", GetUnicodeFileName(base));
    std::ofstream(m_dir + "/sub/file_0.txt") << "x";
    EXPECT_EQ(m_dir + "/sub/file_1.txt", GetUnicodeFileName(base));

    std::ofstream(m_dir + "/sub/noext") << "x";
    EXPECT_EQ(m_dir + "/sub/noext_0", GetUnicodeFileName(m_dir + "/sub/noext"));

    // Long names are never cut by a formatting limit.
    const std::string longName = m_dir + "/sub/" + std::string(200, 'n') + ".mov";
    std::ofstream(longName) << "x";
    EXPECT_EQ(m_dir + "/sub/" + std::string(200, 'n') + "_0.mov", GetUnicodeFileName(longName));
}

TEST_F(PathFunctions, UniqueFileNameFailsWhenEveryVariantIsTaken)
{
    const std::string base = m_dir + "/sub/f.txt";
    std::ofstream(base) << "x";
    // Takes suffixes 0 to 39998, which leaves 39999 as the last candidate. Creating that one too
    // exhausts the range, and the call must then throw rather than return an existing name.
    for (int i = 0; i <= 39998; ++i)
        std::ofstream(m_dir + "/sub/f_" + std::to_string(i) + ".txt");
    EXPECT_EQ(m_dir + "/sub/f_39999.txt", GetUnicodeFileName(base)) << "the last variant is still free";

    std::ofstream(m_dir + "/sub/f_39999.txt");
    try {
        const std::string taken = GetUnicodeFileName(base);
        FAIL() << "handed out " << taken << ", which exists";
    } catch (const CBaseException& e) {
        EXPECT_EQ(QB_ERR_UNEXPECTED, e.GetCode());
        EXPECT_EQ("No free file name, name = " + base, std::string(e.GetMsg()));
    }
}

TEST(Environment, GetSetDeleteAndLoadPath)
{
    const std::string name = "FC_TEST_VARIABLE";
    unsetenv(name.c_str());
    std::string value = "untouched";
    errno = 0;
    EXPECT_FALSE(get_environment_variable(name, value));
    EXPECT_EQ("untouched", value);
    EXPECT_EQ(QB_ERR_NOT_FOUND, GetQuentaException()->GetExceptionCode());
    // Position 0 means the message starts with this text; what follows "errno=" is left open.
    EXPECT_EQ(0u, std::string(GetQuentaException()->GetExceptionMsg())
                      .find("failure:SystemFailure; operation=get_environment_variable error, name = "
                            "FC_TEST_VARIABLE; errno="));

    EXPECT_TRUE(set_environment_variable(name, "v1"));
    // The earlier lookup left QB_ERR_NOT_FOUND behind, so 0 here shows that a successful call
    // resets the code.
    EXPECT_EQ(0, GetQuentaException()->GetExceptionCode());
    EXPECT_TRUE(get_environment_variable(name, value));
    EXPECT_EQ("v1", value);
    EXPECT_TRUE(delete_environment_variable(name));
    EXPECT_TRUE(delete_environment_variable(name)) << "deleting an unset name is no failure";
    EXPECT_EQ(nullptr, getenv(name.c_str()));

    EXPECT_FALSE(set_environment_variable("BAD=NAME", "v"));
    EXPECT_EQ(QB_ERR_UNEXPECTED, GetQuentaException()->GetExceptionCode());
    EXPECT_EQ("failure:SystemFailure; operation=set_environment_variable error; errno=" + std::to_string(EINVAL) +
                  "; system=" + std::strerror(EINVAL),
              std::string(GetQuentaException()->GetExceptionMsg()));

    const char* saved = getenv("LD_LIBRARY_PATH");
    // Copied because changing the variable may invalidate the pointer from getenv. Afterwards the
    // pointer serves just to tell an unset variable from an empty one.
    const std::string savedValue = saved ? saved : "";
    struct Case
    {
        const char* before;
        const char* after;
    };
    // The folder is appended after a colon, even when the variable was unset. A folder already
    // listed is not added twice, and /opt/fcx does not count as /opt/fc, so whole entries have to
    // be compared.
    const Case cases[] = {
        {nullptr, ":/opt/fc"},
        {"/a:/opt/fc", "/a:/opt/fc"},
        {"/a:/opt/fcx", "/a:/opt/fcx:/opt/fc"},
    };
    for (const Case& c : cases) {
        if (c.before)
            setenv("LD_LIBRARY_PATH", c.before, 1);
        else
            unsetenv("LD_LIBRARY_PATH");
        dll_set_load_path("/opt/fc");
        EXPECT_STREQ(c.after, getenv("LD_LIBRARY_PATH"));
    }
    if (saved)
        setenv("LD_LIBRARY_PATH", savedValue.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");

    const char* home = getenv("HOME");
    EXPECT_EQ(home ? home : "", get_home_path());
}

TEST(ProgramAndLibraries, ExecutableAndDynamicLoading)
{
    const std::string exe = get_executable_path();
    EXPECT_EQ(FABLECUT_TEST_BIN_DIR "/test_sysutils_path", exe);
    EXPECT_EQ(std::string(FABLECUT_TEST_BIN_DIR) + "/", extract_file_path(exe));

    EXPECT_EQ(nullptr, load_dll("/nonexistent/libnothing.so"));
    void* lib = load_dll(FABLECUT_BIN_DIR "/libBasilvo.so");
    // Stops the test here on failure, since the symbol lookups below need a valid handle.
    ASSERT_NE(nullptr, lib);
    EXPECT_NE(nullptr, get_proc_addr(lib, "GetQuentaLogger"));
    EXPECT_EQ(nullptr, get_proc_addr(lib, "NoSuchSymbol"));
    EXPECT_EQ(0, free_dll(lib));
}

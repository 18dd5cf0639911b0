// How the disc creators run their authoring tools: what a failing, crashing
// or missing tool leaves in the task's status, and that a cancel ends the
// tool together with whatever it started.

#include "CFFDiscTask.h"
#include "Failure.h"
#include "../../../ProcState.h"
#include "../../../WaitPatience.h"
#include "../../../TestFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using MediaTest::ProcState;

namespace {

// A creator whose work is running one tool.
class ToolTask final : public Solvane::CFFDiscTask
{
public:
    ToolTask(std::vector<std::string> args, std::vector<std::string> env)
        : CFFDiscTask(nullptr), m_args(std::move(args)), m_env(std::move(env))
    {}
    ~ToolTask() override { Stop(); }

private:
    void Run() override { RunProgram(m_args, m_env); }

    std::vector<std::string> m_args;
    std::vector<std::string> m_env;
};

// The notes a job's record would keep, kept here to be read.
class RecordedNotes final : public Moorland::IDiscWorkNotes
{
public:
    struct Note
    {
        QuentaBased::made_entry made;
        bool folder = false;
        bool gone = false;
    };

    QuentaBased::working_folder_note FolderNote(uint32_t* pHandle) override
    {
        return [this, pHandle](const QuentaBased::made_entry& made, bool) { Add(made, true, pHandle); };
    }
    QuentaBased::working_file_note FileNote(uint32_t* pHandle) override
    {
        return [this, pHandle](const QuentaBased::made_entry& made) { Add(made, false, pHandle); };
    }
    void Renote(uint32_t nHandle, const QuentaBased::made_entry& made) override { At(nHandle).made = made; }
    void Gone(uint32_t nHandle) override { At(nHandle).gone = true; }

    std::vector<Note> notes;

private:
    void Add(const QuentaBased::made_entry& made, bool folder, uint32_t* pHandle)
    {
        notes.push_back({made, folder, false});
        *pHandle = static_cast<uint32_t>(notes.size());
    }
    Note& At(uint32_t nHandle) { return notes.at(nHandle - 1); }
};

class DiscTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.Ok());
        m_dir = m_folder.Dir();
        m_project = m_dir + "/disc.project";
        std::ofstream(m_project) << "output=" << m_dir << "\ntitle=" << m_dir << "/none.mp4\n";
    }

    std::string Read(const std::string& name)
    {
        std::ifstream in(m_dir + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Polls the task until it leaves state 1; the final status.
    static Moorland::DiscCreatorStatus Finish(ToolTask& task)
    {
        for (int i = 0; i < 6000; ++i) {
            const Moorland::DiscCreatorStatus* s = task.GetTaskStatus();
            if (s->state != 1)
                return *s;
            ::usleep(10 * 1000);
        }
        return *task.GetTaskStatus();
    }

    MediaTest::Folder m_folder{"disctask"};
    std::string m_dir;
    std::string m_project;
};

} // namespace

TEST_F(DiscTaskTest, ToolOutcomes)
{
    // `figures`: those of the ToolFailed failure in the status, in order
    // (none where the tool did its part).
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        uint8_t state;
        std::vector<QuentaBased::FailureFigure> figures;
    };
    const std::vector<Case> cases = {
        {"success, its output kept from the status", {"sh", "-c", "echo chatter; echo notes >&2; exit 0"}, {}, 5, {}},
        {"failure names its last words",
         {"sh", "-c", "echo chatter; echo \"bad $DISC_WORD\" >&2; exit 2"},
         {"DISC_WORD=input"},
         4,
         {{"program", "sh"}, {"exit", "2"}, {"said", "bad input"}}},
        {"crash names its signal",
         {"sh", "-c", "echo dying >&2; kill -SEGV $$"},
         {},
         4,
         {{"program", "sh"}, {"signal", "11"}, {"said", "dying"}}},
        {"missing tool",
         {"no-such-authoring-tool"},
         {},
         4,
         {{"program", "no-such-authoring-tool"},
          {"errno", "2"},
          {"system", "No such file or directory"},
          {"said", "Can't run no-such-authoring-tool: No such file or directory"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolTask task(c.args, c.env);
        ASSERT_TRUE(task.LoadProjectFile(m_project.c_str()));
        ASSERT_TRUE(task.StartTask());
        const Moorland::DiscCreatorStatus s = Finish(task);
        EXPECT_EQ(c.state, s.state);
        if (c.figures.empty()) {
            EXPECT_EQ("", std::string(s.errorText));
        } else {
            QuentaBased::Failure failure;
            ASSERT_TRUE(QuentaBased::ReadFailure(s.errorText, &failure)) << s.errorText;
            EXPECT_EQ(failure.kind, FailureKind::ToolFailed) << s.errorText;
            ASSERT_EQ(failure.figures.size(), c.figures.size()) << s.errorText;
            for (size_t i = 0; i < c.figures.size(); ++i) {
                EXPECT_EQ(failure.figures[i].name, c.figures[i].name);
                EXPECT_EQ(failure.figures[i].value, c.figures[i].value);
            }
        }
        EXPECT_NE(0, ::access((m_dir + "/.fablecut-disc.log").c_str(), F_OK)) << "the tool's log stays behind";
    }
}

TEST_F(DiscTaskTest, CancelEndsTheToolAndWhatItStarted)
{
    // The helper would outlive any test: a finish that comes means the
    // cancel ended it, not that it ended by itself.
    ToolTask task({"sh", "-c", "sleep 3600 & echo $! > \"$0.pid\"; echo $$ > \"$0.tool\"; wait", m_dir + "/run"}, {});
    ASSERT_TRUE(task.LoadProjectFile(m_project.c_str()));
    ASSERT_TRUE(task.StartTask());
    TestWait::Until([&] { return !Read("run.pid").empty() && !Read("run.tool").empty(); }, 60000);
    const int helper = std::atoi(Read("run.pid").c_str());
    const int tool = std::atoi(Read("run.tool").c_str());
    ASSERT_GT(helper, 0);
    ASSERT_GT(tool, 0);
    ASSERT_TRUE(task.CancelTask());
    const Moorland::DiscCreatorStatus s = Finish(task);
    EXPECT_EQ(3, s.state) << "cancelled";
    EXPECT_EQ("", std::string(s.errorText));
    EXPECT_EQ(0, ProcState(tool)) << "the tool was not collected";
    // One that outlived the cancel keeps this wait going until the test's
    // time-out.
    EXPECT_TRUE(TestWait::Until(
        [&] {
            const char state = ProcState(helper);
            return state == 0 || state == 'Z' || state == 'X';
        },
        30000))
        << "what the tool started outlived the cancel";
}

// The tool's log is a working file of the task's own: noted by its exact
// name before the tool runs, so a worker killed meanwhile leaves it to be
// removed, and marked gone once the task removes it, however the tool ends.
TEST_F(DiscTaskTest, NotesTheToolsLogByItsName)
{
    struct Case
    {
        const char* name;
        const char* exit;
        uint8_t state;
    };
    const std::vector<Case> cases = {{"the tool does its part", "exit 0", 5}, {"the tool fails", "exit 3", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // While it runs, the tool lists the folder its log lies in.
        ToolTask task({"sh", "-c", std::string("ls -a \"$0\" > \"$0/seen\"; ") + c.exit, m_dir}, {});
        RecordedNotes notes;
        task.SetWorkNotes(&notes);
        ASSERT_TRUE(task.LoadProjectFile(m_project.c_str()));
        ASSERT_TRUE(task.StartTask());
        EXPECT_EQ(c.state, Finish(task).state);
        ASSERT_EQ(notes.notes.size(), 1u);
        const RecordedNotes::Note& log = notes.notes[0];
        EXPECT_FALSE(log.folder);
        const std::string name = log.made.path.substr(log.made.path.rfind('/') + 1);
        EXPECT_EQ(log.made.path, m_dir + "/" + name);
        EXPECT_EQ(name.rfind(".fablecut-disc.part-", 0), 0u) << name;
        EXPECT_NE(Read("seen").find(name + "\n"), std::string::npos) << "the noted name is the log's: " << Read("seen");
        EXPECT_NE(log.made.inode, 0u);
        EXPECT_TRUE(log.gone);
        EXPECT_NE(0, ::access(log.made.path.c_str(), F_OK)) << "the log is removed";
    }
}

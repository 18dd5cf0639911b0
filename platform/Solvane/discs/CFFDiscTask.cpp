/*
 * Runs a disc creator's Run on a thread of its own and reports how it goes. A project is loaded
 * first, its titles may then be measured, and only then is the task started. Body turns the end of
 * Run, a return or an exception, into the final state. The status is shared under m_lock, while a
 * cancel travels through the atomic m_cancel, which the running side looks at between steps and
 * while a tool runs. Working files and folders are noted with the worker when it gave notes, and a
 * note is dropped once its entry is removed or in place.
 */
#include "CFFDiscTask.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "Failure.h"
#include "CProcessLauncher.h"
#include "IAVSource.h"
#include "moorlan_srcutils/moorlan_url.h"
#include "sysutils_string.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace Solvane {

namespace {

// Gives the end of a tool's log for an error text: blanks trimmed, then at most the last 200
// bytes, so a 250-byte message keeps bytes 50 to 249. A file that can't be read gives an empty
// string.
std::string Tail(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const size_t b = s.find_first_not_of(" \t\r\n");
    const size_t e = s.find_last_not_of(" \t\r\n");
    // A log of blanks alone has no first character to keep, and substr would throw on npos. For
    // "\n ab\n", b is 2 and e is 3, which gives "ab".
    s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    if (s.size() > 200)
        s = s.substr(s.size() - 200);
    return s;
}

struct ReleaseSource
{
    void operator()(Moorland::IAVSource* p) const { p->Release(); }
};

// How far a title may state less than when the task measured it: its
// container's rounding of the end.
const int64_t kTitleToleranceMs = 150;

} // namespace

CFFDiscTask::CFFDiscTask(Moorland::IAVManager* manager) : m_manager(manager) {}

CFFDiscTask::~CFFDiscTask()
{
    Stop();
}

// Sets the flag directly instead of through CancelTask, which may refuse, and then waits for the
// thread. A second call finds nothing to join, so the derived and the base destructor can both
// call it.
void CFFDiscTask::Stop()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool CFFDiscTask::LoadProjectFile(const char* path)
{
    // The project is read before the flag is set, so a read that throws leaves an earlier project
    // and m_loaded as they were.
    return QB_GUARDED(false, {
        m_project = ReadDiscProject(path);
        m_projectPath = path;
        m_loaded = true;
        return true;
    });
}

// Adds up the titles and keeps each length for CheckTitle. The worker reads m_titleMs without a
// lock, so this must not run once the task is started.
uint64_t CFFDiscTask::GetTitlesLengthMs()
{
    return QB_GUARDED(uint64_t(0), {
        struct Release
        {
            void operator()(Moorland::IAVSource* p) const { p->Release(); }
        };
        uint64_t total = 0;
        if (!m_loaded)
            return total;
        m_titleMs.clear();
        for (const DiscTitle& title : m_project.titles) {
            // A title that can't be opened fails the task when it is
            // encoded, with its reason; here it only adds nothing.
            std::unique_ptr<Moorland::IAVSource, Release> source(
                m_manager->CreateSourceFromAddress(title.source.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
            // A title that didn't open still takes a place, as 0, so indexes match the project's
            // titles: lengths 60000, unopened, 30000 give {60000, 0, 30000} and a total of 90000.
            m_titleMs.push_back(source ? source->GetDuration() : 0);
            total += m_titleMs.back();
        }
        GetQuentaException()->Clear();
        return total;
    });
}

// State 1 is set before the thread exists, so a poll right after the start never finds the blank
// status. The thread stays joinable after Run has ended, until Stop, so one object runs one task.
bool CFFDiscTask::StartTask()
{
    return QB_GUARDED(false, {
        if (!m_loaded)
            QB_FAULT(QB_ERR_UNEXPECTED, "a disc task started before its project was loaded");
        if (m_thread.joinable())
            QB_FAULT(QB_ERR_UNEXPECTED, "a disc task started twice");
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_status = Moorland::DiscCreatorStatus{};
            m_status.state = 1;
        }
        m_thread = std::thread(&CFFDiscTask::Body, this);
        return true;
    });
}

// Only asks: true means the request was taken, not that the task has stopped, which state 3 shows
// later. Sharing m_lock with BeginPuttingInPlace settles which of the two came first.
bool CFFDiscTask::CancelTask()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_puttingInPlace)
        return false;
    m_cancel = true;
    return true;
}

// The caller gets a copy that the worker never writes, so it can read it without the lock. The
// next call overwrites it, so polling belongs to one thread.
const Moorland::DiscCreatorStatus* CFFDiscTask::GetTaskStatus()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_public = m_status;
    return &m_public;
}

// The destructor joins the thread, so this returns only after Run has ended.
void CFFDiscTask::Release()
{
    delete this;
}

void CFFDiscTask::CheckCancel() const
{
    if (m_cancel)
        QB_CANCELLED();
}

void CFFDiscTask::BeginPuttingInPlace()
{
    // The check and the flag share one hold of the lock. CancelTask therefore either came earlier
    // and makes this throw, or comes later and is refused.
    std::lock_guard<std::mutex> hold(m_lock);
    CheckCancel();
    m_puttingInPlace = true;
}

void CFFDiscTask::CheckTitle(size_t index) const
{
    // A title that was not measured, or whose length is unknown, has nothing to be compared with.
    if (index >= m_titleMs.size() || m_titleMs[index] == 0)
        return;
    const std::string& address = m_project.titles[index].source;
    std::unique_ptr<Moorland::IAVSource, ReleaseSource> source(
        m_manager->CreateSourceFromAddress(address.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    // A title that can't be opened now fails as it is encoded, with its reason.
    if (!source) {
        GetQuentaException()->Clear();
        return;
    }
    // The title's reader holds it to what its file states: a file replaced
    // by a shorter one since the task measured it states less.
    const int64_t measuredMs = m_titleMs[index];
    const int64_t statesMs = source->GetDuration();
    // With 60000 measured, 59900 passes (100 less) and 59800 fails (200 less), reported as 59.80
    // reached of 60.00. A file that now states more gives a negative difference, which the signed
    // types keep, and passes.
    if (measuredMs - statesMs > kTitleToleranceMs)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceCut, {"file", Moorland::CSourceURL(address).GetFilePath()},
                {"reached", QuentaBased::Format("%.2f", statesMs / 1000.0)},
                {"stated", QuentaBased::Format("%.2f", measuredMs / 1000.0)}, {"whileRead", "1"});
}

void CFFDiscTask::Set(uint8_t phase, uint8_t step, double percent)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_status.phase = phase;
    m_status.step = step;
    m_status.percent = percent;
}

// Catches everything, because an exception leaving a thread's function ends the whole process. One
// that carries no text gets a general message below.
void CFFDiscTask::Body()
{
    std::string text;
    try {
        Run();
        // Taken only after Run has returned, as Set locks the same mutex during Run.
        std::lock_guard<std::mutex> hold(m_lock);
        m_status.percent = 100.0;
        m_status.state = 5;
        return;
    } catch (const CBaseException& e) {
        text = e.GetMsg();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    // A cancelled task ends cancelled, whatever its creator stopped with.
    if (m_cancel) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_status.errorText[0] = '\0';
        m_status.state = 3;
        return;
    }
    if (text.empty())
        text = "Disc creator task failed";
    std::lock_guard<std::mutex> hold(m_lock);
    std::snprintf(m_status.errorText, sizeof m_status.errorText, "%s", text.c_str());
    m_status.state = 4;
}

// Looks with lstat, so a link is seen as a link and not as the folder it points to.
void CFFDiscTask::CheckReplaceable(const std::string& folder, const std::string& discFile)
{
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
        // Nothing there, or a file where a folder on the way should be
        // (which making the folder then reports).
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "look at the folder", errno, folder);
    }
    if (S_ISLNK(st.st_mode))
        QB_FAIL(QB_ERR_FILE_IO, FailureKind::DiscFolderRefused, {"folder", folder}, {"why", "Link"});
    if (!S_ISDIR(st.st_mode))
        QB_FAIL(QB_ERR_FILE_IO, FailureKind::DiscFolderRefused, {"folder", folder}, {"why", "NotFolder"});
    bool empty = true;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                empty = false;
                break;
            }
        }
        ::closedir(dir);
    } else {
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "look into the folder", errno, folder);
    }
    if (empty)
        return;
    // The disc's file must be a regular file, so a link of that name doesn't count. With an empty
    // discFile, a single entry is enough for a refusal.
    if (!discFile.empty() && ::lstat((folder + "/" + discFile).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return;
    QB_FAIL(QB_ERR_FILE_IO, FailureKind::DiscFolderRefused, {"folder", folder}, {"why", "NotDisc"});
}

CFFDiscTask::WorkingFolder CFFDiscTask::MakeWorkingFolder(const std::string& path)
{
    WorkingFolder folder;
    if (!m_notes) {
        folder.made = QuentaBased::create_working_folder(path);
        return folder;
    }
    // The note may be written before the making fails. A handle other than 0 tells that it was,
    // and the note is then dropped.
    uint32_t handle = 0;
    try {
        folder.made = QuentaBased::create_working_folder(path, nullptr, m_notes->FolderNote(&handle));
    } catch (...) {
        if (handle != 0)
            m_notes->Gone(handle);
        throw;
    }
    folder.handle = handle;
    return folder;
}

void CFFDiscTask::RemoveWorkingFolder(const WorkingFolder& folder)
{
    QuentaBased::remove_made_folder(folder.made);
    if (m_notes && folder.handle != 0)
        m_notes->Gone(folder.handle);
}

CFFDiscTask::WorkingFile CFFDiscTask::MakeWorkingFile(const std::string& path)
{
    WorkingFile file;
    if (!m_notes) {
        file.made = QuentaBased::create_working_file(path);
        return file;
    }
    uint32_t handle = 0;
    try {
        file.made = QuentaBased::create_working_file(path, nullptr, m_notes->FileNote(&handle));
    } catch (...) {
        if (handle != 0)
            m_notes->Gone(handle);
        throw;
    }
    file.handle = handle;
    return file;
}

void CFFDiscTask::RemoveWorkingFile(const WorkingFile& file)
{
    // An empty path means no file was made, so a creator's cleanup can pass a WorkingFile it never
    // filled.
    if (file.made.path.empty())
        return;
    QuentaBased::remove_made_file(file.made);
    if (m_notes && file.handle != 0)
        m_notes->Gone(file.handle);
}

// The rename replaces an earlier file at path in one step. On failure the note stays, so the
// caller can still remove the file with RemoveWorkingFile.
void CFFDiscTask::PutFileInPlace(const WorkingFile& file, const std::string& path)
{
    if (::rename(file.made.path.c_str(), path.c_str()) != 0)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Can't write the image " + path, errno, path);
    if (m_notes && file.handle != 0)
        m_notes->Gone(file.handle);
}

void CFFDiscTask::ReplaceFolder(const WorkingFolder& part, const std::string& folder, const std::string& discFile)
{
    // Judged again because encoding takes long and the folder may have changed since the first
    // check.
    CheckReplaceable(folder, discFile);
    struct stat st;
    WorkingFolder old;
    if (::lstat(folder.c_str(), &st) == 0) {
        // The earlier folder is moved onto an empty folder made for it, so
        // no name a user has is taken; it is removed once the new one is in
        // place, judged by what it was when it was moved. Until then its
        // note holds the empty folder's identity, so a worker killed in
        // between leaves the earlier disc to its user.
        old = MakeWorkingFolder(folder + ".old");
        if (::rename(folder.c_str(), old.made.path.c_str()) != 0) {
            const int err = errno;
            RemoveWorkingFolder(old);
            QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "replace the folder", err, folder);
        }
        // A rename keeps device and inode, so the values read before the move identify the earlier
        // disc under its new name. Without them the removal below would look for the empty folder
        // that was replaced.
        old.made.device = static_cast<unsigned long long>(st.st_dev);
        old.made.inode = static_cast<unsigned long long>(st.st_ino);
    }
    if (::rename(part.made.path.c_str(), folder.c_str()) != 0) {
        // Kept at once, since the calls that follow can change errno.
        const int err = errno;
        if (!old.made.path.empty()) {
            ::rename(old.made.path.c_str(), folder.c_str());
            // Only the note goes. RemoveWorkingFolder must not be called here, as old now carries
            // the identity of the earlier disc.
            if (m_notes && old.handle != 0)
                m_notes->Gone(old.handle);
        }
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "move the finished folder", err, folder);
    }
    if (m_notes && part.handle != 0)
        m_notes->Gone(part.handle);
    if (!old.made.path.empty()) {
        // The note takes the earlier disc's identity only now that the new one is in place, and
        // before the removal starts, so a removal cut short is still covered by it.
        if (m_notes && old.handle != 0)
            m_notes->Renote(old.handle, old.made);
        RemoveWorkingFolder(old);
    }
}

// The tool's output is dropped and its stderr kept in a log, whose end goes into the failure. The
// log is removed on each way out after the start was tried.
void CFFDiscTask::RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    CheckCancel();
    // The tool's last words go to a file of the task's own beside the disc.
    const WorkingFile log = MakeWorkingFile(m_project.output + "/.fablecut-disc.log");
    const std::string errors = log.made.path;
    QuentaBased::CProcessLauncher::Options options;
    options.args = args;
    options.searchPath = true;
    options.environment = env;
    options.redirections = {
        QuentaBased::CProcessLauncher::Redirection::ToFile(1, "/dev/null", O_WRONLY),
        QuentaBased::CProcessLauncher::Redirection::ToFile(2, errors, O_WRONLY | O_TRUNC | O_NOFOLLOW, 0644),
    };
    // A cancel ends whatever the tool has started too.
    options.newProcessGroup = true;
    QuentaBased::CProcessLauncher child;
    if (!child.Start(options)) {
        RemoveWorkingFile(log);
        const int err = child.StartErrno();
        QB_FAIL(QB_ERR_UNEXPECTED, FailureKind::ToolFailed, {"program", args[0]}, {"errno", std::to_string(err)},
                {"system", std::strerror(err)}, {"said", child.ErrorText()});
    }
    // Waits in short turns so that a cancel is noticed while the tool still runs.
    while (!child.WaitEnded(20)) {
        if (m_cancel) {
            child.KillAndCollect();
            RemoveWorkingFile(log);
            QB_CANCELLED();
        }
    }
    // Read before the log is removed, as the failures below quote it.
    const std::string said = Tail(errors);
    RemoveWorkingFile(log);
    switch (child.GetState()) {
    case QuentaBased::CProcessLauncher::State::Exited:
        // Exit code 0 is the one outcome that returns normally.
        if (child.ExitCode() != 0)
            QB_FAIL(QB_ERR_UNEXPECTED, FailureKind::ToolFailed, {"program", args[0]},
                    {"exit", std::to_string(child.ExitCode())}, {"said", said});
        break;
    case QuentaBased::CProcessLauncher::State::Signalled:
        QB_FAIL(QB_ERR_UNEXPECTED, FailureKind::ToolFailed, {"program", args[0]},
                {"signal", std::to_string(child.TermSignal())}, {"said", said});
    default: QB_FAIL(QB_ERR_UNEXPECTED, FailureKind::ToolFailed, {"program", args[0]}, {"said", said});
    }
}

} // namespace Solvane

#include "CProcessLauncher.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

extern char** environ;

namespace QuentaBased {

namespace {

// What a child that could not reach its program writes to the report pipe.
struct StartReport
{
    int32_t step;
    int32_t err;
    int32_t index;
};

enum : int32_t {
    kStepExec = 1,
    kStepRedirect = 2,
    kStepFolder = 3,
};

// The exit status of a child that could not run its program; the report pipe
// tells it apart from a program that exits with the same status.
const int kCannotRun = 127;
// The child's stack between its start and its program.
const size_t kChildStackBytes = 256 << 10;

std::string SystemText(int err)
{
    char buf[256];
    // GNU strerror_r may return a static text instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    return text ? text : "unknown error";
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file execvp would run; "" when there is none.
std::string LookUpPath(const std::string& name)
{
    const char* env = ::getenv("PATH");
    const std::string path = env ? env : "/bin:/usr/bin";
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Everything the child uses, made before fork.
struct ChildPlan
{
    std::string program;
    bool programMissing = false;
    std::vector<std::string> args;
    std::vector<char*> argv;
    std::vector<std::string> vars;
    std::vector<char*> envp;
    char** env = nullptr;
    const char* folder = nullptr;
    std::vector<CProcessLauncher::Redirection> redirections;
    bool newGroup = false;
    bool ignoreHangup = false;
    bool stopped = false;
    bool endWithStarter = false;
    pid_t starter = 0;
    cpu_set_t cpus;
    bool hasCpus = false;
    int maxFd = 1024;
    int reportFd = -1;
};

// The child runs in the starter's memory until its program replaces it (see
// StartChild), so between the start and exec it makes raw system calls only:
// no library call that could touch the starter's state (a sanitizer's
// records, errno aside), no allocation, and no sanitizer checks of its own.
#define QB_CHILD_CODE __attribute__((no_sanitize("address", "undefined"), noinline))

QB_CHILD_CODE long ChildCall(long number, long a = 0, long b = 0, long c = 0, long d = 0)
{
    return ::syscall(number, a, b, c, d);
}

[[noreturn]] QB_CHILD_CODE void ChildExit(int code)
{
    for (;;)
        ChildCall(SYS_exit_group, code);
}

QB_CHILD_CODE int ChildErrno(long result)
{
    return result < 0 ? errno : 0;
}

QB_CHILD_CODE void WriteReport(int fd, int32_t step, int32_t err, int32_t index)
{
    const StartReport report{step, err, index};
    long n;
    do {
        n = ChildCall(SYS_write, fd, reinterpret_cast<long>(&report), sizeof report);
    } while (n < 0 && errno == EINTR);
}

// The kernel's own layout of a signal action (not the C library's).
struct KernelSigaction
{
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    uint64_t mask;
};

QB_CHILD_CODE void SetAction(int sig, void (*handler)(int))
{
    const KernelSigaction action{handler, 0, nullptr, 0};
    ChildCall(SYS_rt_sigaction, sig, reinterpret_cast<long>(&action), 0, sizeof action.mask);
}

// Closes every descriptor from `from` on, up to `to` (inclusive; -1: all).
QB_CHILD_CODE void CloseRange(int from, int to, int maxFd)
{
    if (to >= 0 && from > to)
        return;
#ifdef SYS_close_range
    if (ChildCall(SYS_close_range, from, to < 0 ? static_cast<long>(~0U) : to, 0) == 0)
        return;
#endif
    const int last = to < 0 || to > maxFd ? maxFd : to;
    for (int fd = from; fd <= last; ++fd)
        ChildCall(SYS_close, fd);
}

[[noreturn]] QB_CHILD_CODE void RunChild(const ChildPlan& plan)
{
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            SetAction(sig, SIG_DFL);
    }
    if (plan.ignoreHangup)
        SetAction(SIGHUP, SIG_IGN);

    if (plan.endWithStarter) {
        ChildCall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
        if (ChildCall(SYS_getppid) != plan.starter)
            ChildExit(kCannotRun);
    }
    if (plan.newGroup)
        ChildCall(SYS_setpgid, 0, 0);
    if (plan.hasCpus)
        ChildCall(SYS_sched_setaffinity, 0, sizeof(cpu_set_t), reinterpret_cast<long>(&plan.cpus));

    for (size_t i = 0; i < plan.redirections.size(); ++i) {
        const CProcessLauncher::Redirection& r = plan.redirections[i];
        int from = r.from;
        if (!r.path.empty()) {
            const long opened =
                ChildCall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(r.path.c_str()), r.flags | O_CLOEXEC, r.mode);
            if (opened < 0) {
                WriteReport(plan.reportFd, kStepRedirect, ChildErrno(opened), static_cast<int32_t>(i));
                ChildExit(kCannotRun);
            }
            from = static_cast<int>(opened);
        }
        if (from == r.fd) {
            // dup2 onto itself would keep the close-on-exec flag.
            const long flags = ChildCall(SYS_fcntl, from, F_GETFD);
            const long set = flags < 0 ? flags : ChildCall(SYS_fcntl, from, F_SETFD, flags & ~FD_CLOEXEC);
            if (set < 0) {
                WriteReport(plan.reportFd, kStepRedirect, ChildErrno(set), static_cast<int32_t>(i));
                ChildExit(kCannotRun);
            }
        } else {
            const long duped = ChildCall(SYS_dup3, from, r.fd, 0);
            if (duped < 0) {
                WriteReport(plan.reportFd, kStepRedirect, ChildErrno(duped), static_cast<int32_t>(i));
                ChildExit(kCannotRun);
            }
        }
    }
    if (plan.folder) {
        const long entered = ChildCall(SYS_chdir, reinterpret_cast<long>(plan.folder));
        if (entered != 0) {
            WriteReport(plan.reportFd, kStepFolder, ChildErrno(entered), 0);
            ChildExit(kCannotRun);
        }
    }

    // Only 0, 1, 2 and the report pipe (closed by exec) reach the program.
    CloseRange(3, plan.reportFd - 1, plan.maxFd);
    CloseRange(plan.reportFd + 1, -1, plan.maxFd);

    const uint64_t none = 0;
    ChildCall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
    if (plan.stopped)
        ChildCall(SYS_kill, ChildCall(SYS_getpid), SIGSTOP);

    if (plan.programMissing) {
        WriteReport(plan.reportFd, kStepExec, ENOENT, 0);
        ChildExit(kCannotRun);
    }
    const long ran = ChildCall(SYS_execve, reinterpret_cast<long>(plan.program.c_str()),
                               reinterpret_cast<long>(plan.argv.data()), reinterpret_cast<long>(plan.env));
    WriteReport(plan.reportFd, kStepExec, ChildErrno(ran), 0);
    ChildExit(kCannotRun);
}

QB_CHILD_CODE int RunChildOnItsStack(void* plan)
{
    RunChild(*static_cast<const ChildPlan*>(plan));
}

void* CollectInBackground(void* arg)
{
    const pid_t child = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// The child's environment: this process's, with the variables the caller
// names replaced or added. Throws only when memory runs out.
void SetChildEnvironment(const std::vector<std::string>& environment, ChildPlan& plan)
{
    plan.env = environ;
    if (environment.empty())
        return;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const std::string& v : environment) {
            const size_t eq = v.find('=');
            replaced = replaced || (eq != std::string::npos && ::strncmp(*e, v.c_str(), eq + 1) == 0);
        }
        if (!replaced)
            plan.vars.push_back(*e);
    }
    plan.vars.insert(plan.vars.end(), environment.begin(), environment.end());
    for (std::string& v : plan.vars)
        plan.envp.push_back(&v[0]);
    plan.envp.push_back(nullptr);
    plan.env = plan.envp.data();
}

void SetChildLimits(const std::vector<int>& cpus, ChildPlan& plan)
{
    CPU_ZERO(&plan.cpus);
    for (int n : cpus) {
        if (n >= 0 && n < CPU_SETSIZE)
            CPU_SET(n, &plan.cpus);
    }
    plan.hasCpus = CPU_COUNT(&plan.cpus) > 0;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        plan.maxFd = limit.rlim_cur > 65536 ? 65536 : static_cast<int>(limit.rlim_cur);
}

// The pipe the child reports a failed start on; 0 or errno.
int OpenReportPipe(int (&fds)[2])
{
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    // With 0, 1 or 2 closed the pipe could land on them, where a redirection
    // would replace it.
    for (int& fd : fds) {
        if (fd <= 2) {
            const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            const int err = errno;
            if (moved < 0) {
                ::close(fds[0]);
                ::close(fds[1]);
                return err;
            }
            ::close(fd);
            fd = moved;
        }
    }
    return 0;
}

} // namespace

CProcessLauncher::Redirection CProcessLauncher::Redirection::ToFile(int fd, const std::string& path, int flags,
                                                                    int mode)
{
    Redirection r;
    r.fd = fd;
    r.path = path;
    r.flags = flags;
    r.mode = mode;
    return r;
}

CProcessLauncher::Redirection CProcessLauncher::Redirection::ToDescriptor(int fd, int from)
{
    Redirection r;
    r.fd = fd;
    r.from = from;
    return r;
}

CProcessLauncher::~CProcessLauncher()
{
    if (GetState() == State::Running && m_pid > 0 && !CheckEnded()) {
        // Nobody watches the child any more: collect it when it ends so it
        // does not stay behind as a zombie.
        pthread_attr_t attr;
        if (::pthread_attr_init(&attr) == 0) {
            pthread_t reaper;
            ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
            ::pthread_create(&reaper, &attr, &CollectInBackground,
                             reinterpret_cast<void*>(static_cast<intptr_t>(m_pid)));
            ::pthread_attr_destroy(&attr);
        }
    }
    Reset();
}

void CProcessLauncher::Reset()
{
    if (m_pidFd >= 0)
        ::close(m_pidFd);
    if (m_reportFd >= 0)
        ::close(m_reportFd);
    m_pidFd = -1;
    m_reportFd = -1;
    m_pid = -1;
    m_groupLeader = false;
    m_exitCode = 0;
    m_termSignal = 0;
    m_startErrno = 0;
    m_error.clear();
    m_state.store(State::NotStarted, std::memory_order_release);
}

bool CProcessLauncher::Fail(const std::string& text, int err)
{
    m_startErrno = err;
    try {
        m_error = text;
    } catch (...) {
        m_error.clear();
    }
    m_state.store(State::NotStarted, std::memory_order_release);
    return false;
}

bool CProcessLauncher::Start(const Options& options)
{
    try {
        return StartChild(options);
    } catch (...) {
        // Only the texts of a start that made no child can throw.
        m_error.clear();
        m_startErrno = ENOMEM;
        m_state.store(State::NotStarted, std::memory_order_release);
        return false;
    }
}

bool CProcessLauncher::StartChild(const Options& options)
{
    if (GetState() == State::Running) {
        m_startErrno = EBUSY;
        return false;
    }
    Reset();

    ChildPlan plan;
    try {
        m_programName = options.args.empty() ? options.program : options.args[0];
        if (options.args.empty())
            return Fail("No program to run", EINVAL);
        plan.args = options.args;
        plan.program = options.program.empty() ? options.args[0] : options.program;
        if (options.searchPath && !plan.program.empty() && plan.program.find('/') == std::string::npos) {
            plan.program = LookUpPath(plan.program);
            plan.programMissing = plan.program.empty();
        }
        plan.programMissing = plan.programMissing || plan.program.empty();
        for (std::string& a : plan.args)
            plan.argv.push_back(&a[0]);
        plan.argv.push_back(nullptr);

        SetChildEnvironment(options.environment, plan);
        if (!options.workingDirectory.empty())
            plan.folder = options.workingDirectory.c_str();
        plan.redirections = options.redirections;
        m_redirectionNames.clear();
        for (const Redirection& r : plan.redirections) {
            if (r.fd < 0 || r.fd > 2 || (r.path.empty() && r.from < 0))
                return Fail("Bad redirection for " + m_programName, EINVAL);
            m_redirectionNames.push_back(r.path.empty() ? "descriptor " + std::to_string(r.from) : r.path);
        }
    } catch (const std::exception&) {
        return Fail("No memory to start " + m_programName, ENOMEM);
    }

    plan.newGroup = options.newProcessGroup;
    plan.ignoreHangup = options.ignoreHangup;
    plan.stopped = options.startStopped;
    plan.endWithStarter = options.endWithStarter;
    plan.starter = ::getpid();
    SetChildLimits(options.cpus, plan);

    int fds[2];
    const int pipeErr = OpenReportPipe(fds);
    if (pipeErr != 0)
        return Fail("Can't start " + m_programName + ": " + SystemText(pipeErr), pipeErr);
    plan.reportFd = fds[1];

    // The child runs on a stack of its own in this process's memory, and
    // this thread waits until its program has replaced it: nothing of this
    // process is copied, and none of its pages has to be copied again when
    // it next writes them, as after a fork. A child that stops itself first
    // would hold this thread, so that one is forked.
    void* stack = MAP_FAILED;
    if (!plan.stopped)
        stack =
            ::mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    // No handler of this program may run in the child before its signals
    // are set back to their defaults.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_t pid;
    if (stack != MAP_FAILED) {
        pid = ::clone(&RunChildOnItsStack, static_cast<char*>(stack) + kChildStackBytes,
                      CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    } else {
        pid = ::fork();
        if (pid == 0)
            RunChild(plan);
    }
    const int forkErr = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (stack != MAP_FAILED)
        ::munmap(stack, kChildStackBytes);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return Fail("Can't start " + m_programName + ": " + SystemText(forkErr), forkErr);
    }
    m_pid = pid;
    m_reportFd = fds[0];
    m_groupLeader = options.newProcessGroup;
    if (m_groupLeader)
        ::setpgid(pid, pid); // also done by the child: the group exists whichever runs first
    m_state.store(State::Running, std::memory_order_release);

    if (options.startStopped) {
        // The child holds the report pipe open while it stands stopped: it is
        // read when the child is collected.
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(pid, &status, WUNTRACED)) < 0 && errno == EINTR) {
        }
        if (r != pid || !WIFSTOPPED(status)) {
            if (r == pid)
                Collected(status);
            else
                m_state.store(State::Lost, std::memory_order_release);
            ReadStartReport(false);
        }
    } else {
        ReadStartReport(false);
        if (GetState() == State::NotStarted) {
            // The child has written its reason and ends at once.
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (GetState() == State::NotStarted)
        return false;

#ifdef SYS_pidfd_open
    if (GetState() == State::Running) {
        const long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0) {
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
            m_pidFd = static_cast<int>(fd);
        }
    }
#endif
    return true;
}

void CProcessLauncher::ReadStartReport(bool nonBlocking)
{
    if (m_reportFd < 0)
        return;
    if (nonBlocking)
        ::fcntl(m_reportFd, F_SETFL, O_NONBLOCK);
    // The pipe closes on a successful exec and carries the reason otherwise.
    StartReport report{0, 0, 0};
    ssize_t n;
    do {
        n = ::read(m_reportFd, &report, sizeof report);
    } while (n < 0 && errno == EINTR);
    ::close(m_reportFd);
    m_reportFd = -1;
    if (n != static_cast<ssize_t>(sizeof report))
        return;

    const std::string reason = SystemText(report.err);
    std::string text;
    try {
        switch (report.step) {
        case kStepRedirect:
            text = "Can't open " +
                   (report.index >= 0 && static_cast<size_t>(report.index) < m_redirectionNames.size()
                        ? m_redirectionNames[static_cast<size_t>(report.index)]
                        : std::string("a redirection")) +
                   " for " + m_programName + ": " + reason;
            break;
        case kStepFolder: text = "Can't enter the working folder of " + m_programName + ": " + reason; break;
        default: text = "Can't run " + m_programName + ": " + reason; break;
        }
    } catch (...) {
    }
    Fail(text, report.err);
}

bool CProcessLauncher::Collect(int options)
{
    std::lock_guard<std::mutex> guard(m_reapLock);
    if (GetState() != State::Running)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, options);
    } while (r < 0 && errno == EINTR);
    if (r == m_pid) {
        Collected(status);
    } else if (r < 0) {
        // Collected by someone else (SIGCHLD ignored by the program): the
        // child is gone and how it ended is unknown.
        m_exitCode = -1;
        m_state.store(State::Lost, std::memory_order_release);
    } else {
        return false;
    }
    // A stopped child that never reached its program says so now.
    ReadStartReport(true);
    return GetState() != State::Running;
}

void CProcessLauncher::Collected(int status)
{
    if (WIFEXITED(status)) {
        m_exitCode = WEXITSTATUS(status);
        m_state.store(State::Exited, std::memory_order_release);
    } else if (WIFSIGNALED(status)) {
        m_termSignal = WTERMSIG(status);
        m_state.store(State::Signalled, std::memory_order_release);
    }
}

bool CProcessLauncher::CheckEnded()
{
    return Collect(WNOHANG);
}

bool CProcessLauncher::WaitEnded(int ms)
{
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (CheckEnded())
            return true;
        int left = -1;
        if (ms >= 0) {
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
            if (spent >= ms)
                return false;
            left = static_cast<int>(ms - spent);
        }
        if (m_pidFd >= 0) {
            struct pollfd p
            {
                m_pidFd, POLLIN, 0
            };
            ::poll(&p, 1, left);
        } else {
            ::usleep(static_cast<useconds_t>((left < 0 || left > 10 ? 10 : left) * 1000));
        }
    }
}

bool CProcessLauncher::SendSignal(int sig)
{
    std::lock_guard<std::mutex> guard(m_reapLock);
    if (GetState() != State::Running || m_pid <= 0) {
        errno = ESRCH;
        return false;
    }
    return ::kill(m_pid, sig) == 0;
}

bool CProcessLauncher::SignalGroup(int sig)
{
    std::lock_guard<std::mutex> guard(m_reapLock);
    if (GetState() != State::Running || m_pid <= 0 || !m_groupLeader) {
        errno = ESRCH;
        return false;
    }
    return ::kill(-m_pid, sig) == 0;
}

void CProcessLauncher::KillAndCollect()
{
    if (GetState() != State::Running)
        return;
    if (!m_groupLeader || !SignalGroup(SIGKILL))
        SendSignal(SIGKILL);
    Collect(0);
}

std::string CProcessLauncher::DescribeEnd() const
{
    try {
        return EndText();
    } catch (...) {
        return std::string();
    }
}

std::string CProcessLauncher::EndText() const
{
    switch (GetState()) {
    case State::Running: return "still running";
    case State::NotStarted: return m_error.empty() ? "not started" : m_error;
    case State::Signalled: {
        const char* name = ::sigdescr_np(m_termSignal);
        return "signal " + std::to_string(m_termSignal) + " (" + (name ? name : "unknown") + ")";
    }
    case State::Lost: return "an unknown exit status";
    case State::Exited: break;
    }
    return "exit code " + std::to_string(m_exitCode);
}

} // namespace QuentaBased

#include "CWorkerProcess.h"

#include "CBaseException.h"
#include "Failure.h"
#include "WorkerStandby.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Moorland {

namespace {
const char* const kTunables = "GLIBC_TUNABLES";
const char* const kHugeHeap = "glibc.malloc.hugetlb=1";

// The worker's heap in the kernel's large pages where it hands them out on
// request: a decoder's and an encoder's pictures are hundreds of megabytes,
// all touched first in the job's first second, when the encoder waits for
// its look-ahead to fill. In 4 KiB pages each takes a fault of its own,
// costly on a virtual machine. The user's own malloc settings stay, and one
// that already names the large pages is kept as it is.
std::vector<std::string> WorkerEnvironment()
{
    const char* own = std::getenv(kTunables);
    if (own && std::strstr(own, "glibc.malloc.hugetlb"))
        return {};
    const std::string value = own && *own ? std::string(own) + ":" + kHugeHeap : std::string(kHugeHeap);
    return {std::string(kTunables) + "=" + value};
}
} // namespace

CWorkerProcess::CWorkerProcess(const std::vector<std::string>& args, const std::vector<int>& cpus)
{
    if (args.empty() || args[0].empty())
        QB_FAULT(QB_ERR_BAD_PARAM, "a worker without a program");

    QuentaBased::CProcessLauncher::Options options;
    options.args = args;
    options.cpus = cpus;
    options.environment = WorkerEnvironment();
    // The worker dies with the engine.
    options.endWithStarter = true;
    if (!m_child.Start(options)) {
        if (m_child.Pid() > 0) {
            // The child was made but could not run the worker.
            throw CBaseException(
                QB_ERR_UNEXPECTED,
                QuentaBased::ErrnoMessage("cannot run the conversion worker " + args[0] + ", execv error",
                                          m_child.StartErrno()),
                __LINE__, __FILE__);
        }
        QB_FAIL(QB_ERR_UNEXPECTED, FailureKind::WorkerFailed, {"how", "NotRun"},
                {"error", m_child.ErrorText().empty() ? std::string("fork error") : m_child.ErrorText()});
    }
}

CWorkerProcess::~CWorkerProcess()
{
    if (m_nWordsFd >= 0)
        ::close(m_nWordsFd);
    m_child.KillAndCollect();
}

std::unique_ptr<CWorkerProcess> CWorkerProcess::StartOnStandby(const std::string& sProgram)
{
    if (sProgram.empty())
        QB_FAULT(QB_ERR_BAD_PARAM, "a worker without a program");
    // A socket rather than a pipe: a write to a worker that has died fails
    // with EPIPE instead of raising SIGPIPE in the engine.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        QB_THROW_ERRNO(QB_ERR_UNEXPECTED, "socketpair error", errno);
    std::unique_ptr<CWorkerProcess> pWorker(new CWorkerProcess);
    pWorker->m_nWordsFd = ends[0];
    pWorker->m_sProgram = sProgram;

    QuentaBased::CProcessLauncher::Options options;
    options.args = {sProgram, kWorkerStandbyWord};
    options.environment = WorkerEnvironment();
    options.endWithStarter = true;
    options.redirections.push_back(QuentaBased::CProcessLauncher::Redirection::ToDescriptor(0, ends[1]));
    const bool bStarted = pWorker->m_child.Start(options);
    ::close(ends[1]);
    if (!bStarted) {
        QB_FAIL(
            QB_ERR_UNEXPECTED, FailureKind::WorkerFailed, {"how", "NotRun"},
            {"error", pWorker->m_child.ErrorText().empty() ? std::string("fork error") : pWorker->m_child.ErrorText()});
    }
    return pWorker;
}

bool CWorkerProcess::HandJob(const std::vector<std::string>& args, const std::vector<int>& cpus)
{
    if (m_nWordsFd < 0 || args.empty() || args[0] != m_sProgram || m_child.CheckEnded())
        return false;
    // The worker has started no thread yet: what its main thread may run on,
    // every thread of the job may.
    if (!cpus.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int nCpu : cpus)
            CPU_SET(nCpu, &set);
        if (::sched_setaffinity(m_child.Pid(), sizeof set, &set) != 0)
            return false;
    }
    const std::string sWords = StandbyWords(args);
    if (sWords.size() > kWorkerStandbyMaxBytes)
        return false;
    // The socket's buffer takes the whole line at once; a worker that does
    // not read it is not waited for.
    size_t nDone = 0;
    while (nDone < sWords.size()) {
        const ssize_t n = ::send(m_nWordsFd, sWords.data() + nDone, sWords.size() - nDone, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<size_t>(n);
    }
    ::close(m_nWordsFd);
    m_nWordsFd = -1;
    return true;
}

} // namespace Moorland

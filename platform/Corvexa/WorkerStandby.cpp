/*
 * Packs arguments into one text of zero-terminated words, and splits such a text read from a
 * descriptor until end of file.
 */
#include "WorkerStandby.h"

#include <cerrno>
#include <unistd.h>

namespace Moorland {

std::string StandbyWords(const std::vector<std::string>& args)
{
    std::string sWords;
    // Element 0, the program path, is left out; an empty argument still adds its zero.
    for (size_t i = 1; i < args.size(); ++i) {
        sWords += args[i];
        sWords += '\0';
    }
    return sWords;
}

bool ReadStandbyWords(int fd, std::vector<std::string>& words)
{
    words.clear();
    std::string sAll;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        sAll.append(buf, static_cast<size_t>(n));
        if (sAll.size() > kWorkerStandbyMaxBytes)
            return false;
    }
    // A text cut inside a word is refused, which also guarantees that find below succeeds; empty
    // input returns true with no words.
    if (!sAll.empty() && sAll.back() != '\0')
        return false;
    for (size_t nStart = 0; nStart < sAll.size();) {
        const size_t nEnd = sAll.find('\0', nStart);
        words.push_back(sAll.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return true;
}

} // namespace Moorland

#include "LogListening.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstring>
#include <set>

namespace MediaTest {

namespace {

thread_local LogHearing* t_hearing = nullptr;

// The readings under way, each named by its decoders' `opaque`: a decoder
// works on threads of its own, and its messages from there are the file's.
std::mutex g_hearingsLock;
std::set<const void*> g_hearings;

// Asked of the callback to learn that it is still the one FFmpeg calls (the
// project's media layer puts its own in place when it starts).
const char kStillHere[] = "still here\n";

LogHearing* HearingOf(void* object)
{
    if (t_hearing)
        return t_hearing;
    if (!object || *static_cast<const AVClass**>(object) != avcodec_get_class())
        return nullptr;
    void* opaque = static_cast<AVCodecContext*>(object)->opaque;
    std::lock_guard<std::mutex> hold(g_hearingsLock);
    return g_hearings.count(opaque) ? static_cast<LogHearing*>(opaque) : nullptr;
}

// FFmpeg's messages about a file being read are kept as the program's log
// writer prints them at -v error, with AV_LOG_SKIP_REPEATED; any other go
// where FFmpeg sends them by default.
void Hear(void* object, int level, const char* format, va_list args)
{
    LogHearing* h = HearingOf(object);
    if (format == kStillHere) {
        if (h)
            h->installed = true;
        return;
    }
    if (!h) {
        av_log_default_callback(object, level, format, args);
        return;
    }
    if (level > AV_LOG_ERROR)
        return;
    std::lock_guard<std::mutex> hold(h->lock);
    char line[1024] = {};
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(object, level, format, copy, line, sizeof line, &h->printPrefix);
    va_end(copy);
    const size_t length = std::strlen(line);
    if (h->printPrefix && length > 0 && line[length - 1] != '\r' && h->previous == line) {
        ++h->repeated;
        return;
    }
    if (h->repeated > 0) {
        *h->words += "    Last message repeated " + std::to_string(h->repeated) + " times\n";
        h->repeated = 0;
    }
    h->previous = line;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x08 || (c > 0x0D && c < 0x20))
            line[i] = '?';
    }
    *h->words += line;
}

} // namespace

LogListening::LogListening(std::string* words)
{
    m_hearing.words = words;
    {
        std::lock_guard<std::mutex> hold(g_hearingsLock);
        g_hearings.insert(&m_hearing);
    }
    t_hearing = &m_hearing;
    av_log(nullptr, AV_LOG_TRACE, kStillHere);
    if (!m_hearing.installed)
        av_log_set_callback(Hear);
}

LogListening::~LogListening()
{
    t_hearing = nullptr;
    std::lock_guard<std::mutex> hold(g_hearingsLock);
    g_hearings.erase(&m_hearing);
}

void LogListening::End()
{
    std::lock_guard<std::mutex> hold(m_hearing.lock);
    if (m_hearing.repeated > 0)
        *m_hearing.words += "    Last message repeated " + std::to_string(m_hearing.repeated) + " times\n";
    m_hearing.repeated = 0;
}

} // namespace MediaTest

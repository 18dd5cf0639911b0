/*
 * Takes over FFmpeg's log callback and passes warnings and errors on to the system logger, each
 * with the name of its file in front where one is known. Owners maps object addresses to paths and
 * QuietDecoders holds the decoders whose missing-reference messages are dropped; one mutex guards
 * both, since messages can come from any FFmpeg thread. Names are keyed by bare address, so an
 * object has to be forgotten before it is freed, or a later object at that address would be logged
 * under the old file.
 */
#include "SolvaneFFLog.h"

#include "Basilvo/Basilvo.h"
#include "Basilvo/QuentaLogger.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <map>
#include <mutex>
#include <set>

namespace Solvane {

namespace {

std::mutex& OwnersLock()
{
    // Built on first use, so it is ready however early another file's static code asks for it.
    static std::mutex lock;
    return lock;
}

std::map<const void*, std::string>& Owners()
{
    static std::map<const void*, std::string> owners;
    return owners;
}

std::set<const void*>& QuietDecoders()
{
    static std::set<const void*> quiet;
    return quiet;
}

// What a decoder says of references to pictures it was never given.
bool SaysReferenceMissing(void* object, const std::string& text)
{
    static const char* const kMissing[] = {"mmco: unref short failure", "Missing reference picture",
                                           "reference picture missing during reorder", "reference count overflow",
                                           "Frame num gap"};
    {
        // Held only for the lookup. The mutex isn't recursive, and Callback takes it again in
        // OwnerOf.
        std::lock_guard<std::mutex> hold(OwnersLock());
        if (!QuietDecoders().count(object))
            return false;
    }
    for (const char* words : kMissing) {
        if (text.find(words) != std::string::npos)
            return true;
    }
    return false;
}

// The file an object's message is about: the object's own name, else that of
// the context it belongs to (a demuxer's I/O, a decoder's threads).
std::string OwnerOf(void* object)
{
    std::lock_guard<std::mutex> hold(OwnersLock());
    // Looks at four objects at most, so a loop among parents can't hold the lock forever.
    for (int depth = 0; object && depth < 4; ++depth) {
        auto it = Owners().find(object);
        if (it != Owners().end())
            return it->second;
        // An object that logs through FFmpeg has its AVClass pointer as its first member; the
        // class gives the byte offset of the parent pointer, with 0 meaning that it has none.
        const AVClass* cls = *static_cast<AVClass**>(object);
        if (!cls || cls->parent_log_context_offset <= 0)
            break;
        object = *reinterpret_cast<void**>(static_cast<char*>(object) + cls->parent_log_context_offset);
    }
    return std::string();
}

void Callback(void* object, int level, const char* format, va_list args)
{
    // FFmpeg's levels grow as messages matter less, so a greater number is less severe.
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    int prefix = 1;
    va_list copy;
    // Formatting uses up a va_list, so it works on a copy and the caller's stays as it was.
    va_copy(copy, args);
    av_log_format_line2(object, level, format, copy, line, sizeof(line), &prefix);
    va_end(copy);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty() || (object && SaysReferenceMissing(object, text)))
        return;
    const std::string owner = object ? OwnerOf(object) : std::string();
    if (!owner.empty())
        text = owner + ": " + text;
    // Fatal and panic lie below AV_LOG_ERROR and so are logged as errors too.
    const LogLevel ours = level <= AV_LOG_ERROR ? LOG_ERROR : LOG_WARN;
    if (IQuentaLogger* logger = GetQuentaLogger())
        logger->Log(ours, "FFmpeg", text.c_str(), nullptr, 0);
}

} // namespace

void InstallFFLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(Callback);
    });
}

void NameFFLogOwner(const void* object, const std::string& path)
{
    if (!object)
        return;
    std::lock_guard<std::mutex> hold(OwnersLock());
    Owners()[object] = path;
}

void ForgetFFLogOwner(const void* object)
{
    if (!object)
        return;
    std::lock_guard<std::mutex> hold(OwnersLock());
    Owners().erase(object);
}

CFFQuietMissingReferences::CFFQuietMissingReferences(const void* decoder) : m_decoder(decoder)
{
    std::lock_guard<std::mutex> hold(OwnersLock());
    QuietDecoders().insert(decoder);
}

CFFQuietMissingReferences::~CFFQuietMissingReferences()
{
    std::lock_guard<std::mutex> hold(OwnersLock());
    QuietDecoders().erase(m_decoder);
}

void CFFLogName::Set(const void* object, const std::string& path)
{
    // The old name goes before the new one is entered, so giving the same object a new path works.
    // Null is ignored by both calls, which is how the destructor's Set(nullptr) only forgets.
    ForgetFFLogOwner(m_object);
    m_object = object;
    NameFFLogOwner(object, path);
}

} // namespace Solvane

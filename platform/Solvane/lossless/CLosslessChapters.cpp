/*
 * Collects the chapters of the clips in a copy, in milliseconds of the output's time, and adds
 * them to an output context. Each clip's chapters are cut to its kept range and moved to its place
 * in the output, and one split between two clips that follow on in the same source is joined
 * again. The joining compares a clip with the one kept just before it, so clips must be given in
 * output order, and all of them before the chapters are written.
 */
#include "CLosslessChapters.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

namespace Solvane {

void CLosslessChapters::Keep(const AVFormatContext* in, const CopyClipRange& range, int64_t keptFromMs,
                             int64_t keptToMs, int64_t offsetMs)
{
    // A clip's chapters within what is kept of its range, counted from
    // where it starts in the output: a chapter that starts before a cut at
    // key pictures' first one starts there.
    const int64_t origin = in->start_time != AV_NOPTS_VALUE ? in->start_time / 1000 : 0;
    const int64_t from = std::max<int64_t>(0, keptFromMs);
    const int64_t to = range.endMs < 0 ? INT64_MAX : std::max(from, keptToMs);
    // The clip goes on from where the one before it ended in the same
    // source: its range starts at that one's cut.
    const bool goesOn = m_lastPath == range.path && m_lastEndMs >= 0 &&
                        std::llabs(m_lastEndMs - std::max<int64_t>(0, range.startMs)) <= 1;
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter* c = in->chapters[i];
        const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
        KeepPart(av_rescale_q(c->start, c->time_base, AVRational{1, 1000}) - origin,
                 av_rescale_q(c->end, c->time_base, AVRational{1, 1000}) - origin, title ? title->value : "", i, from,
                 to, offsetMs, goesOn);
    }
    m_lastPath = range.path;
    // An open end (negative) fails the m_lastEndMs >= 0 test above, so no clip can go on from it.
    m_lastEndMs = range.endMs;
}

void CLosslessChapters::KeepWithin(int64_t startMs, int64_t endMs, const std::string& title, int64_t fromMs,
                                   int64_t toMs)
{
    KeepPart(startMs, endMs, title.c_str(), static_cast<unsigned>(m_chapters.size()), std::max<int64_t>(0, fromMs),
             toMs < 0 ? INT64_MAX : toMs, 0, false);
}

// With from 8000, to 15000 and offsetMs 30000, a chapter 5000-20000 becomes 30000-37000 and is
// marked cutAtEnd. If the next clip goes on from 15000 at offset 37000 and reaches past 20000,
// that entry's end moves to 42000 and the mark is cleared.
void CLosslessChapters::KeepPart(int64_t start, int64_t end, const char* title, unsigned sourceIndex, int64_t from,
                                 int64_t to, int64_t offsetMs, bool goesOn)
{
    // The range is half open: a chapter that only touches either edge is dropped.
    if (end <= from || start >= to)
        return;
    const int64_t endMs = std::min(end, to) - from + offsetMs;
    if (goesOn && start < from && !m_chapters.empty() && m_chapters.back().sourceIndex == sourceIndex &&
        m_chapters.back().cutAtEnd) {
        m_chapters.back().endMs = endMs;
        m_chapters.back().cutAtEnd = end > to;
        return;
    }
    Chapter chapter;
    chapter.startMs = std::max(start, from) - from + offsetMs;
    chapter.endMs = endMs;
    chapter.title = title;
    chapter.sourceIndex = sourceIndex;
    chapter.cutAtEnd = end > to;
    m_chapters.push_back(chapter);
}

void CLosslessChapters::WriteTo(AVFormatContext* out) const
{
    for (size_t i = 0; i < m_chapters.size(); ++i) {
        const Chapter& c = m_chapters[i];
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter)
            throw std::bad_alloc();
        auto** grown =
            static_cast<AVChapter**>(av_realloc_array(out->chapters, out->nb_chapters + 1, sizeof(AVChapter*)));
        if (!grown) {
            av_free(chapter);
            throw std::bad_alloc();
        }
        // Stored only after success, since a failed av_realloc_array leaves the old array valid
        // and still owned by the context.
        out->chapters = grown;
        out->chapters[out->nb_chapters++] = chapter;
        chapter->id = static_cast<int64_t>(i + 1);
        chapter->time_base = AVRational{1, 1000};
        chapter->start = c.startMs;
        chapter->end = c.endMs;
        if (!c.title.empty())
            av_dict_set(&chapter->metadata, "title", c.title.c_str(), 0);
    }
}

} // namespace Solvane

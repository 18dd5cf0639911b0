/*
 * Turns movie descriptions made of C strings and heap arrays into Qt value objects and back. For a
 * save, SetMovieInfo takes a deep copy and serialOut writes it; for a load, serialIn fills the
 * object and GetMovieInfo builds a new C structure, which the caller releases with FreeMovieInfo.
 * The stream carries no field names, so serialOut and serialIn must handle the same fields in the
 * same order. The comparisons check saved descriptions against loaded ones, and
 * FillMissingJoinFacts adds stream facts that the record does not carry.
 */
#include "cmovieinfoserializer.h"

#include "CBaseException.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Fablecut {

namespace {

// The source name under which comparison reports are recorded.
const char* const kSourceName = "../../../src/ProjectData/cmovieinfoserializer";

// The copy comes from strdup, so it is released with free, not delete. Null stays null; a failed
// allocation throws, so a null result means a null input.
char* DupText(const char* text)
{
    if (!text)
        return nullptr;
    char* copy = strdup(text);
    if (!copy)
        QB_THROW(QB_ERR_NO_MEMORY, "No enough memory");
    return copy;
}

// Absent when the text is null or empty; otherwise a UTF-8 copy.
char* TextOrAbsent(const QString& text)
{
    // Null and empty texts both end as null, so a text that was "" in the C structure comes back
    // as null.
    if (text.isEmpty())
        return nullptr;
    // The temporary byte array lives until the whole expression is done, so the pointer stays
    // valid while DupText copies from it.
    return DupText(text.toUtf8().constData());
}

// Always present: an empty text gives an empty string.
char* TextAlways(const QString& text)
{
    return DupText(text.toUtf8().constData());
}

// Null gives a null QString and "" an empty one. QDataStream writes the two differently, but ==
// takes them as equal, so the comparisons do not tell a missing name from an empty one.
QString FromUtf8OrNull(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// calloc zeroes the entries, so their text pointers start as null and a half-filled array can be
// freed at any step. A count of 0 gives null, which is not an error.
template <typename T> T* AllocArray(quint32 count)
{
    if (count == 0)
        return nullptr;
    void* p = calloc(count, sizeof(T));
    if (!p)
        QB_THROW(QB_ERR_NO_MEMORY, "No enough memory");
    return static_cast<T*>(p);
}

// Frees the texts but not the structure, so it also serves array entries and stack copies. The
// pointers are nulled so that a second call has nothing left to free.
void FreeStreamTexts(Moorland::StreamInfo& info)
{
    free(info.name);
    free(info.codecName);
    free(info.extraText);
    info.name = info.codecName = info.extraText = nullptr;
}

void FreeMetaTexts(Moorland::MovieMetaData& info)
{
    free(info.name);
    free(info.value);
    info.name = info.value = nullptr;
}

// Being noreturn, it can end a bool function: the comparisons need no return after it.
[[noreturn]] void ThrowMediaDiff(const QString& report)
{
    throw CBaseException(QB_ERR_MEDIA, report.toUtf8().constData(), __LINE__, kSourceName);
}

// Reads a list announced by a count. Entries are appended one at a time, so a
// damaged count costs no more memory than the data really holds; reading
// stops as soon as the stream fails or runs out.
template <typename T> void ReadList(QDataStream& in, QList<T>& list)
{
    list.clear();
    quint32 count = 0;
    in >> count;
    // With a count of 1000 but data for only two entries, the loop leaves at atEnd() after the
    // second.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        T item;
        item.serialIn(in);
        // Appended before the status is checked, so after a failure the last entry may be only
        // partly read. The stream keeps its error status for the caller to look at.
        list.append(item);
        if (in.status() != QDataStream::Ok || in.atEnd())
            break;
    }
}

} // namespace

// Gives dst its own copies of the texts. Whatever dst pointed at before is overwritten, not freed,
// so dst must own nothing, like a zeroed array entry. On a throw dst is unchanged.
void CopyStreamInfo(Moorland::StreamInfo& dst, Moorland::StreamInfo& src)
{
    // The assignment takes over the numbers but also src's pointers. They are nulled before the
    // first DupText, or a failure there would make the catch block free texts that belong to src.
    Moorland::StreamInfo copy = src;
    copy.name = copy.codecName = copy.extraText = nullptr;
    try {
        copy.name = DupText(src.name);
        copy.codecName = DupText(src.codecName);
        copy.extraText = DupText(src.extraText);
    } catch (...) {
        FreeStreamTexts(copy);
        throw;
    }
    dst = copy;
}

// As with CopyStreamInfo, dst is written only once both texts are copied, and its former pointers
// are not freed.
void CopyMeteDataInfo(Moorland::MovieMetaData& dst, Moorland::MovieMetaData& src)
{
    Moorland::MovieMetaData copy{nullptr, nullptr};
    try {
        copy.name = DupText(src.name);
        copy.value = DupText(src.value);
    } catch (...) {
        FreeMetaTexts(copy);
        throw;
    }
    dst = copy;
}

// The copy is built aside and handed to dst in the last step, so a failure leaves dst as it was.
// The old contents of dst are not freed.
void CopyMovieInfo(Moorland::MovieInfo& dst, Moorland::MovieInfo& src)
{
    Moorland::MovieInfo copy{};
    copy.id = src.id;
    try {
        copy.name = DupText(src.name);
        copy.format = DupText(src.format);
        // A count without an array is taken as 0, so the loop does not read through a null
        // pointer.
        quint32 streams = src.streams ? src.streamCount : 0;
        copy.streams = AllocArray<Moorland::StreamInfo>(streams);
        for (quint32 i = 0; i < streams; ++i) {
            CopyStreamInfo(copy.streams[i], src.streams[i]);
            // Raised entry by entry, so that the clean-up visits just the finished ones: if the
            // third of five copies throws, the count is 2.
            copy.streamCount = i + 1;
        }
        quint32 pairs = src.metaData ? src.metaDataCount : 0;
        copy.metaData = AllocArray<Moorland::MovieMetaData>(pairs);
        for (quint32 i = 0; i < pairs; ++i) {
            CopyMeteDataInfo(copy.metaData[i], src.metaData[i]);
            copy.metaDataCount = i + 1;
        }
    } catch (...) {
        // FreeMovieInfo also frees the structure it is given, and `copy` is on the stack, so its
        // contents go into a heap block first.
        Moorland::MovieInfo* partial = static_cast<Moorland::MovieInfo*>(malloc(sizeof(copy)));
        if (partial) {
            *partial = copy;
            FreeMovieInfo(partial);
        }
        throw;
    }
    dst = copy;
}

// For a structure allocated by itself, as GetStreamInfo returns it. An entry of a movie's stream
// array is not a block of its own and must not be passed here.
void FreeStreamInfo(Moorland::StreamInfo* info)
{
    if (!info)
        return;
    FreeStreamTexts(*info);
    free(info);
}

void FreeMeteDataInfo(Moorland::MovieMetaData* info)
{
    if (!info)
        return;
    FreeMetaTexts(*info);
    free(info);
}

// Releases the texts, the entries, the arrays and then the structure, which must itself be a heap
// block. The counts must not exceed the entries the arrays really hold.
void FreeMovieInfo(Moorland::MovieInfo* info)
{
    if (!info)
        return;
    free(info->name);
    if (info->streams) {
        for (quint32 i = 0; i < info->streamCount; ++i)
            FreeStreamTexts(info->streams[i]);
        free(info->streams);
    }
    if (info->metaData) {
        for (quint32 i = 0; i < info->metaDataCount; ++i)
            FreeMetaTexts(info->metaData[i]);
        free(info->metaData);
    }
    free(info->format);
    free(info);
}

// ---- CStreamInfoSerializer ----------------------------------------------------

void CStreamInfoSerializer::SetStreamInfo(const Moorland::StreamInfo* info)
{
    if (!info) {
        ClearStreamInfo();
        return;
    }
    m_name = FromUtf8OrNull(info->name);
    m_type = info->type;
    m_id = info->id;
    m_codecName = FromUtf8OrNull(info->codecName);
    m_fourCC = QString();
    m_fourCC.reserve(4);
    // All four bytes are kept, zero bytes included. The cast to uchar turns byte 0xE9 into U+00E9,
    // which GetStreamInfo turns back into 0xE9.
    for (int i = 0; i < 4; ++i)
        m_fourCC.append(QChar(static_cast<uchar>(info->fourCC[i])));
    m_extraText = FromUtf8OrNull(info->extraText);
    m_width = info->width;
    m_height = info->height;
    m_frameRate = info->frameRate;
    m_aspect = info->aspect;
    m_sampleRate = info->sampleRate;
    m_channels = info->channels;
    m_extraValue = info->extraValue;
    m_bitRate = info->bitRate;
    m_duration = info->duration;
}

// Builds a new structure that the caller releases with FreeStreamInfo. Members not set here, such
// as level, bitDepth and pixelFormat, stay zero from calloc, and FillMissingJoinFacts reads that
// as missing.
Moorland::StreamInfo* CStreamInfoSerializer::GetStreamInfo() const
{
    auto* info = static_cast<Moorland::StreamInfo*>(calloc(1, sizeof(Moorland::StreamInfo)));
    if (!info)
        QB_THROW(QB_ERR_NO_MEMORY, "No enough memory");
    try {
        info->name = TextOrAbsent(m_name);
        info->codecName = TextOrAbsent(m_codecName);
        info->extraText = TextOrAbsent(m_extraText);
    } catch (...) {
        FreeStreamInfo(info);
        throw;
    }
    info->type = m_type;
    info->id = m_id;
    // A text shorter than four characters (a damaged library file) is padded
    // with zero bytes, never read past its end.
    for (int i = 0; i < 4; ++i) {
        // A character above 0xFF does not fit into one byte and becomes 0 instead of being cut to
        // its low byte: U+0141 gives 0, not 0x41.
        ushort u = i < m_fourCC.size() ? m_fourCC.at(i).unicode() : 0;
        info->fourCC[i] = static_cast<char>(u <= 0xFF ? u : 0);
    }
    info->width = m_width;
    info->height = m_height;
    info->frameRate = m_frameRate;
    info->aspect = m_aspect;
    info->sampleRate = m_sampleRate;
    info->channels = m_channels;
    info->extraValue = m_extraValue;
    info->bitRate = m_bitRate;
    info->duration = m_duration;
    return info;
}

void CStreamInfoSerializer::ClearStreamInfo()
{
    m_name = QStringLiteral("");
    m_type = 0;
    m_id = 0;
    m_codecName = QStringLiteral("");
    m_fourCC = QStringLiteral("");
    m_extraText = QStringLiteral("");
    m_width = m_height = 0;
    m_frameRate = 0;
    m_aspect = 0;
    m_sampleRate = m_channels = 0;
    m_extraValue = 0;
    m_bitRate = 0;
    m_duration = 0.0;
}

// Codec name, four-character code, extra text and extra value take no part, so a difference there
// still gives true. Durations may differ by less than 0.001: 12.0004 equals 12.0, 12.002 does not.
// Any other difference builds a report of "saved|loaded" pairs and leaves by a throw inside
// QB_GUARDED.
bool CStreamInfoSerializer::operator==(Moorland::StreamInfo const& loaded) const
{
    return QB_GUARDED(false, {
        const QString loadedName = FromUtf8OrNull(loaded.name);
        bool equal = m_name == loadedName && m_frameRate == loaded.frameRate && m_type == loaded.type &&
                     m_id == loaded.id && m_width == loaded.width && m_height == loaded.height &&
                     m_aspect == loaded.aspect && m_sampleRate == loaded.sampleRate && m_channels == loaded.channels &&
                     m_bitRate == loaded.bitRate && std::fabs(m_duration - loaded.duration) < 0.001;
        if (equal)
            return true;
        auto u32 = [](qint32 v) { return QString::number(static_cast<quint32>(v)); };
        QString report = QStringLiteral("StreamInfo Compare diff:\n");
        report += QStringLiteral("name: ") + m_name + "|" + loadedName + "\n";
        report += QStringLiteral("type: ") + u32(m_type) + "|" + u32(loaded.type) + "\n";
        report += QStringLiteral("width: ") + u32(m_width) + "|" + u32(loaded.width) + "\n";
        report += QStringLiteral("framerate: ") + QString::number(m_frameRate) + "|" +
                  QString::number(static_cast<quint64>(loaded.frameRate)) + "\n";
        report +=
            QStringLiteral("aspect_ratio: ") + QString::number(m_aspect) + "|" + QString::number(loaded.aspect) + "\n";
        report += QStringLiteral("samplerate: ") + u32(m_sampleRate) + "|" + u32(loaded.sampleRate) + "\n";
        report += QStringLiteral("channles: ") + u32(m_channels) + "|" + u32(loaded.channels) + "\n";
        report += QStringLiteral("bitrate: ") + u32(m_bitRate) + "|" + u32(loaded.bitRate) + "\n";
        report += QStringLiteral("duration: ") + QString::number(m_duration, 'g', 6) + "|" +
                  QString::number(loaded.duration, 'g', 6) + "\n";
        ThrowMediaDiff(report);
    });
}

// Order and widths are the file format. Frame rate and aspect go out as 64 and 32 bits; if
// serialIn read another width, every later field would be shifted.
QDataStream& CStreamInfoSerializer::serialOut(QDataStream& out) const
{
    out << m_name << m_type << m_id << m_codecName << m_fourCC << m_extraText << m_width << m_height
        << static_cast<qint64>(m_frameRate) << static_cast<qint32>(m_aspect) << m_sampleRate << m_channels
        << m_extraValue << m_bitRate << m_duration;
    return out;
}

// With the object on the left, `info >> out` writes and `info << in` reads, the reverse of the
// free operators at the end. It returns the object, so a chain goes on with the object and not
// with the stream.
const CStreamInfoSerializer& CStreamInfoSerializer::operator>>(QDataStream& out) const
{
    serialOut(out);
    return *this;
}

QDataStream& CStreamInfoSerializer::serialIn(QDataStream& in)
{
    // Read into signed locals of the written widths and then cast back: an aspect of 0xFFFFFFFF
    // travels as -1 and returns unchanged.
    qint64 frameRate = 0;
    qint32 aspect = 0;
    in >> m_name >> m_type >> m_id >> m_codecName >> m_fourCC >> m_extraText >> m_width >> m_height >> frameRate >>
        aspect >> m_sampleRate >> m_channels >> m_extraValue >> m_bitRate >> m_duration;
    m_frameRate = static_cast<quint64>(frameRate);
    m_aspect = static_cast<quint32>(aspect);
    return in;
}

CStreamInfoSerializer& CStreamInfoSerializer::operator<<(QDataStream& in)
{
    serialIn(in);
    return *this;
}

// ---- CMetaDataInfoSerialer -----------------------------------------------------

void CMetaDataInfoSerialer::SetMetaData(const Moorland::MovieMetaData* info)
{
    if (!info) {
        m_name = QStringLiteral("");
        m_value = QStringLiteral("");
        return;
    }
    m_name = FromUtf8OrNull(info->name);
    m_value = FromUtf8OrNull(info->value);
}

// An empty name or value comes back as null. The caller releases the result with FreeMeteDataInfo.
Moorland::MovieMetaData* CMetaDataInfoSerialer::GetMetaData() const
{
    auto* info = static_cast<Moorland::MovieMetaData*>(calloc(1, sizeof(Moorland::MovieMetaData)));
    if (!info)
        QB_THROW(QB_ERR_NO_MEMORY, "No enough memory");
    try {
        info->name = TextOrAbsent(m_name);
        info->value = TextOrAbsent(m_value);
    } catch (...) {
        FreeMeteDataInfo(info);
        throw;
    }
    return info;
}

// Unlike the stream comparison, a difference here gives a plain false and no report.
bool CMetaDataInfoSerialer::operator==(Moorland::MovieMetaData const& loaded) const
{
    return m_name == FromUtf8OrNull(loaded.name) && m_value == FromUtf8OrNull(loaded.value);
}

// CMovieInfoSerializer::serialOut writes its pairs itself in this same order, so a change here has
// to be made there too.
QDataStream& CMetaDataInfoSerialer::serialOut(QDataStream& out) const
{
    out << m_name << m_value;
    return out;
}

const CMetaDataInfoSerialer& CMetaDataInfoSerialer::operator>>(QDataStream& out) const
{
    serialOut(out);
    return *this;
}

QDataStream& CMetaDataInfoSerialer::serialIn(QDataStream& in)
{
    in >> m_name >> m_value;
    return in;
}

CMetaDataInfoSerialer& CMetaDataInfoSerialer::operator<<(QDataStream& in)
{
    serialIn(in);
    return *this;
}

// ---- CMovieInfoSerializer ------------------------------------------------------

void CMovieInfoSerializer::SetMovieInfo(const Moorland::MovieInfo* info)
{
    // Emptied first, because the entries are appended below and would otherwise join those of an
    // earlier movie.
    m_streams.clear();
    m_metaData.clear();
    if (!info) {
        m_name = QStringLiteral("");
        m_id = 0;
        m_format = QStringLiteral("");
        return;
    }
    m_name = FromUtf8OrNull(info->name);
    m_id = info->id;
    if (info->streams) {
        for (quint32 i = 0; i < info->streamCount; ++i) {
            CStreamInfoSerializer stream;
            stream.SetStreamInfo(&info->streams[i]);
            m_streams.append(stream);
        }
    }
    if (info->metaData) {
        for (quint32 i = 0; i < info->metaDataCount; ++i) {
            CMetaDataInfoSerialer pair;
            pair.SetMetaData(&info->metaData[i]);
            m_metaData.append(pair);
        }
    }
    m_format = FromUtf8OrNull(info->format);
}

// Name and format are present even when empty, unlike the texts of streams and pairs, which become
// null. The caller releases the result with FreeMovieInfo.
Moorland::MovieInfo* CMovieInfoSerializer::GetMovieInfo() const
{
    auto* info = static_cast<Moorland::MovieInfo*>(calloc(1, sizeof(Moorland::MovieInfo)));
    if (!info)
        QB_THROW(QB_ERR_NO_MEMORY, "No enough memory");
    try {
        info->name = TextAlways(m_name);
        info->format = TextAlways(m_format);
        info->id = m_id;
        const quint32 streams = static_cast<quint32>(m_streams.size());
        info->streams = AllocArray<Moorland::StreamInfo>(streams);
        for (quint32 i = 0; i < streams; ++i) {
            // GetStreamInfo allocates a structure of its own. Its contents are copied into the
            // array entry, and it is released whether or not that copy throws.
            Moorland::StreamInfo* temp = m_streams.at(static_cast<int>(i)).GetStreamInfo();
            try {
                CopyStreamInfo(info->streams[i], *temp);
            } catch (...) {
                FreeStreamInfo(temp);
                throw;
            }
            FreeStreamInfo(temp);
            info->streamCount = i + 1;
        }
        const quint32 pairs = static_cast<quint32>(m_metaData.size());
        info->metaData = AllocArray<Moorland::MovieMetaData>(pairs);
        for (quint32 i = 0; i < pairs; ++i) {
            Moorland::MovieMetaData* temp = m_metaData.at(static_cast<int>(i)).GetMetaData();
            try {
                CopyMeteDataInfo(info->metaData[i], *temp);
            } catch (...) {
                FreeMeteDataInfo(temp);
                throw;
            }
            FreeMeteDataInfo(temp);
            info->metaDataCount = i + 1;
        }
    } catch (...) {
        FreeMovieInfo(info);
        throw;
    }
    return info;
}

// Name, id and the streams whose type is not 0 decide; format and metadata do not. Streams are
// paired by id, so their order is free: saved ids 0, 1 can match loaded ids 1, 0.
bool CMovieInfoSerializer::operator==(Moorland::MovieInfo const& loaded) const
{
    return QB_GUARDED(false, {
        const QString loadedName = FromUtf8OrNull(loaded.name);
        const quint32 loadedCount = loaded.streams ? loaded.streamCount : 0;

        QList<const CStreamInfoSerializer*> savedKnown;
        for (const CStreamInfoSerializer& s : m_streams) {
            // Streams of type 0 are left out of both counts: two typed streams and one of type 0
            // count as 2.
            if (s.GetType() != 0)
                savedKnown.append(&s);
        }
        int loadedKnown = 0;
        for (quint32 i = 0; i < loadedCount; ++i) {
            if (loaded.streams[i].type != 0)
                ++loadedKnown;
        }
        if (savedKnown.size() != loadedKnown) {
            ThrowMediaDiff(loadedName + " Known stream count not equal, " + "Saved: " +
                           QString::number(savedKnown.size()) + "  Loaded: " + QString::number(loadedKnown) + "\n");
        }

        bool running = m_name == loadedName && m_id == loaded.id;
        for (const CStreamInfoSerializer* s : savedKnown) {
            // A differing movie name or id, or the first differing stream, ends the loop; the
            // throw after it then reports the mismatch.
            if (!running)
                break;
            const Moorland::StreamInfo* match = nullptr;
            for (quint32 i = 0; i < loadedCount; ++i) {
                if (loaded.streams[i].id == s->GetStreamID()) {
                    match = &loaded.streams[i];
                    break;
                }
            }
            // A saved stream without a loaded one of its id counts as a difference.
            running = match && (*s == *match);
        }
        if (!running)
            ThrowMediaDiff(loadedName + "compare stream diff\n");
        return true;
    });
}

// Each list goes out as its size followed by its entries. ReadList takes the size back as an
// unsigned number of the same four bytes. The format comes after both lists, and serialIn relies
// on that.
QDataStream& CMovieInfoSerializer::serialOut(QDataStream& out) const
{
    out << m_name << m_id << static_cast<qint32>(m_streams.size());
    for (const CStreamInfoSerializer& s : m_streams)
        s.serialOut(out);
    out << static_cast<qint32>(m_metaData.size());
    for (const CMetaDataInfoSerialer& p : m_metaData)
        out << p.GetName() << p.GetValue();
    out << m_format;
    return out;
}

const CMovieInfoSerializer& CMovieInfoSerializer::operator>>(QDataStream& out) const
{
    serialOut(out);
    return *this;
}

// Does not report a failure itself: after damaged data the object holds whatever was read, so the
// caller has to check the stream's status.
QDataStream& CMovieInfoSerializer::serialIn(QDataStream& in)
{
    in >> m_name >> m_id;
    ReadList(in, m_streams);
    ReadList(in, m_metaData);
    in >> m_format;
    return in;
}

CMovieInfoSerializer& CMovieInfoSerializer::operator<<(QDataStream& in)
{
    serialIn(in);
    return *this;
}

// Pairs the movies by position, not by id, so both lists must be in the same order.
bool CompareMovieInfos(const QList<CMovieInfoSerializer>& saved, Moorland::MovieInfo** loaded, int count)
{
    if (saved.size() != count)
        return false;
    // Two empty lists are equal even when `loaded` is null, so this test stands before the null
    // check.
    if (count == 0)
        return true;
    if (!loaded)
        return false;
    bool all = true;
    for (int i = 0; i < count; ++i) {
        if (!loaded[i]) {
            all = false;
            // A mismatch does not end the loop: with two entries and loaded[0] null, the second
            // pair is still compared, and the result is false.
            continue;
        }
        if (!(saved.at(i) == *loaded[i]))
            all = false;
    }
    return all;
}

// Only a 0 or an empty text counts as missing: a stored bit depth of 0 takes over a fresh 10,
// while a stored 8 stays 8. A stored stream without a fresh one of the same id and type is left
// untouched.
void FillMissingJoinFacts(Moorland::MovieInfo& stored, const Moorland::MovieInfo& fresh)
{
    const quint32 storedCount = stored.streams ? stored.streamCount : 0;
    const quint32 freshCount = fresh.streams ? fresh.streamCount : 0;
    for (quint32 i = 0; i < storedCount; ++i) {
        Moorland::StreamInfo& to = stored.streams[i];
        for (quint32 j = 0; j < freshCount; ++j) {
            const Moorland::StreamInfo& from = fresh.streams[j];
            if (from.id != to.id || from.type != to.type)
                continue;
            if (to.level == 0)
                to.level = from.level;
            if (to.bitDepth == 0)
                to.bitDepth = from.bitDepth;
            if (to.fieldOrder == 0)
                to.fieldOrder = from.fieldOrder;
            if (to.pixelFormat[0] == '\0')
                memcpy(to.pixelFormat, from.pixelFormat, sizeof to.pixelFormat);
            if (to.soundLayout[0] == '\0')
                memcpy(to.soundLayout, from.soundLayout, sizeof to.soundLayout);
            // memcpy takes the arrays whole, so the last byte is forced to zero: the texts end
            // inside their arrays even if the source filled them completely.
            to.pixelFormat[sizeof to.pixelFormat - 1] = '\0';
            to.soundLayout[sizeof to.soundLayout - 1] = '\0';
            break;
        }
    }
}

// The free operators keep Qt's usual direction and return the stream, so calls can be chained.
QDataStream& operator<<(QDataStream& out, const CStreamInfoSerializer& info)
{
    return info.serialOut(out);
}
QDataStream& operator>>(QDataStream& in, CStreamInfoSerializer& info)
{
    return info.serialIn(in);
}
QDataStream& operator<<(QDataStream& out, const CMetaDataInfoSerialer& info)
{
    return info.serialOut(out);
}
QDataStream& operator>>(QDataStream& in, CMetaDataInfoSerialer& info)
{
    return info.serialIn(in);
}
QDataStream& operator<<(QDataStream& out, const CMovieInfoSerializer& info)
{
    return info.serialOut(out);
}
QDataStream& operator>>(QDataStream& in, CMovieInfoSerializer& info)
{
    return info.serialIn(in);
}

} // namespace Fablecut

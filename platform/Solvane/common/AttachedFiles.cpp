/*
 * Turns the attachment streams of an FFmpeg source into owned copies or borrowed descriptions, and
 * writes such copies into an output as new streams. Both ways of reading share one test of what
 * counts as a file, so a listing and a lookup by index agree on order and number.
 * KeepAttachedFiles asks whether the container holds attachments before it writes; AddAttachedFile
 * doesn't, so a direct caller has to ask first.
 */
#include "AttachedFiles.h"

#include "CBaseException.h"
#include "ContainerRules.h"
#include "FFErrors.h"
#include "FFOwners.h"
#include "MoorlandMediaInfo.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace Solvane {

namespace {

// Gives "" for a missing entry, never null, so callers may dereference the result. The pointer
// belongs to the stream's metadata and goes stale when that entry changes.
const char* Tag(const AVStream* st, const char* key)
{
    const AVDictionaryEntry* e = av_dict_get(st->metadata, key, nullptr, 0);
    return e && e->value ? e->value : "";
}

bool IsAttachedFile(const AVStream* st)
{
    return st->codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT && st->codecpar->extradata &&
           st->codecpar->extradata_size > 0 && *Tag(st, "filename") != '\0';
}

} // namespace

std::vector<AttachedFileCopy> AttachedFilesOf(const AVFormatContext* in)
{
    std::vector<AttachedFileCopy> files;
    for (unsigned i = 0; in && i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        if (!IsAttachedFile(st))
            continue;
        AttachedFileCopy file;
        file.name = Tag(st, "filename");
        file.mimeType = Tag(st, "mimetype");
        file.bytes.assign(reinterpret_cast<const char*>(st->codecpar->extradata),
                          static_cast<size_t>(st->codecpar->extradata_size));
        file.codec = st->codecpar->codec_id;
        files.push_back(std::move(file));
    }
    return files;
}

bool DescribeAttachedFile(const AVFormatContext* in, int index, Moorland::AttachedFile* file)
{
    if (!in || !file || index < 0)
        return false;
    int seen = 0;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        // The || stops before seen++ on streams that aren't files, so those don't use up an index.
        // With video, font A, font B and index 1: video isn't counted, A compares 0 with 1, B
        // compares 1 with 1 and is described.
        if (!IsAttachedFile(st) || seen++ != index)
            continue;
        file->name = Tag(st, "filename");
        file->mimeType = Tag(st, "mimetype");
        file->data = st->codecpar->extradata;
        file->size = st->codecpar->extradata_size;
        return true;
    }
    return false;
}

bool MuxerHoldsAttachedFiles(const AVOutputFormat* muxer)
{
    return muxer && Moorland::ContainerRules::HoldsAttachedFiles(muxer->name);
}

void AddAttachedFile(AVFormatContext* out, const std::string& name, const std::string& mimeType,
                     const std::string& bytes, AVCodecID codec)
{
    // Checked before the stream is made, so a refusal leaves the output as it was. The padding is
    // subtracted because bytes and padding together must still fit an int.
    if (bytes.size() > static_cast<size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::WriteOutput, out->url ? out->url : "",
                     "the attached file " + name + " is too large to copy");
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st)
        throw std::bad_alloc();
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    par->codec_id = codec;
    // The codec parameters own this block and free it with FFmpeg's allocator, so it must come
    // from there too; av_mallocz also zeroes the padding after the bytes.
    par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        throw std::bad_alloc();
    std::memcpy(par->extradata, bytes.data(), bytes.size());
    par->extradata_size = static_cast<int>(bytes.size());
    av_dict_set(&st->metadata, "filename", name.c_str(), 0);
    // Matroska names every attached file's type: one unstated and of no
    // known kind is plain bytes.
    if (!mimeType.empty())
        av_dict_set(&st->metadata, "mimetype", mimeType.c_str(), 0);
    else if (codec == AV_CODEC_ID_NONE)
        av_dict_set(&st->metadata, "mimetype", "application/octet-stream", 0);
}

AttachedFileCopy CopyOfAttachedFile(const Moorland::AttachedFile& file)
{
    // The codec stays AV_CODEC_ID_NONE here, so a file without a type is later written as
    // application/octet-stream.
    AttachedFileCopy copy;
    copy.name = file.name ? file.name : "";
    copy.mimeType = file.mimeType ? file.mimeType : "";
    if (file.data && file.size > 0)
        copy.bytes.assign(reinterpret_cast<const char*>(file.data), static_cast<size_t>(file.size));
    return copy;
}

void KeepAttachedFiles(AVFormatContext* out, const std::vector<AttachedFileCopy>& files)
{
    if (files.empty() || !MuxerHoldsAttachedFiles(out->oformat))
        return;
    for (const AttachedFileCopy& file : files) {
        if (!file.name.empty() && !file.bytes.empty())
            AddAttachedFile(out, file.name, file.mimeType, file.bytes, file.codec);
    }
}

bool HoldsAttachedFile(const std::vector<AttachedFileCopy>& files, const AttachedFileCopy& file)
{
    // Type and codec aren't compared; the same name with other bytes counts as another file.
    return std::any_of(files.begin(), files.end(),
                       [&](const AttachedFileCopy& f) { return f.name == file.name && f.bytes == file.bytes; });
}

} // namespace Solvane

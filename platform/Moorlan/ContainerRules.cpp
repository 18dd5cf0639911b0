/*
 * Answers what a container can hold and how its files behave, going by FFmpeg's short names.
 * Questions about writing take a muxer name, those about reading a demuxer name, which can be a
 * list such as "matroska,webm", so the two can't be swapped. Many answers are fixed lists; others
 * come from FFmpeg's codec tables or from a trial, in which WritesHeader lets the muxer write a
 * header for a made-up stream into memory. No call depends on an earlier one.
 */
#include "ContainerRules.h"

#include "FFOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace Moorland {

namespace {

// A codec's own name is tried first, then an encoder's: "h264" and, in a build that has that
// encoder, "libx264" both give AV_CODEC_ID_H264. A name that is neither gives AV_CODEC_ID_NONE.
AVCodecID CodecId(const std::string& name)
{
    if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str()))
        return d->id;
    if (const AVCodec* c = avcodec_find_encoder_by_name(name.c_str()))
        return c->id;
    return AV_CODEC_ID_NONE;
}

// Null for an empty or unknown name, so each caller has to test the result before using it.
const AVOutputFormat* MuxerNamed(const std::string& muxer)
{
    return muxer.empty() ? nullptr : av_guess_format(muxer.c_str(), nullptr, nullptr);
}

// What an MPEG transport stream carries as its own; anything else it writes
// as private data no player reads, and its muxer answers no questions.
bool TransportStreamHolds(AVCodecID id)
{
    static const AVCodecID held[] = {
        AV_CODEC_ID_MPEG1VIDEO,   AV_CODEC_ID_MPEG2VIDEO,
        AV_CODEC_ID_H264,         AV_CODEC_ID_HEVC,
        AV_CODEC_ID_MPEG4,        AV_CODEC_ID_VC1,
        AV_CODEC_ID_DIRAC,        AV_CODEC_ID_CAVS,
        AV_CODEC_ID_MP2,          AV_CODEC_ID_MP3,
        AV_CODEC_ID_AAC,          AV_CODEC_ID_AAC_LATM,
        AV_CODEC_ID_AC3,          AV_CODEC_ID_EAC3,
        AV_CODEC_ID_DTS,          AV_CODEC_ID_TRUEHD,
        AV_CODEC_ID_OPUS,         AV_CODEC_ID_S302M,
        AV_CODEC_ID_PCM_BLURAY,   AV_CODEC_ID_DVB_SUBTITLE,
        AV_CODEC_ID_DVB_TELETEXT, AV_CODEC_ID_HDMV_PGS_SUBTITLE,
    };
    return std::find(std::begin(held), std::end(held), id) != std::end(held);
}

// Whether the muxer writes a header, into memory, for one stream as
// `describe` fills it in.
template <class Describe> bool WritesHeader(const AVOutputFormat* muxer, Describe describe)
{
    AVFormatContext* ctx = nullptr;
    if (avformat_alloc_output_context2(&ctx, muxer, nullptr, nullptr) < 0 || !ctx)
        return false;
    // From here on each return frees the context and its streams. The memory buffer is opened last
    // in the test below, so a failure there leaves none to close.
    FF::OutputFormatPtr owner(ctx);
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (!st || !describe(st) || avio_open_dyn_buf(&ctx->pb) < 0)
        return false;
    const int err = avformat_write_header(ctx, nullptr);
    uint8_t* bytes = nullptr;
    // Closed whether or not the header was written, since the bytes are of no interest and have to
    // be freed by hand. Clearing pb keeps the context from pointing at a closed buffer when its
    // owner frees it.
    avio_close_dyn_buf(ctx->pb, &bytes);
    ctx->pb = nullptr;
    av_free(bytes);
    // avformat_write_header has more than one success value, 0 and 1, so only a negative result is
    // a refusal.
    return err >= 0;
}

// Whether the muxer writes a header for a stream of the codec: what its
// list of codecs leaves out it may still write (Matroska writes any
// picture or sound codec Windows names, as VFW or ACM).
bool WriterTakes(const AVOutputFormat* muxer, AVCodecID id)
{
    // Subtitles, data and unknown codecs are turned down without a trial, because the stream below
    // is filled in only for pictures and sound.
    const AVMediaType type = avcodec_get_type(id);
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
        return false;
    return WritesHeader(muxer, [type, id](AVStream* st) {
        AVCodecParameters* par = st->codecpar;
        par->codec_type = type;
        par->codec_id = id;
        // Muxers commonly refuse a picture without a size or sound without a rate and channels.
        // The values are plain ones, so that a refusal points to the codec.
        if (type == AVMEDIA_TYPE_VIDEO) {
            par->width = 320;
            par->height = 240;
            st->time_base = AVRational{1, 25};
        } else {
            par->sample_rate = 48000;
            av_channel_layout_default(&par->ch_layout, 2);
            st->time_base = AVRational{1, 48000};
        }
        return true;
    });
}

// Compares whole names and minds case: a demuxer called "matroska,webm" matches that full text,
// not "matroska".
bool OneOf(const std::string& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

} // namespace

// The most explicit hint wins: format name, then path, then extension. A format FFmpeg doesn't
// know isn't an error; the next hint is tried, and the result is empty when none fits.
std::string ContainerRules::MuxerFor(const std::string& format, const std::string& path, const std::string& extension)
{
    const AVOutputFormat* of = nullptr;
    if (!format.empty())
        of = av_guess_format(format.c_str(), nullptr, nullptr);
    if (!of && !path.empty())
        of = av_guess_format(nullptr, path.c_str(), nullptr);
    // FFmpeg guesses from file names, not bare extensions, so ".mkv" is asked as "output.mkv" and
    // gives "matroska". The wildcard ".*" names no type and is skipped.
    if (!of && !extension.empty() && extension != ".*")
        of = av_guess_format(nullptr, ("output" + extension).c_str(), nullptr);
    return of ? of->name : std::string();
}

// The order of the tests matters. "mpegts" is matched before the search for "mpeg", which would
// find it too and turn it into "vob". A name that fits no test is tried as a muxer name, as "avi"
// is, and gives an empty string if no muxer has it.
std::string ContainerRules::MuxerOfSource(const std::string& demuxer)
{
    // The source's own container, where its name says nothing (.MOD, .TOD).
    const char* muxer = demuxer.find("mp4") != std::string::npos        ? "mov"
                        : demuxer.find("matroska") != std::string::npos ? "matroska"
                        : demuxer == "mpegts"                           ? "mpegts"
                        : demuxer.find("mpeg") != std::string::npos     ? "vob"
                                                                        : demuxer.c_str();
    const AVOutputFormat* of = MuxerNamed(muxer);
    return of ? of->name : std::string();
}

std::string ContainerRules::DisplayName(const std::string& muxer)
{
    if (muxer == "mpegts")
        return "M2TS";
    if (muxer == "matroska")
        return "MKV";
    if (muxer == "mp4")
        return "MP4";
    if (muxer == "mov")
        return "QuickTime";
    if (muxer == "avi")
        return "AVI";
    const AVOutputFormat* of = MuxerNamed(muxer);
    // A muxer without a long name, or one FFmpeg doesn't know, is shown by the name passed in.
    return of && of->long_name ? of->long_name : muxer;
}

// The fixed answers come before FFmpeg's, so its tables can't overrule them: FLAC in "mp4" is
// false at once. The trial header is written only when the tables answer 0, as the "or" stops at
// the first yes.
bool ContainerRules::Holds(const std::string& muxer, const std::string& codec)
{
    const AVOutputFormat* of = MuxerNamed(muxer);
    const AVCodecID id = CodecId(codec);
    if (!of || id == AV_CODEC_ID_NONE)
        return false;
    if (muxer == "mpegts")
        return TransportStreamHolds(id);
    // FFmpeg writes these into MP4 and QuickTime's family only as an
    // experimental feature that other players don't read.
    if (OneOf(muxer, {"mp4", "mov", "ipod", "psp"}) && (id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_TRUEHD))
        return false;
    // Unknown (negative) is taken as held: the muxer says so when it writes.
    // What the muxer's list leaves out, its writer is asked of.
    return avformat_query_codec(of, id, FF_COMPLIANCE_NORMAL) != 0 || WriterTakes(of, id);
}

// The codec name a written track has when the file is read again: "mp2" put into "mp4" comes back
// as "mp3", while in "mov" it stays "mp2".
std::string ContainerRules::CodecReadBack(const std::string& muxer, const std::string& codec)
{
    if (OneOf(muxer, {"mp4", "psp", "ismv"}) && OneOf(codec, {"mp1", "mp2"}))
        return "mp3";
    return codec;
}

bool ContainerRules::HoldsDataTrack(const std::string& muxer, const std::string& codec, uint32_t codecTag)
{
    const AVOutputFormat* of = MuxerNamed(muxer);
    if (!of || muxer == "mpegts")
        return false;
    // Unlike in Holds, an unknown codec name is no refusal here: the id is then AV_CODEC_ID_NONE,
    // and the writer decides with the tag.
    const AVCodecID id = CodecId(codec);
    return WritesHeader(of, [id, codecTag](AVStream* st) {
        st->time_base = AVRational{1, 1000};
        st->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        st->codecpar->codec_id = id;
        st->codecpar->codec_tag = codecTag;
        return true;
    });
}

bool ContainerRules::HoldsAttachedFiles(const std::string& muxer)
{
    const AVOutputFormat* of = MuxerNamed(muxer);
    // WebM's writer takes a header with one and leaves it out of the file.
    if (!of || muxer == "mpegts" || muxer == "webm")
        return false;
    // The writer is asked: a header with one small font attached.
    return WritesHeader(of, [](AVStream* st) {
        AVCodecParameters* par = st->codecpar;
        par->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        par->codec_id = AV_CODEC_ID_TTF;
        const int size = 16;
        // The stream owns its extradata and frees it with FFmpeg's allocator, so it has to come
        // from there. FFmpeg also wants zeroed padding behind the 16 bytes, which the size set
        // below leaves out.
        par->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            return false;
        par->extradata_size = size;
        // Matroska's writer refuses an attachment without a file name, so the probe needs these
        // tags to get a fair answer.
        return av_dict_set(&st->metadata, "filename", "probe.ttf", 0) >= 0 &&
               av_dict_set(&st->metadata, "mimetype", "font/ttf", 0) >= 0;
    });
}

std::string ContainerRules::ContainersHolding(const std::string& codec)
{
    static const char* const kContainers[] = {"matroska", "mp4", "mpegts"};
    std::string text;
    // The names follow the order of the table: "h264" gives "MKV,MP4,M2TS", "flac" only "MKV". A
    // codec none of them holds gives an empty string.
    for (const char* muxer : kContainers) {
        if (Holds(muxer, codec))
            text += (text.empty() ? "" : ",") + DisplayName(muxer);
    }
    return text;
}

bool ContainerRules::IsQuickTimeFamily(const std::string& muxer)
{
    return OneOf(muxer, {"mov", "mp4", "3gp", "3g2", "psp", "ipod", "ismv", "f4v"});
}

ContainerRules::TurnKept ContainerRules::KeepsTurn(const std::string& muxer)
{
    if (IsQuickTimeFamily(muxer))
        return TurnKept::InMatrix;
    // Only "matroska" itself gets the tag; "webm", grouped with it in other rules, keeps no turn
    // here.
    return muxer == "matroska" ? TurnKept::AsTag : TurnKept::Not;
}

bool ContainerRules::KeepsEditLists(const std::string& muxer)
{
    // QuickTime's family as the copies write it; a fragmented file (ismv)
    // shifts its tracks instead.
    return OneOf(muxer, {"mov", "mp4", "ipod", "3gp", "3g2"});
}

bool ContainerRules::HoldsChapters(const std::string& muxer)
{
    return OneOf(muxer, {"matroska", "webm", "mp4", "mov", "ipod"});
}

bool ContainerRules::WritesTimecodeTrack(const std::string& muxer)
{
    return muxer == "mov" || muxer == "mp4";
}

bool ContainerRules::KeepsTrackLanguage(const std::string& muxer, bool pictures)
{
    // In a transport stream the language is kept for tracks other than pictures, hence the second
    // argument.
    return muxer == "matroska" || muxer == "webm" || IsQuickTimeFamily(muxer) || (muxer == "mpegts" && !pictures);
}

bool ContainerRules::KeepsTrackTitle(const std::string& muxer)
{
    return muxer == "matroska" || muxer == "webm";
}

bool ContainerRules::StatesChapterEnds(const std::string& muxer)
{
    return muxer == "matroska" || muxer == "webm";
}

bool ContainerRules::WritesStartCodes(const std::string& muxer)
{
    return OneOf(muxer, {"mpegts", "h264", "hevc", "adts"});
}

bool ContainerRules::CarriesSequenceHeadersOnlyInStream(const std::string& muxer)
{
    // Takes in everything WritesStartCodes accepts, so a muxer added there changes this answer
    // too.
    return WritesStartCodes(muxer) || OneOf(muxer, {"mpeg", "vob", "dvd", "svcd", "vcd", "mpeg1video", "mpeg2video"});
}

bool ContainerRules::StatesFrameTimes(const std::string& muxer)
{
    // AVI has no time stamp per frame; a picture's time follows from its place in the stream and
    // the fixed rate.
    return muxer != "avi";
}

bool ContainerRules::TimesSoundChunksByBlockSize(const std::string& muxer)
{
    return muxer == "avi";
}

// Little-endian unless FFmpeg's tables plainly rule it out. A muxer it doesn't know also gets
// "pcm_s16le", so the result is no proof that the container exists.
std::string ContainerRules::PcmCodec(const std::string& muxer)
{
    const AVOutputFormat* of = MuxerNamed(muxer);
    // Unknown (negative) is taken as held, as Holds takes it.
    if (of && avformat_query_codec(of, AV_CODEC_ID_PCM_S16LE, FF_COMPLIANCE_NORMAL) == 0)
        return "pcm_s16be";
    return "pcm_s16le";
}

int64_t ContainerRules::ReaderDelayUs(const std::string& muxer)
{
    // In microseconds: 700000 is 0.7 seconds.
    return muxer == "mpegts" ? 700000 : 0;
}

int ContainerRules::PackBytes(const std::string& muxer)
{
    return muxer == "dvd" ? 2048 : 0;
}

int64_t ContainerRules::PackRate(const std::string& muxer)
{
    return muxer == "dvd" ? 10080000 : 0;
}

bool ContainerRules::WritesClusterChecksums(const std::string& muxer)
{
    return muxer == "matroska" || muxer == "webm";
}

// Only the three disc muxers have limits. "mpeg" and "vob" get the default VideoLimits, although
// they write program streams too.
ContainerRules::VideoLimits ContainerRules::DiscVideoLimits(const std::string& muxer)
{
    if (muxer == "dvd")
        return {18, 15, 9800000, 1835008, false};
    if (muxer == "svcd")
        return {18, 15, 2516000, 1835008, false};
    if (muxer == "vcd")
        return {18, 15, 1150000, 327680, true};
    return {};
}

bool ContainerRules::CarriesStreamsTogether(const std::string& muxer)
{
    // A DV frame carries its picture and sound in one block.
    return muxer == "dv";
}

bool ContainerRules::WantsSoundTrack(const std::string& muxer)
{
    return muxer == "psp";
}

// A name not listed, an unknown one included, counts as Stated.
ContainerRules::SoundFrameTimes ContainerRules::SoundFramesTimed(const std::string& muxer)
{
    if (muxer == "mpegts")
        return SoundFrameTimes::FirstOfPacket;
    if (OneOf(muxer, {"ogg", "mpeg", "vob", "dvd", "svcd", "vcd"}))
        return SoundFrameTimes::Counted;
    return SoundFrameTimes::Stated;
}

bool ContainerRules::SeeksFromItsCues(const std::string& demuxer)
{
    return demuxer.rfind("matroska", 0) == 0;
}

bool ContainerRules::SeeksEveryStreamTogether(const std::string& demuxer)
{
    return demuxer == "avi";
}

// Expects FFmpeg's full demuxer names. The comma in "mov," lets the list "mov,mp4,..." through but
// not the muxer name "mov", which ends up as Other, as plain "matroska" does.
ContainerRules::FileStructure ContainerRules::StructureOf(const std::string& demuxer)
{
    if (demuxer.rfind("mov,", 0) == 0)
        return FileStructure::QuickTimeBoxes;
    if (demuxer == "avi")
        return FileStructure::AviRiff;
    if (demuxer == "matroska,webm")
        return FileStructure::MatroskaElements;
    if (demuxer == "flv")
        return FileStructure::FlvTags;
    return FileStructure::Other;
}

bool ContainerRules::StatesLengthBeforeData(const std::string& demuxer)
{
    return OneOf(demuxer, {"wav", "w64", "aiff", "asf", "asf_o"});
}

bool ContainerRules::LeavesReferencePicturesUntimed(const std::string& demuxer)
{
    return demuxer == "mpeg";
}

bool ContainerRules::PacketsCarryTheirTimes(const std::string& demuxer)
{
    return OneOf(demuxer, {"matroska,webm", "flv", "live_flv", "ogg", "mpegts", "mpeg", "nut"});
}

bool ContainerRules::IndexHoldsEveryPacket(const std::string& demuxer)
{
    // Follows StructureOf, so a new structure there has to be weighed here as well.
    const FileStructure structure = StructureOf(demuxer);
    return structure == FileStructure::QuickTimeBoxes || structure == FileStructure::AviRiff;
}

bool ContainerRules::RebuildsIndexOfCutFile(const std::string& demuxer)
{
    return demuxer == "avi";
}

bool ContainerRules::ReadThroughForTimes(const std::string& demuxer)
{
    return OneOf(demuxer, {"mpegts", "mpeg", "matroska,webm", "flv"});
}

bool ContainerRules::RestartsWhereFlagged(const std::string& demuxer)
{
    return demuxer == "mpegts" || demuxer == "mpeg";
}

bool ContainerRules::StatesDecodingTimes(const std::string& demuxer)
{
    return demuxer == "mpegts";
}

bool ContainerRules::HeaderPictureCountHolds(const std::string& demuxer)
{
    return demuxer == "avi";
}

bool ContainerRules::StatesOneLengthForEveryStream(const std::string& demuxer)
{
    return demuxer == "asf";
}

bool ContainerRules::KeepsStreamLengthAsTag(const std::string& demuxer)
{
    return demuxer.rfind("matroska", 0) == 0;
}

bool ContainerRules::StatesFileLengthWhenFinished(const std::string& demuxer)
{
    return demuxer == "matroska,webm" || demuxer == "flv";
}

bool ContainerRules::StatesLengthOfStampedData(const std::string& demuxer)
{
    // Wider than StatesFileLengthWhenFinished: "live_flv" and QuickTime's family count too.
    return OneOf(demuxer, {"matroska,webm", "flv", "live_flv"}) || demuxer.rfind("mov,", 0) == 0;
}

bool ContainerRules::ReadsStillPictures(const std::string& demuxer)
{
    // Besides "image2" this takes names such as "png_pipe", whose last five characters are
    // compared. The size test comes first because size() - 5 would wrap round for a shorter name
    // and make compare throw.
    return demuxer == "image2" || (demuxer.size() > 5 && demuxer.compare(demuxer.size() - 5, 5, "_pipe") == 0);
}

bool ContainerRules::TakesKernelCopy(const std::string& demuxer, const std::string& muxer)
{
    // Both ends have to be of QuickTime's family, but the muxer only as "mp4" or "mov"; "ipod" or
    // "3gp" gives false.
    return (muxer == "mp4" || muxer == "mov") && demuxer.find("mov") != std::string::npos;
}

} // namespace Moorland

// The container rules every writer shares, against what FFmpeg's muxers
// really accept where their own answer is the truth.
#include "ContainerRules.h"
#include "../../TestFolder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

using Moorland::ContainerRules;

namespace {

const AVOutputFormat* Muxer(const char* name)
{
    return av_guess_format(name, nullptr, nullptr);
}

AVCodecID Codec(const char* name)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name);
    return d ? d->id : AV_CODEC_ID_NONE;
}

} // namespace

TEST(ContainerRules, WhichContainersHoldACodec)
{
    // byMuxer: the muxer's own list of codecs is the truth for the row.
    struct Case
    {
        const char* muxer;
        const char* codec;
        bool held;
        bool byMuxer;
    };
    const Case cases[] = {
        {"matroska", "h264", true, true},
        {"matroska", "flac", true, true},
        {"matroska", "prores", true, true},
        {"matroska", "wmv3", true, false}, // left off its list, written as VFW
        {"mp4", "h264", true, true},
        {"mp4", "hevc", true, true},
        {"mp4", "aac", true, true},
        {"mp4", "prores", false, false}, // nor does its writer take it
        {"mov", "prores", true, true},
        {"mov", "pcm_s16le", true, true},
        {"avi", "h264", true, true},
        {"avi", "mp3", true, true},
        // Listed by MP4 and QuickTime's family, written only as an
        // experimental feature.
        {"mp4", "flac", false, false},
        {"mp4", "truehd", false, false},
        {"mov", "flac", false, false},
        {"ipod", "flac", false, false},
        {"psp", "truehd", false, false},
        // A transport stream's own stream types; the rest would be private
        // data.
        {"mpegts", "h264", true, false},
        {"mpegts", "hevc", true, false},
        {"mpegts", "mpeg2video", true, false},
        {"mpegts", "dirac", true, false},
        {"mpegts", "cavs", true, false},
        {"mpegts", "vc1", true, false},
        {"mpegts", "aac_latm", true, false},
        {"mpegts", "s302m", true, false},
        {"mpegts", "pcm_bluray", true, false},
        {"mpegts", "truehd", true, false},
        {"mpegts", "opus", true, false},
        {"mpegts", "hdmv_pgs_subtitle", true, false},
        {"mpegts", "dvb_subtitle", true, false},
        {"mpegts", "vp9", false, false},
        {"mpegts", "flac", false, false},
        {"mpegts", "prores", false, false},
        {"mpegts", "subrip", false, false},
        // Names nothing knows.
        {"mp4", "no-such-codec", false, false},
        {"no-such-muxer", "h264", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.muxer) + " " + c.codec);
        EXPECT_EQ(ContainerRules::Holds(c.muxer, c.codec), c.held);
        if (c.byMuxer) {
            EXPECT_EQ(avformat_query_codec(Muxer(c.muxer), Codec(c.codec), FF_COMPLIANCE_NORMAL) == 1, c.held);
        }
    }
    // An experimental codec is refused by the muxer at the normal level,
    // though its list names it.
    EXPECT_EQ(avformat_query_codec(Muxer("mp4"), AV_CODEC_ID_FLAC, FF_COMPLIANCE_EXPERIMENTAL), 1);
}

TEST(ContainerRules, WhatACopiedStreamIsReadBackAs)
{
    // Each codec written by the ffmpeg program into each container (one
    // run a codec), read back by FFmpeg's demuxer: MP4 names MPEG sound of
    // layers 1-3 alike, by the third; 16 kHz MP2 (MPEG-2's lower rates) too.
    MediaTest::Folder folder("container-rules");
    ASSERT_TRUE(folder.Ok());
    const char* const muxers[] = {"mp4", "mov", "ismv", "matroska", "mpegts", "avi"};
    struct Source
    {
        const char* codec;
        const char* name;
        const char* encode;
    };
    const Source sources[] = {
        {"mp2", "44k-mp2", "-c:a mp2"},
        {"mp2", "16k-mp2", "-c:a mp2 -ar 16000"},
        {"mp3", "44k-mp3", "-c:a libmp3lame"},
        {"aac", "44k-aac", "-c:a aac"},
    };
    for (const Source& source : sources) {
        std::string outputs;
        for (const char* muxer : muxers)
            outputs += std::string(" ") + source.encode + " -f " + muxer + " " + source.name + "." + muxer;
        ASSERT_TRUE(MediaTest::Run(folder.FFmpeg() + "-f lavfi -i sine=duration=0.5" + outputs));
        for (const char* muxer : muxers) {
            SCOPED_TRACE(std::string(source.name) + " in " + muxer);
            const std::string written = folder.Path(std::string(source.name) + "." + muxer);
            AVFormatContext* read = nullptr;
            ASSERT_EQ(avformat_open_input(&read, written.c_str(), nullptr, nullptr), 0);
            EXPECT_GE(avformat_find_stream_info(read, nullptr), 0);
            ASSERT_EQ(read->nb_streams, 1u);
            const std::string named = avcodec_get_name(read->streams[0]->codecpar->codec_id);
            avformat_close_input(&read);
            EXPECT_EQ(ContainerRules::CodecReadBack(muxer, source.codec), named);
        }
    }
}

TEST(ContainerRules, ContainersNamedForARefusal)
{
    const struct
    {
        const char* codec;
        const char* names;
    } cases[] = {
        {"h264", "MKV,MP4,M2TS"},  {"vp9", "MKV,MP4"}, {"flac", "MKV"},
        {"dirac", "MKV,MP4,M2TS"}, {"prores", "MKV"},  {"no-such-codec", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainerRules::ContainersHolding(c.codec), c.names) << c.codec;
}

TEST(ContainerRules, MuxerForAnOutput)
{
    struct Case
    {
        const char* format;
        const char* path;
        const char* extension;
        const char* muxer;
    };
    const Case cases[] = {
        {"", "/out/a.mkv", "", "matroska"},
        {"MP4", "/out/a.mkv", "", "mp4"}, // the format first, named in any case
        {"mp4", "", "", "mp4"},
        {"no-such-muxer", "/out/a.avi", "", "avi"},
        {"", "/out/a.m2ts", "", "mpegts"},
        {"", "/out/a.ts", "", "mpegts"},
        {"", "/out/a.mov", "", "mov"},
        {"", "/out/a.m4v", "", "ipod"},
        {"", "/out/a.3g2", "", "3g2"},
        {"", "/out/a.MP4", "", "mp4"},
        {"", "/out/stream", ".ts", "mpegts"}, // the profile's extension
        {"", "/out/a.mkv", ".ts", "matroska"},
        {"", "/out/stream", ".*", ""},
        {"", "/out/stream", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + "|" + c.path + "|" + c.extension);
        const std::string muxer = ContainerRules::MuxerFor(c.format, c.path, c.extension);
        EXPECT_EQ(muxer, c.muxer);
        // The name found is a muxer's own, and names it again.
        if (!muxer.empty()) {
            EXPECT_STREQ(Muxer(muxer.c_str())->name, c.muxer);
        }
    }
}

TEST(ContainerRules, MuxerOfASourcesContainer)
{
    const struct
    {
        const char* demuxer;
        const char* muxer;
    } cases[] = {
        {"mov,mp4,m4a,3gp,3g2,mj2", "mov"},
        {"matroska,webm", "matroska"},
        {"mpegts", "mpegts"},
        {"mpeg", "vob"},
        {"avi", "avi"},
        {"flv", "flv"},
        {"no-such-demuxer", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainerRules::MuxerOfSource(c.demuxer), c.muxer) << c.demuxer;
}

TEST(ContainerRules, WhatEachContainerKeeps)
{
    // What FFmpeg's muxers write: edit lists in QuickTime's family as the
    // copies write it, not in a fragmented file; a timecode track in MP4
    // and QuickTime.
    struct Case
    {
        const char* muxer;
        bool quickTime, editLists, chapters, timecode;
        const char* shown;
    };
    const Case cases[] = {
        {"mov", true, true, true, true, "QuickTime"},   {"mp4", true, true, true, true, "MP4"},
        {"ipod", true, true, true, false, nullptr},     {"3gp", true, true, false, false, nullptr},
        {"3g2", true, true, false, false, nullptr},     {"psp", true, false, false, false, nullptr},
        {"f4v", true, false, false, false, nullptr},    {"ismv", true, false, false, false, nullptr},
        {"matroska", false, false, true, false, "MKV"}, {"webm", false, false, true, false, nullptr},
        {"mpegts", false, false, false, false, "M2TS"}, {"avi", false, false, false, false, "AVI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.muxer);
        EXPECT_EQ(ContainerRules::IsQuickTimeFamily(c.muxer), c.quickTime);
        EXPECT_EQ(ContainerRules::KeepsEditLists(c.muxer), c.editLists);
        EXPECT_EQ(ContainerRules::HoldsChapters(c.muxer), c.chapters);
        EXPECT_EQ(ContainerRules::WritesTimecodeTrack(c.muxer), c.timecode);
        EXPECT_EQ(ContainerRules::DisplayName(c.muxer), c.shown ? c.shown : Muxer(c.muxer)->long_name);
    }
}

TEST(ContainerRules, WhatEachContainerSaysOfItsTracksAndChapters)
{
    // A track's language (a transport stream names none for pictures), a
    // track's title, and where each chapter ends, as FFmpeg's muxers write
    // them.
    struct Case
    {
        const char* muxer;
        bool pictureLanguage, soundLanguage, title, chapterEnds;
    };
    const Case cases[] = {
        {"matroska", true, true, true, true},  {"webm", true, true, true, true},
        {"mov", true, true, false, false},     {"mp4", true, true, false, false},
        {"mpegts", false, true, false, false}, {"avi", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.muxer);
        EXPECT_EQ(ContainerRules::KeepsTrackLanguage(c.muxer, true), c.pictureLanguage);
        EXPECT_EQ(ContainerRules::KeepsTrackLanguage(c.muxer, false), c.soundLanguage);
        EXPECT_EQ(ContainerRules::KeepsTrackTitle(c.muxer), c.title);
        EXPECT_EQ(ContainerRules::StatesChapterEnds(c.muxer), c.chapterEnds);
    }
}

TEST(ContainerRules, HowEachContainerCarriesWhatItKeeps)
{
    // Where a copy keeps a picture stream's turn; whether the pictures and
    // AAC go with start codes; whether frames carry their times (an AVI's
    // are counted); whether a sound chunk's size is its stated block size
    // (an AVI's); whether attached files and a camera's telemetry track
    // ("gpmd") are kept; the plain PCM codec; a disc's packs; Matroska's
    // cluster checksums; and which copies may have the kernel move their
    // samples (from QuickTime's family).
    using Turn = ContainerRules::TurnKept;
    struct Case
    {
        const char* muxer;
        Turn turn;
        bool startCodes, frameTimes, chunkSizes, attached, telemetry;
        const char* pcm;
        int packBytes;
        bool checksums, kernelCopy;
    };
    const Case cases[] = {
        {"mov", Turn::InMatrix, false, true, false, false, true, "pcm_s16le", 0, false, true},
        {"mp4", Turn::InMatrix, false, true, false, false, true, "pcm_s16be", 0, false, true},
        {"ipod", Turn::InMatrix, false, true, false, false, false, "pcm_s16be", 0, false, false},
        {"matroska", Turn::AsTag, false, true, false, true, false, "pcm_s16le", 0, true, false},
        {"webm", Turn::Not, false, true, false, false, false, "pcm_s16be", 0, true, false},
        {"mpegts", Turn::Not, true, true, false, false, false, "pcm_s16le", 0, false, false},
        {"avi", Turn::Not, false, false, true, false, true, "pcm_s16le", 0, false, false},
        {"dvd", Turn::Not, false, true, false, false, false, "pcm_s16le", 2048, false, false},
        {"h264", Turn::Not, true, true, false, false, false, "pcm_s16le", 0, false, false},
        {"adts", Turn::Not, true, true, false, false, false, "pcm_s16le", 0, false, false},
        {"au", Turn::Not, false, true, false, false, false, "pcm_s16be", 0, false, false},
    };
    const uint32_t gpmd = MKTAG('g', 'p', 'm', 'd');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.muxer);
        EXPECT_EQ(ContainerRules::KeepsTurn(c.muxer), c.turn);
        EXPECT_EQ(ContainerRules::WritesStartCodes(c.muxer), c.startCodes);
        EXPECT_EQ(ContainerRules::StatesFrameTimes(c.muxer), c.frameTimes);
        EXPECT_EQ(ContainerRules::TimesSoundChunksByBlockSize(c.muxer), c.chunkSizes);
        EXPECT_EQ(ContainerRules::HoldsAttachedFiles(c.muxer), c.attached);
        EXPECT_EQ(ContainerRules::HoldsDataTrack(c.muxer, "bin_data", gpmd), c.telemetry);
        EXPECT_EQ(ContainerRules::PcmCodec(c.muxer), c.pcm);
        EXPECT_EQ(ContainerRules::PackBytes(c.muxer), c.packBytes);
        EXPECT_EQ(ContainerRules::PackRate(c.muxer), c.packBytes ? 10080000 : 0);
        EXPECT_EQ(ContainerRules::WritesClusterChecksums(c.muxer), c.checksums);
        EXPECT_EQ(ContainerRules::TakesKernelCopy("mov,mp4,m4a,3gp,3g2,mj2", c.muxer), c.kernelCopy);
        EXPECT_FALSE(ContainerRules::TakesKernelCopy("matroska,webm", c.muxer));
    }
    // An unknown muxer holds nothing and names no codec of its own.
    EXPECT_FALSE(ContainerRules::HoldsAttachedFiles("no-such-muxer"));
    EXPECT_FALSE(ContainerRules::HoldsDataTrack("no-such-muxer", "bin_data", gpmd));
    EXPECT_EQ(ContainerRules::PcmCodec(""), "pcm_s16le");
}

TEST(ContainerRules, WhatDiscAndDeviceFormatsAskOfTheirStreams)
{
    // A disc's players limit its pictures' groups, rate and buffer; DV
    // carries pictures and sound together in each frame; a PSP file wants a
    // sound track; a reader times each written sound frame as stated, on
    // from a transport stream packet's first, or counted through a pack or
    // a page.
    using Times = ContainerRules::SoundFrameTimes;
    struct Case
    {
        const char* muxer;
        int gopNtsc, gopPal;
        int64_t maxRate;
        int bufferSize;
        bool constantRate, together, wantsSound;
        Times soundTimes;
    };
    const Case cases[] = {
        {"dvd", 18, 15, 9800000, 1835008, false, false, false, Times::Counted},
        {"svcd", 18, 15, 2516000, 1835008, false, false, false, Times::Counted},
        {"vcd", 18, 15, 1150000, 327680, true, false, false, Times::Counted},
        {"vob", 0, 0, 0, 0, false, false, false, Times::Counted},
        {"mpeg", 0, 0, 0, 0, false, false, false, Times::Counted},
        {"ogg", 0, 0, 0, 0, false, false, false, Times::Counted},
        {"mpegts", 0, 0, 0, 0, false, false, false, Times::FirstOfPacket},
        {"dv", 0, 0, 0, 0, false, true, false, Times::Stated},
        {"psp", 0, 0, 0, 0, false, false, true, Times::Stated},
        {"mp4", 0, 0, 0, 0, false, false, false, Times::Stated},
        {"matroska", 0, 0, 0, 0, false, false, false, Times::Stated},
        {"avi", 0, 0, 0, 0, false, false, false, Times::Stated},
        {"no-such-muxer", 0, 0, 0, 0, false, false, false, Times::Stated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.muxer);
        const ContainerRules::VideoLimits limits = ContainerRules::DiscVideoLimits(c.muxer);
        EXPECT_EQ(limits.gopNtsc, c.gopNtsc);
        EXPECT_EQ(limits.gopPal, c.gopPal);
        EXPECT_EQ(limits.maxRate, c.maxRate);
        EXPECT_EQ(limits.bufferSize, c.bufferSize);
        EXPECT_EQ(limits.constantRate, c.constantRate);
        EXPECT_EQ(ContainerRules::CarriesStreamsTogether(c.muxer), c.together);
        EXPECT_EQ(ContainerRules::WantsSoundTrack(c.muxer), c.wantsSound);
        EXPECT_EQ(ContainerRules::SoundFramesTimed(c.muxer), c.soundTimes);
        // Each is a muxer FFmpeg has, so the names are its own.
        if (std::string(c.muxer) != "no-such-muxer") {
            EXPECT_NE(Muxer(c.muxer), nullptr);
        }
    }
}

TEST(ContainerRules, HowASeekLandsInEachSourcesContainer)
{
    // By the demuxers' own names: Matroska's seek goes no earlier than its
    // cues; an AVI's puts every stream where the one sought lands.
    struct Case
    {
        const char* format; // as FFmpeg finds its demuxer
        bool fromCues, streamsTogether;
    };
    const Case cases[] = {
        {"matroska", true, false}, {"webm", true, false},    {"avi", false, true},
        {"mov", false, false},     {"mpegts", false, false}, {"flv", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const AVInputFormat* demuxer = av_find_input_format(c.format);
        ASSERT_NE(demuxer, nullptr);
        EXPECT_EQ(ContainerRules::SeeksFromItsCues(demuxer->name), c.fromCues);
        EXPECT_EQ(ContainerRules::SeeksEveryStreamTogether(demuxer->name), c.streamsTogether);
    }
}

TEST(ContainerRules, HowTheReaderReadsEachSourcesContainer)
{
    // By the demuxers' own names, as FFmpeg finds them: which structure the
    // reader walks beside the demuxer, what a header's length is worth,
    // where the packets' times are (carried by each packet, held by the
    // index, or found by reading the file through), and what reads still
    // pictures.
    using Structure = ContainerRules::FileStructure;
    struct Case
    {
        const char* format; // as FFmpeg finds its demuxer
        Structure structure;
        bool lengthBeforeData, untimedReferences, packetsTimed, indexHoldsAll, indexRebuilt, readThrough,
            pictureCountHolds, oneLength, lengthTag, fileLengthAtEnd, lengthOfStampedData, stills;
    };
    const bool F = false, T = true;
    const Case cases[] = {
        {"mov", Structure::QuickTimeBoxes, F, F, F, T, F, F, F, F, F, F, T, F},
        {"3gp", Structure::QuickTimeBoxes, F, F, F, T, F, F, F, F, F, F, T, F},
        {"avi", Structure::AviRiff, F, F, F, T, T, F, T, F, F, F, F, F},
        {"matroska", Structure::MatroskaElements, F, F, T, F, F, T, F, F, T, T, T, F},
        {"webm", Structure::MatroskaElements, F, F, T, F, F, T, F, F, T, T, T, F},
        {"flv", Structure::FlvTags, F, F, T, F, F, T, F, F, F, T, T, F},
        {"live_flv", Structure::Other, F, F, T, F, F, F, F, F, F, F, T, F},
        {"mpegts", Structure::Other, F, F, T, F, F, T, F, F, F, F, F, F},
        {"mpeg", Structure::Other, F, T, T, F, F, T, F, F, F, F, F, F},
        {"ogg", Structure::Other, F, F, T, F, F, F, F, F, F, F, F, F},
        {"nut", Structure::Other, F, F, T, F, F, F, F, F, F, F, F, F},
        {"wav", Structure::Other, T, F, F, F, F, F, F, F, F, F, F, F},
        {"w64", Structure::Other, T, F, F, F, F, F, F, F, F, F, F, F},
        {"aiff", Structure::Other, T, F, F, F, F, F, F, F, F, F, F, F},
        {"asf", Structure::Other, T, F, F, F, F, F, F, T, F, F, F, F},
        {"asf_o", Structure::Other, T, F, F, F, F, F, F, F, F, F, F, F},
        {"mp3", Structure::Other, F, F, F, F, F, F, F, F, F, F, F, F},
        {"h264", Structure::Other, F, F, F, F, F, F, F, F, F, F, F, F},
        {"image2", Structure::Other, F, F, F, F, F, F, F, F, F, F, F, T},
        {"png_pipe", Structure::Other, F, F, F, F, F, F, F, F, F, F, F, T},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const AVInputFormat* found = av_find_input_format(c.format);
        ASSERT_NE(found, nullptr);
        const std::string demuxer = found->name;
        EXPECT_EQ(ContainerRules::StructureOf(demuxer), c.structure);
        EXPECT_EQ(ContainerRules::StatesLengthBeforeData(demuxer), c.lengthBeforeData);
        EXPECT_EQ(ContainerRules::LeavesReferencePicturesUntimed(demuxer), c.untimedReferences);
        EXPECT_EQ(ContainerRules::PacketsCarryTheirTimes(demuxer), c.packetsTimed);
        EXPECT_EQ(ContainerRules::IndexHoldsEveryPacket(demuxer), c.indexHoldsAll);
        EXPECT_EQ(ContainerRules::RebuildsIndexOfCutFile(demuxer), c.indexRebuilt);
        EXPECT_EQ(ContainerRules::ReadThroughForTimes(demuxer), c.readThrough);
        EXPECT_EQ(ContainerRules::HeaderPictureCountHolds(demuxer), c.pictureCountHolds);
        EXPECT_EQ(ContainerRules::StatesOneLengthForEveryStream(demuxer), c.oneLength);
        EXPECT_EQ(ContainerRules::KeepsStreamLengthAsTag(demuxer), c.lengthTag);
        EXPECT_EQ(ContainerRules::StatesFileLengthWhenFinished(demuxer), c.fileLengthAtEnd);
        EXPECT_EQ(ContainerRules::StatesLengthOfStampedData(demuxer), c.lengthOfStampedData);
        EXPECT_EQ(ContainerRules::ReadsStillPictures(demuxer), c.stills);
    }
    // A file no demuxer opened yet is read as none of these.
    EXPECT_EQ(ContainerRules::StructureOf(""), Structure::Other);
    EXPECT_FALSE(ContainerRules::PacketsCarryTheirTimes(""));
    EXPECT_FALSE(ContainerRules::ReadsStillPictures("_pipe"));
}

/*
 * Turns the media layer's codec name into the word a user reads, by two prefix tests and then a
 * walk through a fixed table. Names that begin with pcm_ or adpcm_ are answered first and need no
 * table row; a name that matches nothing comes back as it was given.
 */
#include "codecwords.h"

namespace CodecWords {

namespace {

// The media layer's names, each beside the one people know it by.
const char* const kCodecWords[][2] = {
    {"h264", "H.264"},
    {"hevc", "HEVC"},
    {"mpeg2video", "MPEG-2"},
    {"mpeg1video", "MPEG-1"},
    {"mpeg4", "MPEG-4 Part 2"},
    {"h263", "H.263"},
    {"mjpeg", "Motion JPEG"},
    {"prores", "ProRes"},
    {"dvvideo", "DV"},
    {"vp8", "VP8"},
    {"vp9", "VP9"},
    {"av1", "AV1"},
    {"theora", "Theora"},
    {"wmv1", "WMV 7"},
    {"wmv2", "WMV 8"},
    {"wmv3", "WMV 9"},
    {"vc1", "VC-1"},
    {"cinepak", "Cinepak"},
    {"msmpeg4v3", "MS MPEG-4 v3"},
    {"aac", "AAC"},
    {"amr_nb", "AMR-NB"},
    {"amr_wb", "AMR-WB"},
    {"mp1", "MP1"},
    {"dca", "DTS"},
    {"mlp", "MLP"},
    {"wmav1", "WMA"},
    {"wmav2", "WMA"},
    {"wmapro", "WMA Pro"},
    {"speex", "Speex"},
    {"gsm", "GSM"},
    {"qcelp", "QCELP"},
    {"evrc", "EVRC"},
    {"ac3", "AC-3"},
    {"eac3", "E-AC-3"},
    {"dts", "DTS"},
    {"truehd", "TrueHD"},
    {"mp2", "MP2"},
    {"mp3", "MP3"},
    {"opus", "Opus"},
    {"vorbis", "Vorbis"},
    {"flac", "FLAC"},
    {"alac", "ALAC"},
    {"subrip", "SRT"},
    {"srt", "SRT"},
    {"ass", "ASS"},
    {"ssa", "SSA"},
    {"webvtt", "WebVTT"},
    {"mov_text", "MP4 text"},
    {"hdmv_pgs_subtitle", "PGS"},
    {"dvd_subtitle", "VobSub"},
    {"dvb_subtitle", "DVB"},
};

} // namespace

QString CommonName(const QString& codec)
{
    // One prefix covers a whole family: pcm_s16le and pcm_f32le both give PCM. A name such as
    // adpcm_ima_wav doesn't start with pcm_, so the order of the two tests doesn't matter.
    if (codec.startsWith(QLatin1String("pcm_")))
        return QStringLiteral("PCM");
    if (codec.startsWith(QLatin1String("adpcm_")))
        return QStringLiteral("ADPCM");
    // The comparison is exact and case-sensitive: H264 would miss the h264 row.
    for (const auto& name : kCodecWords)
        if (codec == QLatin1String(name[0]))
            return QString::fromLatin1(name[1]);
    return codec;
}

} // namespace CodecWords

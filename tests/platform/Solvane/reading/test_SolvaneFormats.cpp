// The kinds of media users bring, each made with the ffmpeg program and read
// through the media manager: the description against what ffprobe reports,
// every picture and all sound decoded, pictures converted to BGRA and
// compared with the pattern that was encoded, and seeks that land on the
// exact picture.

#include "../SolvaneTestMedia.h"

#include "ICompressedFrame.h"
#include "IImageConverter.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "Moorlan.h"
#include "MoorlanTypes.h"
#include "moorlan_srcutils/MultiStreamAddress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

using namespace SolvaneTest;
using Moorland::IAVImporter;
using Moorland::IAVSource;
using Moorland::IRawAudioFrame;
using Moorland::IRawVideoFrame;

namespace {

// The picture every video row encodes; the moving parts make each picture
// distinct, so that a seek that lands one picture off is seen.
// The pattern generator only makes even sizes: an odd one is cropped from it
// (in RGB, which has no chroma grid to round the crop to).
std::string Pattern(int w, int h, const char* rate, const char* seconds)
{
    // testsrc2 takes only even sizes, so each odd side is rounded up by one: 321x241 asks for
    // size=322x242, while 160x120 passes through unchanged.
    std::string source = "testsrc2=size=" + std::to_string(w + (w & 1)) + "x" + std::to_string(h + (h & 1)) +
                         ":rate=" + rate + ":duration=" + seconds;
    // One odd side is enough to need the crop. For 321x241 it cuts the 322x242 picture down to
    // 321:241 from the top left corner, so the lost column and row are at the right and bottom.
    if ((w | h) & 1)
        source += ",format=rgb24,crop=" + std::to_string(w) + ":" + std::to_string(h) + ":0:0";
    // The trailing space matters: rows glue further inputs and output options straight onto this
    // text, and without it two options would run together.
    return "-f lavfi -i " + source + " ";
}
// A mono tone of one second; rows whose format works at another rate or channel count ask ffmpeg
// to convert it with -ar or -ac.
const char* const kTone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 ";
// Two different tones, one per channel. The single quotes keep the shell from reading the bar
// between the channels as a pipe and the brackets as a subshell.
const char* const kStereo = "-f lavfi -i 'aevalsrc=sin(440*2*PI*t)|sin(660*2*PI*t):s=48000:d=1' ";

// The kind steers how far a row is checked. Video goes through every step, AudioOnly must expose
// no video stream and gets no reference picture, and Still ends after its first decoded picture,
// with no duration or seek checks.
enum Kind { Video, AudioOnly, Still };

// An aggregate filled by position, so the field order is part of every table. The last three
// fields have defaults, and most rows stop before them; a row that sets layout must also spell out
// rotate, and one that sets patch must spell out both.
struct Row
{
    const char* name;
    // Has to be unique among all rows: the files are made side by side in one folder, and the
    // test's name is derived from this one.
    const char* file;
    Kind kind;
    // The size as encoded, before any turn; 0 for rows that carry sound alone. ShownWidth and
    // ShownHeight give the size to expect from the importer.
    int width, height;
    std::string inputs;                               // ffmpeg inputs
    std::string outputs;                              // ffmpeg options before the file name
    std::vector<std::string> encoders;                // the row is skipped when ffmpeg lacks one
    // Compared with the number of sound streams the importer lists. Zero also means that no sound
    // stream may be found at all.
    int audioTracks;                                  // audio streams the file carries
    int64_t audioStartMs;                             // first sound this late after the first picture
    int rotate = 0;                                   // degrees clockwise the file asks players to turn its pictures
    int layout = -1;                                  // the pixel layout pictures come in; -1: any
    bool (*patch)(const std::string& path) = nullptr; // changes the made file the way other tools write it
};

using MediaTest::Run;

using MediaTest::ReadBytes;
using MediaTest::WriteBytes;

// Capture programs on Windows store RGB rows bottom-up (a positive height in
// the bitmap header); the ffmpeg program writes them top-down. The rows were
// made upside down, so read bottom-up they show the pattern upright.
bool MakeBottomUp(const std::string& path)
{
    std::string bytes = ReadBytes(path);
    // The first "strf" chunk is the video's bitmap header here, since the one row that uses this
    // has no sound. A file with its sound stream first would need a proper walk through the
    // chunks.
    const size_t strf = bytes.find("strf");
    // strf, size, biSize, biWidth, biHeight
    if (strf == std::string::npos || strf + 20 > bytes.size())
        return false;
    // biHeight lies 16 bytes in, after four fields of four bytes each. The copy through memcpy
    // needs no alignment, but it takes the file's little-endian bytes as they are, so the host
    // must be little-endian too.
    int32_t height = 0;
    memcpy(&height, &bytes[strf + 16], 4);
    // A height that is already positive means there is nothing to turn over. Reporting failure
    // keeps the row from passing without having tested a bottom-up file.
    if (height >= 0)
        return false;
    // Only the sign changes, for example -120 to 120; the rows themselves stay where they are and
    // are now read from the last one up.
    height = -height;
    memcpy(&bytes[strf + 16], &height, 4);
    return WriteBytes(path, bytes);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Row. Without it a failing test would show the row as raw bytes.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// Declared ahead because the tables below store their addresses in Row::patch, while the bodies
// come later beside the other helpers.
bool TurnMp4By90(const std::string& path);
bool TurnMp4By270(const std::string& path);
bool AddExifOrientation(const std::string& path);

// Both arguments are pieces of a command line: av holds two inputs, pattern first and tone second,
// and x264 ends in a space so that a row can append options to it.
std::vector<Row> CommonFormatRows(const std::string& av, const std::string& x264)
{
    // The encoder names must match what "ffmpeg -encoders" prints, which can differ from the
    // option: the FLV row selects flv1, a codec name, but lists the encoder as flv. The row with
    // two sound tracks has three inputs, so it maps them by hand: 0 is the picture, 1 the mono
    // tone and 2 the stereo one.
    return {
        {"MP4 H.264/AAC", "h264.mp4", Video, 160, 120, av, x264 + "-bf 2 -g 12 -c:a aac", {"libx264", "aac"}, 1, 0},
        {"MP4 H.265/AAC",
         "hevc.mp4",
         Video,
         160,
         120,
         av,
         "-c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p -c:a aac",
         {"libx265", "aac"},
         1,
         0},
        {"MP4 MPEG-4 Part 2",
         "mpeg4.mp4",
         Video,
         160,
         120,
         av,
         "-c:v mpeg4 -q:v 3 -bf 1 -c:a aac",
         {"mpeg4", "aac"},
         1,
         0},
        // 10-bit 4:2:2 keeps its chroma detail.
        {"MOV ProRes/PCM",
         "prores.mov",
         Video,
         160,
         120,
         av,
         "-c:v prores_ks -profile:v 0 -c:a pcm_s16le",
         {"prores_ks", "pcm_s16le"},
         1,
         0,
         0,
         Moorland::PIXEL_FORMAT_YUV422P},
        {"MOV ProRes 4444 with alpha",
         "prores4444.mov",
         Video,
         160,
         120,
         Pattern(160, 120, "25", "1"),
         "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le",
         {"prores_ks"},
         0,
         0,
         0,
         Moorland::PIXEL_FORMAT_RGBA32},
        {"MOV MJPEG/PCM",
         "mjpeg.mov",
         Video,
         160,
         120,
         av,
         "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s24le",
         {"mjpeg", "pcm_s24le"},
         1,
         0},
        {"MKV VP9/Opus",
         "vp9.mkv",
         Video,
         160,
         120,
         av,
         "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus",
         {"libvpx-vp9", "libopus"},
         1,
         0},
        {"MKV H.264 two audio tracks",
         "twoaudio.mkv",
         Video,
         160,
         120,
         av + kStereo,
         "-map 0:v -map 1:a -map 2:a " + x264 + "-c:a:0 aac -c:a:1 ac3",
         {"libx264", "aac", "ac3"},
         2,
         0},
        {"WebM VP8/Vorbis",
         "vp8.webm",
         Video,
         160,
         120,
         av,
         "-c:v libvpx -deadline realtime -cpu-used 8 -c:a libvorbis",
         {"libvpx", "libvorbis"},
         1,
         0},
        {"AVI MJPEG/PCM",
         "mjpeg.avi",
         Video,
         160,
         120,
         av,
         "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16le",
         {"mjpeg", "pcm_s16le"},
         1,
         0},
        {"AVI MPEG-4/MP3",
         "mpeg4.avi",
         Video,
         160,
         120,
         av,
         "-c:v mpeg4 -q:v 3 -bf 2 -c:a libmp3lame",
         {"mpeg4", "libmp3lame"},
         1,
         0},
        {"MPEG-2 PS",
         "ps.mpg",
         Video,
         160,
         120,
         av,
         "-c:v mpeg2video -q:v 3 -bf 2 -c:a mp2 -f vob",
         {"mpeg2video", "mp2"},
         1,
         0},
        {"MPEG-2 TS", "mpeg2.ts", Video, 160, 120, av, "-c:v mpeg2video -q:v 3 -c:a mp2", {"mpeg2video", "mp2"}, 1, 0},
        {"FLV", "sorenson.flv", Video, 160, 120, av, "-c:v flv1 -q:v 3 -c:a libmp3lame", {"flv", "libmp3lame"}, 1, 0},
        {"WMV/ASF", "wmv2.wmv", Video, 160, 120, av, "-c:v wmv2 -q:v 3 -c:a wmav2", {"wmv2", "wmav2"}, 1, 0},
    };
}

// Some rows bring their own size or rate because the format demands it. H.263 knows only a few
// fixed sizes, hence 176x144, and PAL DV is 720x576; at 25 pictures a second its 0.4 seconds make
// 10 pictures.
std::vector<Row> OtherFormatAndStillRows(const std::string& av, const std::string& x264)
{
    // Stills take one picture of the pattern with -frames:v 1. The odd-sized H.264 row uses 4:4:4
    // because libx264 refuses odd sizes with 4:2:0, whose chroma planes have half the width and
    // height.
    return {
        {"3GP",
         "h263.3gp",
         Video,
         176,
         144,
         Pattern(176, 144, "25", "1") + kTone,
         "-c:v h263 -q:v 3 -c:a aac -ar 16000 -ac 1",
         {"h263", "aac"},
         1,
         0},
        {"OGV Theora/Vorbis",
         "theora.ogv",
         Video,
         160,
         120,
         av,
         "-c:v libtheora -q:v 7 -c:a libvorbis",
         {"libtheora", "libvorbis"},
         1,
         0},
        {"DV",
         "pal.dv",
         Video,
         720,
         576,
         Pattern(720, 576, "25", "0.4") + "-f lavfi -i sine=sample_rate=48000:duration=0.4 ",
         "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -f dv",
         {"dvvideo"},
         1,
         0},
        {"animated GIF", "anim.gif", Video, 160, 120, Pattern(160, 120, "10", "1"), "", {"gif"}, 0, 0},
        {"MP3", "tone.mp3", AudioOnly, 0, 0, kTone, "-c:a libmp3lame", {"libmp3lame"}, 1, 0},
        {"WAV", "stereo.wav", AudioOnly, 0, 0, kStereo, "-c:a pcm_s16le", {"pcm_s16le"}, 1, 0},
        {"FLAC", "tone.flac", AudioOnly, 0, 0, kTone, "-c:a flac", {"flac"}, 1, 0},
        {"OGG Vorbis", "tone.ogg", AudioOnly, 0, 0, kStereo, "-c:a libvorbis", {"libvorbis"}, 1, 0},
        {"M4A AAC", "tone.m4a", AudioOnly, 0, 0, kTone, "-c:a aac", {"aac"}, 1, 0},
        {"AC3", "tone.ac3", AudioOnly, 0, 0, kStereo, "-c:a ac3", {"ac3"}, 1, 0},
        {"PNG", "still.png", Still, 160, 120, Pattern(160, 120, "25", "1"), "-frames:v 1", {"png"}, 0, 0},
        {"PNG 16-bit",
         "deep.png",
         Still,
         160,
         120,
         Pattern(160, 120, "25", "1"),
         "-frames:v 1 -pix_fmt rgb48be",
         {"png"},
         0,
         0,
         0,
         Moorland::PIXEL_FORMAT_RGBA32},
        {"JPEG", "still.jpg", Still, 160, 120, Pattern(160, 120, "25", "1"), "-frames:v 1 -q:v 2", {"mjpeg"}, 0, 0},
        {"BMP", "still.bmp", Still, 160, 120, Pattern(160, 120, "25", "1"), "-frames:v 1", {"bmp"}, 0, 0},
        {"TIFF", "still.tiff", Still, 160, 120, Pattern(160, 120, "25", "1"), "-frames:v 1", {"tiff"}, 0, 0},
        {"odd size 321x241 (MPEG-4)",
         "odd.avi",
         Video,
         321,
         241,
         Pattern(321, 241, "25", "1"),
         "-c:v mpeg4 -q:v 3",
         {"mpeg4"},
         0,
         0},
        {"odd size 321x241 (H.264 4:4:4)",
         "odd444.mp4",
         Video,
         321,
         241,
         Pattern(321, 241, "25", "1"),
         "-c:v libx264 -preset ultrafast -pix_fmt yuv444p",
         {"libx264"},
         0,
         0,
         0,
         Moorland::PIXEL_FORMAT_YUV444P},
    };
}

// The rows with a turn come in two sorts. The videos expect swapped sides, 160x120 read as 120x160
// and 162x90 as 90x162, whereas the phone photo keeps 160x120 and only has to report a turn of 90.
std::vector<Row> ShapeAndMetadataRows(const std::string& av, const std::string& x264)
{
    // The variable rate row keeps pictures 0 to 9 at 40 ms steps and doubles the step afterwards:
    // picture 10 is at 0.40 s, picture 11 at 0.48 s and picture 24 at 1.52 s. In the late sound
    // row -itsoffset applies only to the input after it, so half a second of tone starts at 0.5 s
    // and ends with the pictures.
    return {
        {"anamorphic 4:3 samples",
         "sar.mp4",
         Video,
         160,
         120,
         av,
         "-vf setsar=4/3 " + x264 + "-c:a aac",
         {"libx264", "aac"},
         1,
         0},
        {"variable frame rate",
         "vfr.mkv",
         Video,
         160,
         120,
         Pattern(160, 120, "25", "1"),
         "-vf setpts='if(lt(N\\,10)\\,N\\,2*N-10)/25/TB' -fps_mode vfr " + x264,
         {"libx264"},
         0,
         0},
        {"rotation metadata",
         "rotated.mp4",
         Video,
         160,
         120,
         av,
         x264 + "-c:a aac",
         {"libx264", "aac"},
         1,
         0,
         90,
         -1,
         TurnMp4By90},
        {"rotation metadata, odd size turned back",
         "rotated270.mp4",
         Video,
         162,
         90,
         Pattern(162, 90, "25", "1"),
         x264,
         {"libx264"},
         0,
         0,
         270,
         -1,
         TurnMp4By270},
        {"phone photo (EXIF orientation)",
         "phone.jpg",
         Still,
         160,
         120,
         Pattern(160, 120, "25", "1"),
         "-frames:v 1 -q:v 2",
         {"mjpeg"},
         0,
         0,
         90,
         -1,
         AddExifOrientation},
        {"H.264 10-bit",
         "h264-10.mp4",
         Video,
         160,
         120,
         Pattern(160, 120, "25", "1"),
         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p10le",
         {"libx264"},
         0,
         0,
         0,
         Moorland::PIXEL_FORMAT_YUV420P},
        {"H.265 10-bit",
         "hevc-10.mkv",
         Video,
         160,
         120,
         Pattern(160, 120, "25", "1"),
         "-c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p10le",
         {"libx265"},
         0,
         0,
         0,
         Moorland::PIXEL_FORMAT_YUV420P},
        {"sound starting late",
         "late.mp4",
         Video,
         160,
         120,
         Pattern(160, 120, "25", "1") + "-itsoffset 0.5 -f lavfi -i sine=sample_rate=44100:duration=0.5 ",
         x264 + "-c:a aac",
         {"libx264", "aac"},
         1,
         500},
    };
}

// These rows go against easy assumptions: a container that does not match the extension, a sound
// track ahead of the picture track, a name outside ASCII, and picture intervals that are no whole
// number of milliseconds, such as 1001/30000 s, about 33.37 ms.
std::vector<Row> QuirkAndMoreFormatRows(const std::string& av, const std::string& x264)
{
    // The cover art row carries a 64x64 picture as an attached picture but is marked AudioOnly, so
    // the test fails if the importer offers that picture as a video stream. The fragmented row
    // writes an empty header first, so its samples are described fragment by fragment.
    return {
        {"extension lies (TS named .mp4)",
         "lies.mp4",
         Video,
         160,
         120,
         av,
         x264 + "-c:a aac -f mpegts",
         {"libx264", "aac"},
         1,
         0},
        {"MP3 with cover art",
         "art.mp3",
         AudioOnly,
         0,
         0,
         kTone + std::string("-f lavfi -i color=c=red:size=64x64:rate=1:duration=1 "),
         "-map 0:a -map 1:v -c:a libmp3lame -c:v mjpeg -frames:v 1 -disposition:v attached_pic -id3v2_version 3",
         {"libmp3lame", "mjpeg"},
         1,
         0},
        {"M4A 5.1 AAC", "surround.m4a", AudioOnly, 0, 0, kTone, "-c:a aac -ac 6", {"aac"}, 1, 0},
        {"FLAC 24-bit 96 kHz",
         "hires.flac",
         AudioOnly,
         0,
         0,
         "-f lavfi -i sine=sample_rate=96000:duration=1 ",
         "-c:a flac -sample_fmt s32",
         {"flac"},
         1,
         0},
        {"NTSC 29.97 H.264 MP4",
         "ntsc.mp4",
         Video,
         160,
         120,
         Pattern(160, 120, "30000/1001", "1") + kTone,
         x264 + "-bf 2 -g 15 -c:a aac",
         {"libx264", "aac"},
         1,
         0},
        {"film 23.976 in MKV (1 ms time base)",
         "film.mkv",
         Video,
         160,
         120,
         Pattern(160, 120, "24000/1001", "1") + kTone,
         x264 + "-bf 2 -g 12 -c:a aac",
         {"libx264", "aac"},
         1,
         0},
        {"interlaced MPEG-2 TS (broadcast)",
         "inter.ts",
         Video,
         160,
         120,
         Pattern(160, 120, "25", "1") + kTone,
         "-vf setfield=tff -c:v mpeg2video -flags +ildct+ilme -top 1 -q:v 3 -c:a mp2",
         {"mpeg2video", "mp2"},
         1,
         0},
        {"non-ASCII file name with spaces",
         "Ürlaub – Strand 2024.mp4",
         Video,
         160,
         120,
         av,
         x264 + "-c:a aac",
         {"libx264", "aac"},
         1,
         0},
        {"MPEG-1 (VCD)",
         "vcd.mpg",
         Video,
         160,
         120,
         av,
         "-c:v mpeg1video -q:v 3 -bf 2 -c:a mp2 -f mpeg",
         {"mpeg1video", "mp2"},
         1,
         0},
        {"fragmented MP4 (screen recorders)",
         "frag.mp4",
         Video,
         160,
         120,
         av,
         x264 + "-g 10 -c:a aac -movflags frag_keyframe+empty_moov",
         {"libx264", "aac"},
         1,
         0},
        {"MOV with the sound track first",
         "soundfirst.mov",
         Video,
         160,
         120,
         av,
         "-map 1:a -map 0:v " + x264 + "-c:a aac",
         {"libx264", "aac"},
         1,
         0},
    };
}

// The two raw AVI rows belong together: both must come out as the same upright pattern in BGR24,
// one stored top-down, the other flipped by vflip and then marked bottom-up by MakeBottomUp.
std::vector<Row> CameraAndLosslessRows(const std::string& av, const std::string& x264)
{
    // The M2TS row sets -mpegts_m2ts_mode, which puts four extra bytes before each 188-byte
    // transport packet. The timecode row adds a track that is neither sound nor picture, and its
    // count of one sound track must hold regardless.
    return {
        {"AVCHD M2TS H.264/AC3",
         "avchd.m2ts",
         Video,
         160,
         120,
         av,
         x264 + "-bf 2 -c:a ac3 -f mpegts -mpegts_m2ts_mode 1",
         {"libx264", "ac3"},
         1,
         0},
        {"AVI uncompressed top-down RGB",
         "raw.avi",
         Video,
         160,
         120,
         Pattern(160, 120, "25", "1"),
         "-c:v rawvideo -pix_fmt bgr24",
         {"rawvideo"},
         0,
         0,
         0,
         Moorland::PIXEL_FORMAT_BGR24},
        {"AVI uncompressed bottom-up RGB",
         "rawflip.avi",
         Video,
         160,
         120,
         Pattern(160, 120, "25", "1"),
         "-vf vflip -c:v rawvideo -pix_fmt bgr24",
         {"rawvideo"},
         0,
         0,
         0,
         Moorland::PIXEL_FORMAT_BGR24,
         MakeBottomUp},
        {"MKV FFV1 lossless", "ffv1.mkv", Video, 160, 120, Pattern(160, 120, "25", "1"), "-c:v ffv1", {"ffv1"}, 0, 0},
        {"WAV IMA ADPCM 22.05 kHz",
         "adpcm.wav",
         AudioOnly,
         0,
         0,
         kTone,
         "-c:a adpcm_ima_wav -ar 22050",
         {"adpcm_ima_wav"},
         1,
         0},
        {"MP4 AV1/Opus (web downloads)",
         "av1.mp4",
         Video,
         160,
         120,
         av,
         "-c:v libaom-av1 -usage realtime -cpu-used 8 -g 12 -c:a libopus",
         {"libaom-av1", "libopus"},
         1,
         0},
        {"FLV H.264/AAC", "h264.flv", Video, 160, 120, av, x264 + "-bf 2 -c:a aac", {"libx264", "aac"}, 1, 0},
        {"WMA", "tone.wma", AudioOnly, 0, 0, kStereo, "-c:a wmav2", {"wmav2"}, 1, 0},
        {"AIFF", "tone.aiff", AudioOnly, 0, 0, kStereo, "-c:a pcm_s16be", {"pcm_s16be"}, 1, 0},
        {"Opus", "tone.opus", AudioOnly, 0, 0, kStereo, "-c:a libopus", {"libopus"}, 1, 0},
        {"M4A Apple Lossless", "alac.m4a", AudioOnly, 0, 0, kStereo, "-c:a alac", {"alac"}, 1, 0},
        {"WebP",
         "still.webp",
         Still,
         160,
         120,
         Pattern(160, 120, "25", "1"),
         "-frames:v 1 -quality 90",
         {"libwebp"},
         0,
         0},
        {"TGA", "still.tga", Still, 160, 120, Pattern(160, 120, "25", "1"), "-frames:v 1", {"targa"}, 0, 0},
        {"MOV with a timecode track",
         "timecode.mov",
         Video,
         160,
         120,
         av,
         x264 + "-c:a aac -timecode 01:00:00:00",
         {"libx264", "aac"},
         1,
         0},
    };
}

// Builds the whole list afresh on each call. It runs when the tests are registered, before ffmpeg
// has been asked anything, so rows with missing encoders are registered as well and skipped only
// when they run.
std::vector<Row> Rows()
{
    // Pattern first, tone second: the rows that write -map 0:v and -map 1:a depend on this order.
    const std::string av = Pattern(160, 120, "25", "1") + kTone;
    const std::string x264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
    std::vector<Row> rows;
    for (const std::vector<Row>& part :
         {CommonFormatRows(av, x264), OtherFormatAndStillRows(av, x264), ShapeAndMetadataRows(av, x264),
          QuirkAndMoreFormatRows(av, x264), CameraAndLosslessRows(av, x264)})
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

// The folder of the made files, removed at exit.
struct Folder
{
    MediaTest::Folder made{"solvane-formats"};
    // Bound to what made hands out. Members are initialised in the order they are declared, so
    // made has to stay above this line; a copied Folder would still refer to the original's text.
    const std::string& dir = made.Dir();
    std::string Path(const char* name) const { return made.Path(name); }
};

const Folder& Files()
{
    // Created on first use. The other statics of this file call Files() while they are being set
    // up, so this folder is finished before them and destroyed after them.
    static const Folder folder;
    return folder;
}

// The encoders this ffmpeg has, by name.
const std::set<std::string>& Encoders()
{
    // Runs ffmpeg once per process and keeps the answer, since it is asked again for every encoder
    // of every row. If ffmpeg prints nothing the set stays empty, and the rows are skipped rather
    // than failed.
    static std::set<std::string> names = [] {
        std::set<std::string> out;
        const std::string list = Files().Path("encoders.txt");
        Run("ffmpeg -hide_banner -encoders > '" + list + "' 2>/dev/null");
        std::istringstream in(ReadBytes(list));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string flags, name;
            // An encoder line looks like " V....D libx264 ...", with six flag characters and then
            // the name. Headings fail the length or lack a second word; the legend lines, such as
            // " V..... = Video", only add the name "=", which no row asks for.
            if (words >> flags >> name && flags.size() == 6)
                out.insert(name);
        }
        return out;
    }();
    return names;
}

// Returns the first encoder the row needs and ffmpeg lacks, or an empty string when the row can be
// made. MakeAll and the test both ask here, so a file that was left out is skipped and not
// reported as a failed ffmpeg run.
std::string MissingEncoder(const Row& row)
{
    for (const std::string& e : row.encoders) {
        if (!Encoders().count(e))
            return e;
    }
    return "";
}

// What ffprobe says about a file: "key=value" lines per section, and the
// presentation time of every picture of the first video stream.
struct Probe
{
    // The raw values of the first video stream, the first audio stream and the container. A map
    // stays empty when the file has no such section, and Number then answers NaN for each key.
    std::map<std::string, std::string> video, audio, format;
    // Pictures without a time are kept as NaN and not dropped, so the size of this list is still
    // the number of pictures ffmpeg decoded.
    std::vector<double> pictureTimes; // seconds, NaN when unknown
    double firstSound = NAN;          // seconds
    int64_t samples = 0;              // decoded by ffmpeg

    // Turns one value into a number, with NaN for a key that is missing, empty or "N/A". Callers
    // test for NaN to leave out a comparison that ffprobe gives no basis for.
    static double Number(const std::map<std::string, std::string>& m, const std::string& key)
    {
        auto it = m.find(key);
        if (it == m.end() || it->second == "N/A" || it->second.empty())
            return NAN;
        // Rates come as fractions and shapes as ratios, and both are divided out: "30000/1001"
        // gives about 29.97 and "4:3" about 1.333. "0/0", which ffprobe prints for an unknown
        // rate, gives NaN through the test of the denominator, whereas "0:1" gives 0.
        size_t slash = it->second.find_first_of("/:");
        if (slash != std::string::npos) {
            double den = atof(it->second.c_str() + slash + 1);
            return den != 0 ? atof(it->second.substr(0, slash).c_str()) / den : NAN;
        }
        return atof(it->second.c_str());
    }
};

// Parses what one ffprobe run printed: sections of "key=value" lines.
Probe ReadProbe(const std::string& path)
{
    // One block of ffprobe output. The kind is the whole opening line with its brackets, such as
    // "[STREAM]".
    struct Section
    {
        std::string kind;
        std::map<std::string, std::string> values;
    };
    // The sections are gathered first and sorted out afterwards, because a frame can only be
    // assigned once the stream indexes are known. That makes the order in which ffprobe prints
    // frames and streams irrelevant.
    std::vector<Section> sections;
    std::istringstream in(ReadBytes(path + ".probe"));
    std::string line;
    while (std::getline(in, line)) {
        // A closing line such as "[/FRAME]" is refused here and falls through to the branch below,
        // where it is dropped for want of an equals sign.
        if (line.size() > 2 && line[0] == '[' && line[1] != '/') {
            sections.push_back({line, {}});
        } else if (!sections.empty()) {
            // Split at the first equals sign, so a value may contain more of them. If a key comes
            // twice in a section, emplace keeps the first value.
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                sections.back().values.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
    }
    Probe p;
    // Kept as text, because they are only compared with the text of stream_index. An empty string
    // means that no stream of that kind has been met yet, which is also how the first one wins
    // over later ones.
    std::string videoIndex, audioIndex;
    for (const Section& sec : sections) {
        if (sec.kind == "[STREAM]") {
            auto type = sec.values.find("codec_type");
            if (type != sec.values.end() && type->second == "video" && videoIndex.empty()) {
                p.video = sec.values;
                videoIndex = sec.values.at("index");
            } else if (type != sec.values.end() && type->second == "audio" && audioIndex.empty()) {
                p.audio = sec.values;
                audioIndex = sec.values.at("index");
            }
        } else if (sec.kind == "[FORMAT]") {
            p.format = sec.values;
        }
    }
    for (const Section& sec : sections) {
        if (sec.kind != "[FRAME]")
            continue;
        // A frame without a stream index gets an empty one here, which matches neither stream
        // because both branches below demand a known index.
        const std::string index = sec.values.count("stream_index") ? sec.values.at("stream_index") : "";
        const double time = Probe::Number(sec.values, "best_effort_timestamp_time");
        if (!videoIndex.empty() && index == videoIndex) {
            p.pictureTimes.push_back(time);
        } else if (!audioIndex.empty() && index == audioIndex) {
            // A sound frame without a time leaves this at NaN, so the next frame gets its chance.
            // The result is the first time that is known.
            if (std::isnan(p.firstSound))
                p.firstSound = time;
            p.samples += static_cast<int64_t>(Probe::Number(sec.values, "nb_samples"));
        }
    }
    return p;
}

using MediaTest::TurnMp4;

// A video whose stream asks for a turn is handed on turned: its pictures and
// its description stand as players show them. (A photo's EXIF turn is only
// reported.)
int HandedTurn(const Row& row)
{
    // Everything that depends on the turn goes through this function: expected size, reference
    // name and filter. The phone photo has rotate 90 but gets 0 here, so it is compared with the
    // pattern as encoded.
    return row.kind == Video ? row.rotate : 0;
}
int ShownWidth(const Row& row)
{
    // The remainder is nonzero for 90 and 270, where the sides change places, and zero for 0 and
    // 180, where they stay.
    return HandedTurn(row) % 180 ? row.height : row.width;
}
int ShownHeight(const Row& row)
{
    return HandedTurn(row) % 180 ? row.width : row.height;
}

std::string ReferenceName(const Row& row)
{
    // MakeAll writes the picture under this name and CheckFirstPicture reads it back, so both must
    // build it here. The size in it is the one before the turn: a 160x120 row turned by 90 gives
    // "pattern-160x120-turn90.bgra".
    return "pattern-" + std::to_string(row.width) + "x" + std::to_string(row.height) +
           (HandedTurn(row) ? "-turn" + std::to_string(HandedTurn(row)) : std::string()) + ".bgra";
}

// The ffmpeg filter that turns the pattern as the row's file asks.
std::string TurnFilter(const Row& row)
{
    // The trailing spaces separate the filter from the option that MakeAll appends. Without a turn
    // the text is empty and the pattern is written as it is.
    switch (HandedTurn(row)) {
    case 90: return "-vf transpose=clock ";
    case 180: return "-vf hflip,vflip ";
    case 270: return "-vf transpose=cclock ";
    default: return "";
    }
}

// Row::patch is a plain function pointer that takes only a path, so each angle needs a function of
// its own.
bool TurnMp4By90(const std::string& path)
{
    return TurnMp4(path, 90);
}
bool TurnMp4By270(const std::string& path)
{
    return TurnMp4(path, 270);
}

// Phones mark a photo taken upright as "turn 90 degrees clockwise" in an
// EXIF orientation (6), in an APP1 segment after the start of the image.
bool AddExifOrientation(const std::string& path)
{
    std::string bytes = ReadBytes(path);
    // A JPEG begins with the bytes FF D8. Anything else is refused, since a segment inserted at
    // offset 2 would only damage it.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8)
        return false;
    // The length 0x22 is 34: its own two bytes, 6 for the "Exif" mark, 8 for the TIFF header, 2
    // for the entry count, 12 for the entry and 4 for the end of the directory. It does not count
    // the FF E1 marker. "II" makes the numbers after it little-endian, though the segment length
    // itself is big-endian. Adding an entry means changing both the count and the length.
    const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0,
                                  0,    'I',  'I',  0x2A, 0,   8,   0,   0,   0, // TIFF header, first IFD at 8
                                  1,    0,                                       // one entry
                                  0x12, 0x01, 3,    0,    1,   0,   0,   0,      // orientation, SHORT, one value
                                  6,    0,    0,    0,                           // 6: turn 90 degrees clockwise
                                  0,    0,    0,    0};                          // no next IFD
    // Goes in directly after the start mark and ahead of the segments ffmpeg wrote, which move
    // back unchanged.
    bytes.insert(2, reinterpret_cast<const char*>(exif), sizeof(exif));
    return WriteBytes(path, bytes);
}

// Makes every row's file and probes it, all rows at once (the ffmpeg runs
// in parallel); the rows whose encoders are missing are left out.
const std::string& MakeAll()
{
    // Done once per process; later tests only read the stored result. An empty string means
    // success, and any other text makes each test fail at its first assertion, even when only one
    // file could not be changed.
    static std::string result = [] {
        if (Files().dir.empty())
            return std::string("no temporary folder");
        // Everything runs inside the folder, so the commands can use bare file names. The brackets
        // keep the background jobs in the same shell as the closing wait, which is what lets Run
        // return only when they have ended.
        std::string script = "cd '" + Files().dir + "' && (";
        // Many rows share a size and a turn, and so a reference. Remembering the names starts one
        // job for each; otherwise several background jobs would write the same file at the same
        // time.
        std::set<std::string> references;
        for (const Row& row : Rows()) {
            if (!MissingEncoder(row).empty())
                continue;
            // Quoted for the shell, since one of the names contains spaces. The suffixes .log and
            // .probe are added behind the closing quote and still belong to the same word.
            const std::string file = std::string("'") + row.file + "'";
            // Each row is one background job in which ffprobe starts only if ffmpeg succeeded. The
            // ffmpeg messages go to the row's own .log, which the test prints when the file is
            // missing. -count_packets supplies the nb_read_packets that CheckPackets compares
            // with.
            script +=
                " (ffmpeg -nostdin -v error -y " + row.inputs + row.outputs + " " + file + " > " + file +
                ".log 2>&1 && ffprobe -v error -count_packets -show_entries stream=index,codec_type,"
                "width,height,sample_aspect_ratio,avg_frame_rate,r_frame_rate,duration,sample_rate,channels,"
                "nb_read_packets,field_order,start_time:"
                "format=duration,start_time,format_name:frame=stream_index,best_effort_timestamp_time,nb_samples " +
                file + " > " + file + ".probe 2>&1) &";
            // The first picture of the pattern, as BGRA, once per size.
            if (row.kind != AudioOnly && references.insert(ReferenceName(row)).second)
                script += " ffmpeg -nostdin -v error -y " + Pattern(row.width, row.height, "25", "1") +
                          TurnFilter(row) + "-frames:v 1 -pix_fmt bgra -f rawvideo " + ReferenceName(row) + " &";
        }
        script += " wait )";
        Run(script);
        // Changes come after the wait, when the files are complete. The probe has already run by
        // then, so it describes each file before its change; the checks take the turn from the row
        // and not from ffprobe.
        for (const Row& row : Rows()) {
            if (row.patch && MissingEncoder(row).empty() && !row.patch(Files().Path(row.file)))
                return std::string("could not change ") + row.file;
        }
        return std::string();
    }();
    return result;
}

// Releases the importer when the scope ends, also when an ASSERT leaves the test early. A null
// importer is allowed, so the result can be stored first and checked afterwards. It must not be
// copied, or both copies would release.
struct ImporterHolder
{
    IAVImporter* importer;
    ~ImporterHolder()
    {
        if (importer)
            importer->Release();
    }
};

// The same for a source. In the test it is declared after the importer's holder and is therefore
// released before it.
struct SourceHolder
{
    IAVSource* source;
    ~SourceHolder()
    {
        if (source)
            source->Release();
    }
};

// Copies the picture in its own layout, plane after plane, without conversion. CheckSeeks compares
// these bytes, so they must depend on the picture alone.
std::vector<unsigned char> Pixels(IRawVideoFrame* frame)
{
    std::vector<unsigned char> out;
    for (unsigned p = 0; p < frame->GetBufferCount(); ++p) {
        unsigned line = 0, pitch = 0, rows = 0;
        unsigned char* data = frame->GetBuffer(p, &line, &pitch, &rows);
        // Only the first line bytes of each row are taken; the rest up to pitch is padding whose
        // content may differ between two decodes of the same picture. A plane without data is
        // passed over.
        for (unsigned r = 0; data && r < rows; ++r)
            out.insert(out.end(), data + r * pitch, data + r * pitch + line);
    }
    return out;
}

// The largest difference of a 4x4 grid of block means (per colour) between
// the picture converted to BGRA and the encoded pattern; a wrong layout,
// pitch or colour order moves the means far more than any codec does.
double PatternDistance(IRawVideoFrame* frame, const std::string& referencePath, std::string& why)
{
    unsigned w = 0, h = 0;
    frame->GetDimension(&w, &h);
    const std::string ref = ReadBytes(referencePath);
    // The reference is written without padding at four bytes a pixel, so a 160x120 picture must
    // have exactly 76800 bytes. A picture handed on with its sides unswapped has the same byte
    // count and is caught by the block means instead.
    if (ref.size() != static_cast<size_t>(w) * h * 4) {
        why = "the reference picture is missing or of another size";
        // Far above what a difference of bytes can reach, so it fails the caller's limit and why
        // tells the reason.
        return 1e9;
    }
    // The result is compared byte by byte with ffmpeg's bgra output, so the check holds only while
    // PIXEL_FORMAT_RGBA32 stores blue first.
    Moorland::IImageConverter* converter = CreateImageConverter(Moorland::PIXEL_FORMAT_RGBA32);
    if (!converter) {
        why = "no converter: " + LastMessage();
        return 1e9;
    }
    IRawVideoFrame* bgra = converter->Convert(frame);
    if (!bgra) {
        why = "conversion failed: " + LastMessage();
        converter->Release();
        return 1e9;
    }
    unsigned line = 0, pitch = 0, rows = 0, cw = 0, ch = 0;
    const unsigned char* data = bgra->GetBuffer(0, &line, &pitch, &rows);
    bgra->GetDimension(&cw, &ch);
    double worst = 0;
    // A size or row length that does not fit sets worst to 1e9, and the loop below then does not
    // start, so no bytes outside the converted picture are read.
    if (cw != w || ch != h || line < w * 4) {
        why = "the converted picture has another size";
        worst = 1e9;
    }
    for (unsigned by = 0; worst < 1e9 && by < 4; ++by) {
        for (unsigned bx = 0; bx < 4; ++bx) {
            double got[3] = {0, 0, 0}, want[3] = {0, 0, 0};
            unsigned n = 0;
            // Computing both edges with the same integer division leaves no gap or overlap. A
            // height of 241 gives the edges 0, 60, 120, 180 and 241, so the last block is one row
            // taller.
            for (unsigned y = by * h / 4; y < (by + 1) * h / 4; ++y) {
                for (unsigned x = bx * w / 4; x < (bx + 1) * w / 4; ++x, ++n) {
                    for (int c = 0; c < 3; ++c) {
                        // The converted picture advances by its pitch, the reference by exactly w
                        // pixels. Only three bytes are summed; the fourth, alpha, is left out. The
                        // reference bytes need the cast because char may be signed.
                        got[c] += data[y * pitch + x * 4 + c];
                        want[c] += static_cast<unsigned char>(ref[(y * w + x) * 4 + c]);
                    }
                }
            }
            // A side shorter than four pixels gives empty blocks, and the test of n keeps them
            // from dividing by zero. For 160x120 each mean covers 40 by 30, or 1200 pixels.
            for (int c = 0; n && c < 3; ++c)
                worst = std::max(worst, std::fabs(got[c] - want[c]) / n);
        }
    }
    // Released only now, after the last read of the picture it produced.
    converter->Release();
    return worst;
}

// Counts 16-bit stereo samples and keeps their peak.
void Listen(IRawAudioFrame* frame, int64_t& count, int& peak)
{
    // An ASSERT that fails here returns from this function alone; the test carries on with the
    // next block, already marked as failed.
    ASSERT_EQ(frame->GetSampleFormat(), Moorland::QUENTA_SAMPLE_S16);
    ASSERT_EQ(frame->GetChannels(), 2);
    count += frame->GetSampleCount();
    unsigned size = 0;
    const unsigned char* data = frame->GetBuffer(0, &size);
    ASSERT_TRUE(data || frame->GetSampleCount() == 0);
    // Four bytes make one sample: two channels of two bytes each. The size is checked before the
    // loop reads that far.
    ASSERT_GE(size, frame->GetSampleCount() * 4u);
    // Steps through the values of both channels alike, so a tone in only one of them still raises
    // the peak. Widening to int before abs matters for -32768, which has no positive counterpart
    // in 16 bits.
    for (unsigned i = 0; i + 1 < frame->GetSampleCount() * 4u; i += 2) {
        int16_t v = 0;
        memcpy(&v, data + i, 2);
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
}

// Gives the first stream of the type in file order, or null. The pointer leads into the movie's
// own array, which CheckOtherSoundTracks uses to recognise the track by its address.
const Moorland::StreamInfo* FirstStream(const Moorland::MovieInfo* movie, int type)
{
    for (uint32_t i = 0; i < movie->streamCount; ++i)
        if (movie->streams[i].type == type)
            return &movie->streams[i];
    return nullptr;
}

// Returns null both at the end of the pictures and on a failed read; callers treat either as a
// missing picture.
IRawVideoFrame* NextVideo(IAVSource* source)
{
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    if (!source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadVideoOnly))
        return nullptr;
    return video;
}

// The description against ffprobe. ASF states one play length for the
// whole file, which ffprobe gives each stream as its duration and adds the
// latest stream's start to for the file's: each stream ends there on the
// file's clock.
void CheckDescription(const Row& row, const Probe& probe, IAVImporter* importer, const Moorland::MovieInfo* movie,
                      const Moorland::StreamInfo* vs, const Moorland::StreamInfo* as)
{
    std::string rotate;
    for (uint32_t i = 0; i < movie->metaDataCount; ++i) {
        // A turn of zero is expected as no text at all, so an importer that reported "0" would
        // fail. An entry without a value counts as absent.
        if (movie->metaData[i].name && strcmp(movie->metaData[i].name, "rotate") == 0)
            rotate = movie->metaData[i].value ? movie->metaData[i].value : "";
    }
    EXPECT_EQ(rotate, row.rotate ? std::to_string(row.rotate) : "") << "turn";
    if (vs && row.kind == Video) {
        auto* ext = static_cast<Moorland::IMovieInfoExt*>(importer->GetInterface("IMovieInfoExt"));
        ASSERT_NE(ext, nullptr);
        const char* interlaced = ext->GetValue("is_interlace");
        ASSERT_NE(interlaced, nullptr);
        // ffprobe names the field order with two letters, such as "tt" for top field first.
        // "progressive", "unknown" or no entry at all count as not interlaced.
        const auto order = probe.video.find("field_order");
        const bool fields = order != probe.video.end() && (order->second == "tt" || order->second == "bb" ||
                                                           order->second == "tb" || order->second == "bt");
        EXPECT_EQ(atoi(interlaced) != 0, fields) << "interlaced";
    }
    int audioTracks = 0;
    for (uint32_t i = 0; i < movie->streamCount; ++i)
        audioTracks += movie->streams[i].type == Moorland::StreamTypeAudio;
    EXPECT_EQ(audioTracks, row.audioTracks);
    const auto formatName = probe.format.find("format_name");
    const bool asf = formatName != probe.format.end() && formatName->second == "asf";
    // One picture at 25 a second, kept as the tolerance for files without video; a video row
    // replaces it with its own interval below.
    double frameSeconds = 0.04;
    if (vs) {
        EXPECT_EQ(vs->width, ShownWidth(row));
        EXPECT_EQ(vs->height, ShownHeight(row));
        const bool quarter = HandedTurn(row) % 180 != 0;
        // ffprobe reports the size as stored, so after a quarter turn the importer's width has to
        // match the stored height. This ties the expectation to the file as well as to the row.
        EXPECT_EQ(vs->width, static_cast<int>(Probe::Number(probe.video, quarter ? "height" : "width")));
        EXPECT_EQ(vs->height, static_cast<int>(Probe::Number(probe.video, quarter ? "width" : "height")));
        // The shape of a sample turns along with the picture: 4:3 samples become 3:4 after a
        // quarter turn.
        double sar = Probe::Number(probe.video, "sample_aspect_ratio");
        if (quarter && sar > 0)
            sar = 1.0 / sar;
        // aspect packs two 16-bit numbers, horizontal above vertical. 0x00040003 means 4:3, about
        // 1.333; if either half is zero no shape is stated, and the samples count as square.
        const bool square = vs->aspect < 0x10000 || (vs->aspect & 0xFFFF) == 0;
        const double gotSar = square ? 1.0 : static_cast<double>(vs->aspect >> 16) / (vs->aspect & 0xFFFF);
        EXPECT_NEAR(gotSar, std::isnan(sar) || sar == 0 ? 1.0 : sar, 1e-3) << "sample aspect";
        if (row.kind == Video) {
            // The average comes first because it also fits a variable rate. Where ffprobe has
            // none, r_frame_rate takes its place.
            double rate = Probe::Number(probe.video, "avg_frame_rate");
            if (std::isnan(rate) || rate <= 0)
                rate = Probe::Number(probe.video, "r_frame_rate");
            const uint32_t den = Moorland::FrameRateDen(vs->frameRate);
            ASSERT_GT(den, 0u) << "no frame rate";
            const double gotRate = static_cast<double>(Moorland::FrameRateNum(vs->frameRate)) / den;
            // One percent tells 25 from 24, which are four percent apart, but accepts a rounded
            // rate such as 30 for 29.97.
            EXPECT_NEAR(gotRate, rate, rate * 0.01) << "frame rate";
            frameSeconds = 1.0 / rate;
            const double seconds =
                Probe::Number(probe.video, "duration") - (asf ? Probe::Number(probe.video, "start_time") : 0.0);
            // Containers that keep no length per stream give NaN here, and the comparison is left
            // out. Otherwise the slack is one picture and a millisecond, 0.041 s at 25 pictures a
            // second.
            if (!std::isnan(seconds)) {
                EXPECT_NEAR(vs->duration, seconds, frameSeconds + 1e-3) << "video duration";
            }
        }
    }
    if (as) {
        EXPECT_EQ(as->sampleRate, static_cast<int>(Probe::Number(probe.audio, "sample_rate")));
        EXPECT_EQ(as->channels, static_cast<int>(Probe::Number(probe.audio, "channels")));
        double seconds = Probe::Number(probe.audio, "duration");
        // A transport or program stream states no lengths: ffprobe's is
        // FFmpeg's estimate from the times it met, which leaves out the
        // frames of the last packet. The sound lasts what its samples do.
        const bool estimated =
            formatName != probe.format.end() && (formatName->second == "mpegts" || formatName->second == "mpeg");
        // 44100 decoded samples at 44100 Hz make one second, whatever length ffprobe estimated.
        if (estimated && probe.samples > 0 && as->sampleRate > 0)
            seconds = static_cast<double>(probe.samples) / as->sampleRate;
        if (!std::isnan(seconds)) {
            EXPECT_NEAR(as->duration, seconds, 0.05) << "audio duration";
        }
    }
    const double fileSeconds = asf ? Probe::Number(probe.video.empty() ? probe.audio : probe.video, "duration")
                                   : Probe::Number(probe.format, "duration");
    if (row.kind != Still && !std::isnan(fileSeconds)) {
        EXPECT_NEAR(importer->GetMovieDuration(movie->id) / 1000.0, fileSeconds, frameSeconds + 1e-3)
            << "movie duration";
    }
}

// The packets for a remux: as many as the file holds, and after a seek
// the first picture is a key frame at or before the asked time.
void CheckPackets(const Probe& probe, IAVImporter* importer, const Moorland::MovieInfo* movie,
                  const Moorland::StreamInfo* vs, const Moorland::StreamInfo* as, const std::vector<int>& times)
{
    const size_t n = times.size();
    // With sound absent only one id is passed on, so the -1 merely fills the array. The picture's
    // id comes first, which the counting below depends on.
    const int ids[2] = {vs->id, as ? as->id : -1};
    std::unique_ptr<Moorland::IAVCompressedSource, void (*)(Moorland::IAVCompressedSource*)> packets(
        importer->CreatePacketSource(movie->id, as ? 2 : 1, ids),
        [](Moorland::IAVCompressedSource* p) { p->Release(); });
    ASSERT_NE(packets, nullptr) << LastMessage();
    int64_t count[2] = {0, 0};
    int id = -1;
    // ReadPacket also says through id which stream the packet belongs to. Packets of streams that
    // were not asked for must not turn up.
    while (Moorland::ICompressedFrame* packet = packets->ReadPacket(&id, nullptr)) {
        ASSERT_TRUE(id == ids[0] || id == ids[1]);
        ++count[id == ids[0] ? 0 : 1];
        EXPECT_GT(packet->GetSize(), 0u);
    }
    EXPECT_EQ(count[0], static_cast<int64_t>(Probe::Number(probe.video, "nb_read_packets"))) << "picture packets";
    if (as) {
        EXPECT_EQ(count[1], static_cast<int64_t>(Probe::Number(probe.audio, "nb_read_packets"))) << "sound packets";
    }
    // The middle picture: of 25 at 40 ms steps it is number 12, at 480 ms.
    const uint32_t target = static_cast<uint32_t>(times[n / 2]);
    ASSERT_TRUE(packets->Seek(target)) << LastMessage();
    Moorland::ICompressedFrame* packet = nullptr;
    // Sound packets may come first after the seek, so they are passed over until a picture packet
    // appears or the file ends.
    while ((packet = packets->ReadPacket(&id, nullptr)) && id != ids[0]) {
    }
    ASSERT_NE(packet, nullptr) << "no picture after a packet seek";
    EXPECT_TRUE(packet->IsKeyFrame());
    // Packet times count in units of 100 ns, 10000 to the millisecond, and one millisecond is
    // allowed for rounding. A seek to 480 ms accepts a key frame up to 4810000.
    EXPECT_LE(packet->GetPresentTimeStamp(), static_cast<int64_t>(target) * 10000 + 10000);
}

// The multi-stream source decoding both: the same pictures at the same
// times, and the same sound.
void CheckMultiSource(IAVImporter* importer, const Moorland::MovieInfo* movie, const Moorland::StreamInfo* vs,
                      const Moorland::StreamInfo* as, const std::vector<int>& times, int64_t samples)
{
    // times and samples come from the straight decode through the ordinary source, which serves as
    // the reference here; its own check against ffprobe has been made by then.
    const size_t n = times.size();
    Moorland::SMItemInfo items[2];
    items[0].nStreamID = vs->id;
    items[0].eStreamType = Moorland::StreamTypeVideo;
    if (as) {
        items[1].nStreamID = as->id;
        items[1].eStreamType = Moorland::StreamTypeAudio;
    }
    std::unique_ptr<Moorland::IAVSource2, void (*)(Moorland::IAVSource2*)> multi(
        importer->CreateMultiSource(movie->id, items, as ? 2 : 1), [](Moorland::IAVSource2* m) { m->Release(); });
    ASSERT_NE(multi, nullptr) << LastMessage();
    std::vector<int> multiTimes;
    int64_t multiSamples = 0;
    Moorland::FrameInfo info{};
    while (multi->ReadFrame(&info, 0, 0)) {
        ASSERT_NE(info.frame, nullptr);
        ASSERT_FALSE(info.compressed);
        // The type decides which kind of frame the pointer is cast to, so it has to be read first.
        if (info.type == Moorland::StreamTypeVideo)
            multiTimes.push_back(static_cast<IRawVideoFrame*>(info.frame)->GetTimeStamp());
        else
            multiSamples += static_cast<IRawAudioFrame*>(info.frame)->GetSampleCount();
    }
    EXPECT_EQ(multiTimes, times) << "pictures of the multi-stream source";
    if (as) {
        EXPECT_EQ(multiSamples, samples) << "sound of the multi-stream source";
    }
    // The loop above has read to the end, so the first of these seeks also has to bring the source
    // back from there. The second index needs at least two pictures.
    for (size_t index : {n / 2, n - 2}) {
        ASSERT_TRUE(multi->Seek(static_cast<uint32_t>(times[index]))) << LastMessage();
        bool got = false;
        while ((got = multi->ReadFrame(&info, 0, 0)) && info.type != Moorland::StreamTypeVideo) {
        }
        ASSERT_TRUE(got) << "no picture after a multi-stream seek to picture " << index;
        EXPECT_EQ(static_cast<IRawVideoFrame*>(info.frame)->GetTimeStamp(), times[index])
            << "multi-stream seek to picture " << index;
    }
}

// A second sound track reads on its own.
void CheckOtherSoundTracks(IAVImporter* importer, const Moorland::MovieInfo* movie, const Moorland::StreamInfo* as)
{
    // With a single sound track the loop finds nothing to do, so the test can call this for every
    // file with pictures.
    for (uint32_t i = 0; i < movie->streamCount; ++i) {
        const Moorland::StreamInfo& other = movie->streams[i];
        if (other.type != Moorland::StreamTypeAudio || &other == as)
            continue;
        // The -1 asks for no video stream, which leaves this track as the only one read.
        SourceHolder second{importer->CreateSource(movie->id, -1, other.id)};
        ASSERT_NE(second.source, nullptr) << LastMessage();
        int64_t count = 0;
        int rate = 0;
        IRawAudioFrame* audio = nullptr;
        IRawVideoFrame* video = nullptr;
        while (second.source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadAudioOnly)) {
            ASSERT_NE(audio, nullptr);
            EXPECT_EQ(audio->GetChannels(), other.channels);
            rate = audio->GetSampleRate();
            count += audio->GetSampleCount();
        }
        // If no block was read the rate is still 0, and this assertion stops before the division
        // below.
        ASSERT_EQ(rate, other.sampleRate);
        EXPECT_NEAR(count / static_cast<double>(rate), other.duration, 0.1) << "second track";
    }
}

// Seeks to the middle and near the end land on the exact picture.
void CheckSeeks(IAVSource* source, const Moorland::StreamInfo* as, const std::vector<int>& times,
                const std::vector<std::vector<unsigned char>>& pictures, int64_t firstAudio)
{
    const size_t n = times.size();
    // Past the end: the last picture is the one shown there.
    struct SeekCase
    {
        uint32_t ms;
        size_t index;
    };
    // With 25 pictures at 40 ms steps these are 480, 920, 960, 40 and 5960 ms. The fourth goes
    // backwards almost to the start, right after the last picture. At least two pictures are
    // needed for the indexes to hold.
    const SeekCase seeks[] = {{static_cast<uint32_t>(times[n / 2]), n / 2},
                              {static_cast<uint32_t>(times[n - 2]), n - 2},
                              {static_cast<uint32_t>(times[n - 1]), n - 1},
                              {static_cast<uint32_t>(times[1]), 1},
                              {static_cast<uint32_t>(times[n - 1]) + 5000, n - 1}};
    for (const SeekCase& c : seeks) {
        const size_t index = c.index;
        ASSERT_TRUE(source->Seek(c.ms)) << LastMessage();
        IRawVideoFrame* f = NextVideo(source);
        ASSERT_NE(f, nullptr) << "seek to " << c.ms;
        EXPECT_EQ(f->GetTimeStamp(), times[index]) << "seek to picture " << index;
        // The time alone could be right on a wrongly decoded picture, for example when a seek
        // leaves out the pictures it depends on. Comparing all bytes with the straight decode
        // shows that.
        EXPECT_TRUE(Pixels(f) == pictures[index]) << "seek to picture " << index;
        if (!as)
            continue;
        // The sound after a seek is the block that holds the time, or the
        // first one when the sound starts later.
        IRawAudioFrame* audio = nullptr;
        IRawVideoFrame* video = nullptr;
        // Picture times are in milliseconds and sound times in units of 100 ns, so 480 ms becomes
        // 4800000.
        const int64_t target = static_cast<int64_t>(c.ms) * 10000;
        if (!source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadAudioOnly) || !audio)
            continue; // the sound ends before the picture
        // Only the seek five seconds past the end can break this: 5960 is not below 960 + 1000.
        // There no sound block may be delivered at all.
        EXPECT_LT(c.ms, times[n - 1] + 1000) << "sound past the end of the file";
        // With the next line this brackets the asked time: the block starts no later than it and
        // ends after it, give or take a millisecond. When the sound begins later than the target,
        // its very first block is the one accepted.
        EXPECT_LE(audio->GetTimeStamp(), std::max(target, firstAudio) + 10000) << "sound after seek " << index;
        EXPECT_GT(audio->GetTimeStamp() + audio->GetDuration(), target - 10000) << "sound after seek " << index;
    }
}

// Sound alone: a seek gives the block that holds the asked time.
void CheckSoundOnlySeek(IAVSource* source)
{
    // The sound-only rows last one second, so this is their middle. The source has just been read
    // to its end and has to go back.
    ASSERT_TRUE(source->Seek(500)) << LastMessage();
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    ASSERT_TRUE(source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadAudioOnly));
    ASSERT_NE(audio, nullptr);
    EXPECT_LE(audio->GetTimeStamp(), 5000000 + 10000);
    EXPECT_GT(audio->GetTimeStamp() + audio->GetDuration(), 5000000 - 10000);
}

// The first picture: the pattern, shown at the stream's shape.
void CheckFirstPicture(const Row& row, const Moorland::StreamInfo* vs, IRawVideoFrame* video)
{
    std::string why;
    // The limit is a mean difference of 24 on a scale of 255 for the worst block and colour, which
    // leaves room for lossy codecs.
    EXPECT_LE(PatternDistance(video, Files().Path(ReferenceName(row).c_str()), why), 24.0)
        << "first picture unlike the pattern " << why;
    // The display ratio is the width times the sample shape over the height. For the 4:3 samples
    // 160 * 1.333 / 120 gives about 1.778, and for the row turned by 90 it is 120 / 160, or 0.75.
    EXPECT_NEAR(video->GetDAR(),
                ShownWidth(row) *
                    (vs->aspect >= 0x10000 && (vs->aspect & 0xFFFF)
                         ? static_cast<double>(vs->aspect >> 16) / (vs->aspect & 0xFFFF)
                         : 1.0) /
                    ShownHeight(row),
                1e-3);
}

class SolvaneFormats : public ::testing::TestWithParam<Row>
{
};

TEST_P(SolvaneFormats, OpensDecodesConvertsAndSeeks)
{
    const Row& row = GetParam();
    ASSERT_EQ(MakeAll(), "");
    const std::string missing = MissingEncoder(row);
    // Has to come before the file is looked for, because MakeAll did not make it.
    if (!missing.empty())
        GTEST_SKIP() << row.name << ": this ffmpeg has no \"" << missing << "\" encoder";
    const std::string path = Files().Path(row.file);
    ASSERT_TRUE(std::ifstream(path).good()) << "ffmpeg could not make " << row.file << ": " << ReadBytes(path + ".log");
    const Probe probe = ReadProbe(path);

    // Locals are destroyed in reverse order, so the source goes first, then the importer and the
    // manager last. Keep the declarations in this order.
    ManagerHolder manager;
    EXPECT_TRUE(manager->CanImportFile(path.c_str())) << LastMessage();
    ImporterHolder importer{manager->CreateImporter(path.c_str())};
    ASSERT_NE(importer.importer, nullptr) << LastMessage();
    ASSERT_GE(importer.importer->GetMovieCount(), 1u);
    const Moorland::MovieInfo* movie = importer.importer->GetMovieInfoAt(0);
    ASSERT_NE(movie, nullptr);
    const Moorland::StreamInfo* vs = FirstStream(movie, Moorland::StreamTypeVideo);
    const Moorland::StreamInfo* as = FirstStream(movie, Moorland::StreamTypeAudio);
    // Both directions are checked: a stream that is expected must be there, and one that is not
    // expected must not. After this, vs and as being null is a reliable sign of what the row
    // holds.
    ASSERT_EQ(vs != nullptr, row.kind != AudioOnly);
    ASSERT_EQ(as != nullptr, row.audioTracks > 0);

    CheckDescription(row, probe, importer.importer, movie, vs, as);
    // An ASSERT inside a helper leaves only the helper. Without this test the body would go on
    // with results that have already been found unusable.
    if (HasFatalFailure())
        return;

    // A straight decode of everything, read the way the transcode loop does.
    SourceHolder source{importer.importer->CreateSource(movie->id, vs ? vs->id : -1, as ? as->id : -1)};
    // One resampler takes the sound of the whole file, block after block, and is flushed after the
    // loop. It may hold samples back between blocks, so the count is compared only at the end.
    std::unique_ptr<Moorland::IAudioResampler, void (*)(Moorland::IAudioResampler*)> toCd(
        CreateAudioResampler(Moorland::QUENTA_SAMPLE_S16, 48000, 2, 0, 0, 0, 0, 0),
        [](Moorland::IAudioResampler* r) { r->Release(); });
    ASSERT_NE(toCd, nullptr);
    int64_t cdSamples = 0;
    int cdPeak = 0;
    std::unique_ptr<Moorland::IImageConverter, void (*)(Moorland::IImageConverter*)> toBgra(
        CreateImageConverter(Moorland::PIXEL_FORMAT_RGBA32), [](Moorland::IImageConverter* c) { c->Release(); });
    ASSERT_NE(toBgra, nullptr);
    ASSERT_NE(source.source, nullptr) << LastMessage();
    // Each picture is kept in its decoded layout for the comparison after seeks. The small sizes
    // make this affordable: 160x120 in 4:2:0 is 28800 bytes a picture.
    std::vector<std::vector<unsigned char>> pictures;
    std::vector<int> times;
    // INT64_MIN stands for no sound yet. It lies below every real time, so the first block passes
    // the ordering check even if its time is negative.
    int64_t firstAudio = INT64_MIN, lastAudio = INT64_MIN, samples = 0;
    int sampleRate = 0;
    int mode = Moorland::AVReadBoth;
    // The bound keeps a source that never reports its end from hanging the test; the counts
    // compared afterwards would then not match.
    for (int guard = 0; guard < 100000; ++guard) {
        IRawAudioFrame* audio = nullptr;
        IRawVideoFrame* video = nullptr;
        if (!source.source->ReadFrames(&audio, &video, nullptr, mode))
            break;
        if (video) {
            if (row.layout >= 0) {
                EXPECT_EQ(video->GetPixelFormat(), static_cast<unsigned>(row.layout)) << "pixel layout";
            }
            if (pictures.empty())
                CheckFirstPicture(row, vs, video);
            if (!times.empty()) {
                // Strictly later, so a picture that is delivered twice or out of order fails here,
                // at the place where it happens.
                EXPECT_GT(video->GetTimeStamp(), times.back()) << "picture " << times.size();
            }
            times.push_back(video->GetTimeStamp());
            unsigned w = 0, h = 0, cw = 0, ch = 0;
            video->GetDimension(&w, &h);
            // Each picture is converted, not only the first, to show that one converter keeps
            // working through the whole file.
            IRawVideoFrame* bgra = toBgra->Convert(video);
            ASSERT_NE(bgra, nullptr) << "picture " << times.size() << ": " << LastMessage();
            bgra->GetDimension(&cw, &ch);
            EXPECT_TRUE(cw == w && ch == h) << "picture " << times.size();
            pictures.push_back(Pixels(video));
            if (row.kind == Still)
                break;
        }
        if (audio) {
            if (firstAudio == INT64_MIN)
                firstAudio = audio->GetTimeStamp();
            EXPECT_GT(audio->GetTimeStamp(), lastAudio);
            lastAudio = audio->GetTimeStamp();
            samples += audio->GetSampleCount();
            sampleRate = audio->GetSampleRate();
            EXPECT_EQ(audio->GetChannels(), as->channels);
            IRawAudioFrame* cd = toCd->Convert(audio);
            ASSERT_NE(cd, nullptr) << LastMessage();
            Listen(cd, cdSamples, cdPeak);
        }
        const int lastVideoMs = times.empty() ? 0 : times.back();
        // With both streams present the one that lags is read next: after a picture at 40 ms and
        // sound at 23 ms comes sound, and on a tie a picture. Before any sound, lastAudio is
        // hugely negative, so sound is asked for right after the first picture.
        mode = vs && as ? (lastVideoMs > lastAudio / 10000 ? Moorland::AVReadAudioOnly : Moorland::AVReadVideoOnly)
                        : Moorland::AVReadBoth;
        if (source.source->IsEndOfStream())
            break;
    }

    if (row.kind == Still) {
        ASSERT_EQ(times.size(), 1u) << "no picture";
        return;
    }
    // ffprobe gives times on the file's own clock, while the importer's count from the start. If a
    // file starts at 1.4 s, a picture at 1.44 s is expected at 40 ms.
    const double start =
        std::isnan(Probe::Number(probe.format, "start_time")) ? 0 : Probe::Number(probe.format, "start_time");
    if (as) {
        ASSERT_GT(sampleRate, 0);
        // No tolerance here: exactly the samples that ffmpeg decodes.
        EXPECT_EQ(samples, probe.samples) << "sound decoded";
        // Every sample layout and channel set resamples into 16-bit stereo
        // at 48 kHz, the tone audible and none of it lost.
        IRawAudioFrame* rest = toCd->Flush();
        ASSERT_NE(rest, nullptr) << LastMessage();
        Listen(rest, cdSamples, cdPeak);
        // 44100 samples at 44100 Hz should give 48000, and 64 samples either way are about 1.3 ms.
        EXPECT_NEAR(static_cast<double>(cdSamples), samples * 48000.0 / sampleRate, 64.0) << "resampled sound";
        EXPECT_GT(cdPeak, 1000) << "resampled sound is silent";
        // Decoders drop their priming (two blocks of Windows Media sound, the
        // encoder delay of AAC without an edit list), hence the slack.
        EXPECT_NEAR(samples / static_cast<double>(sampleRate), as->duration, 0.1) << "sound against its duration";
        if (!std::isnan(probe.firstSound)) {
            EXPECT_NEAR(firstAudio / 10000.0, (probe.firstSound - start) * 1000.0, 1.01) << "first sound";
        }
        // Checked against the row as well as ffprobe, so that a delay which both readers
        // overlooked would still be noticed.
        if (row.audioStartMs > 0) {
            EXPECT_NEAR(firstAudio / 10000.0, static_cast<double>(row.audioStartMs), 30.0) << "first sound";
        }
    }
    if (as && !vs) {
        CheckSoundOnlySeek(source.source);
        if (HasFatalFailure())
            return;
    }
    if (!vs)
        return;
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(times.size(), probe.pictureTimes.size()) << "pictures decoded";
    for (size_t i = 0; i < times.size(); ++i) {
        if (!std::isnan(probe.pictureTimes[i])) {
            // The importer's times are whole milliseconds, so a picture at 33.37 ms may come as 33
            // or 34.
            EXPECT_NEAR(times[i], (probe.pictureTimes[i] - start) * 1000.0, 1.01) << "picture " << i;
        }
    }

    // Reuses the source that has just been read to its end, with the pictures and times gathered
    // on the way. The checks after it open sources of their own on the same importer.
    CheckSeeks(source.source, as, times, pictures, firstAudio);
    if (HasFatalFailure())
        return;

    CheckPackets(probe, importer.importer, movie, vs, as, times);
    if (HasFatalFailure())
        return;

    CheckMultiSource(importer.importer, movie, vs, as, times, samples);
    if (HasFatalFailure())
        return;

    CheckOtherSoundTracks(importer.importer, movie, as);
}

INSTANTIATE_TEST_SUITE_P(Media, SolvaneFormats, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // GoogleTest allows only letters, digits and underscores in such a
                             // name and wants each one unique. "h264-10.mp4" becomes
                             // "h264_10_mp4", so two files that differ only in punctuation would
                             // clash.
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace

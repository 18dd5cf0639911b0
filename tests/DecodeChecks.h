#pragma once

// What the ffmpeg program would say of an output, answered in the test's
// own process with FFmpeg's libraries (not with the project's reader, so
// that a check stays independent of the code it checks): a picture in gray,
// a decode to nothing with the program's words and status, the hashes of
// the streams and packets it copies. A table asks this of every output; an
// ffmpeg process spends most of a second loading its libraries for each.
// Where the process can't answer as the program would, the program is run.

#include "RunProgram.h"

#include <string>
#include <vector>

namespace MediaTest {

// The picture `number` (from 0) of a file's pictures in gray, a byte a
// pixel, line after line: what `ffmpeg -i <path> -vf "select='eq(n\,<number>)'"
// -frames:v 1 -f rawvideo -pix_fmt gray` writes, the same decoder's picture
// converted by the same scaler the same way. Empty where ffmpeg writes
// nothing (no such picture, a file it can't read). false, `pixels` left
// alone, for a file ffmpeg would turn (a display matrix) or choose among
// several picture streams of: the caller asks ffmpeg.
bool GrayPicture(const std::string& path, int number, std::string* pixels);

// What the ffmpeg program says when it decodes a whole file to nothing,
//
//     ffmpeg -nostdin -v error [-xerror] -i '<path>' [maps] -f null -
//
// answered in the test's own process with FFmpeg's libraries (not the
// project's reader, so that the check stays independent of the code it
// checks): the same demuxer and decoders, the same streams, fed the same
// packets, and on its standard error the same words: every message FFmpeg
// logs at the error level or above on the way, in the program's form
// ("[h264 @ 0x…] …", a line said again and again counted as "Last message
// repeated"), and the program's own (a packet the decoder refused, a
// damaged frame under -xerror). A table asks it of every output; an ffmpeg
// process spends most of a second loading its libraries for each.
struct NullDecodeRequest
{
    std::string path;
    bool xerror = false; // -xerror: the first refusal or damaged frame ends the program with 1
    // Which streams it decodes: the program's own choice (the largest
    // picture and the sound with most channels), every picture and sound
    // stream there is (-map 0:v? -map 0:a?), the first picture stream
    // (-map 0:v:0), every stream of the file (-map 0; only a file of
    // pictures and sound alone is answered so), or every picture stream
    // (-map 0:v) and every picture then every sound stream (-map 0:v -map
    // 0:a), where a map that names none fails the program (the program
    // answers these).
    enum class Streams {
        Chosen,
        AllPicturesAndSound,
        FirstPictures,
        Every,
        Pictures,
        PicturesThenSound
    } streams = Streams::Chosen;
};

struct NullDecodeSaid
{
    std::string words; // what the program prints on its standard error
    int status = 0;    // how it ends

    // The words, then "rc=<status>": "rc=0\n" for a clean decode, the
    // words shown where a check of it fails.
    std::string WordsAndStatus() const { return words + "rc=" + std::to_string(status) + "\n"; }
};

// false where the process can't answer as the program would (a file it
// can't open, no stream to decode, a stream without a decoder): the caller
// runs the program.
bool NullDecode(const NullDecodeRequest& request, NullDecodeSaid* said);

// The ffmpeg program's decode to nothing of the request, its standard
// error kept.
Program NullDecodeProgram(const NullDecodeRequest& request);

// What the program says decoding the request's file to nothing: answered
// in this process where NullDecode can, else by the program. With
// FABLECUT_PROBE_OUTSIDE set in the environment the program alone answers
// (what the suite's cost is measured against); with FABLECUT_PROBE_COMPARE
// both do and a difference ends the test program, showing both: how the
// answer in the process is held to the program's.
NullDecodeSaid DecodeToNothing(const NullDecodeRequest& request);

// What the ffmpeg program prints copying streams of a file into a hash of
// each,
//
//     ffmpeg [-nostdin] -v error -i '<path>' -map 0[:<streams>] ... -c copy
//         -f streamhash -hash md5 -
//
// answered in the test's own process with FFmpeg's libraries: the same
// demuxer, the streams each -map names in its order, and of each the
// packets the program copies (from its first key packet on), hashed as its
// streamhash writer does
// ("<index>,<kind>,MD5=<hash>" a stream). A table hashes the streams of
// every output so.
struct StreamHashRequest
{
    std::string path;
    // Each -map's streams after "0" ("": all, ":a:1", ":v").
    std::vector<std::string> maps;
};

// false where the process can't answer as the program would (a file it
// can't open or has anything to say of, damage or a stream starting inside
// a group, a -map that names no stream, a stream of data or attachments):
// the caller runs the program. The hashes
// go to `hashes`, the words and status (0) to `said`.
bool StreamHash(const StreamHashRequest& request, NullDecodeSaid* said, std::string* hashes);

// The ffmpeg program's copy of the request's streams into their hashes.
Program StreamHashProgram(const StreamHashRequest& request);

// The hashes the program prints of the request's streams, after its words
// where `wordsToo`: answered in this process where StreamHash can, else by
// the program (FABLECUT_PROBE_OUTSIDE and FABLECUT_PROBE_COMPARE as for
// DecodeToNothing).
std::string HashStreams(const StreamHashRequest& request, bool wordsToo = false);

// The size and MD5 of each packet of one stream the program copies (`map`
// as for StreamHash, ":v:0"), in the form a framemd5 listing's last two
// columns give them,
//
//     ffmpeg -nostdin -v error -i '<path>' -map 0<map> -c copy -f framemd5 -
//
// "<size> <hash>" a packet; false as for StreamHash, or where the map names
// more than one stream.
bool CopiedPacketHashes(const std::string& path, const std::string& map, std::vector<std::string>* rows);

// The ffmpeg program's framemd5 listing of the packets it copies of one
// stream (`map` as for CopiedPacketHashes).
Program PacketListingProgram(const std::string& path, const std::string& map);

// The same rows, answered in this process where CopiedPacketHashes can,
// else from the program's listing (FABLECUT_PROBE_OUTSIDE and
// FABLECUT_PROBE_COMPARE as for DecodeToNothing).
std::vector<std::string> PacketHashes(const std::string& path, const std::string& map);

// The rows of a framemd5 listing the ffmpeg program prints, each its cells
// without their leading spaces ("<stream>", "<dts>", "<pts>", "<duration>",
// "<size>", "<hash>"); the "#" lines of its head are left out.
std::vector<std::vector<std::string>> ListingRows(const std::string& listing);

// The program's words without the addresses its log names objects by
// ("[h264 @ 0x55d0…]"), which differ from process to process.
std::string WithoutAddresses(std::string text);

} // namespace MediaTest

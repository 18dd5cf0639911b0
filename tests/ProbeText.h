#pragma once

// What ffprobe prints about a file, answered in the test's own process with
// FFmpeg's libraries (not with the project's reader, so that the check stays
// independent of the code it checks): the same demuxer and decoders as the
// ffprobe program, asked the same way, their answers written as ffprobe's
// default writer writes them. A test asks a file dozens of questions; an
// ffprobe process spends most of a second loading its libraries for each.

#include <string>
#include <vector>

namespace MediaTest {

// The text `ffprobe -v error <arguments> -of <writer> '<path>'` prints on its
// standard output, for the writer "default" and its options nw and nk
// ("default=nw=1:nk=1"), for "csv=p=0" and "compact=p=0:nk=1", and for
// "compact" with its names and keys where only streams are asked: empty
// where ffprobe can't open the file. The arguments it knows: -show_entries of the
// stream, stream_tags, stream_disposition, stream_side_data, format, packet,
// frame, chapter and chapter_tags sections (entries named, not whole
// sections), -show_chapters with chapter entries named, -select_streams,
// -count_frames, -count_packets and -read_intervals "%+#<count>". For
// anything else (another writer, an entry it does not write, a line those
// two writers would break: side data, subtitles, programs) it returns
// false and leaves `text` alone: the caller asks ffprobe itself.
bool ProbeText(const std::string& path, const std::string& arguments, const std::string& writer, std::string* text);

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
    // (-map 0:v:0), or every stream of the file (-map 0; only a file of
    // pictures and sound alone is answered so).
    enum class Streams { Chosen, AllPicturesAndSound, FirstPictures, Every } streams = Streams::Chosen;
};

struct NullDecodeSaid
{
    std::string words; // what the program prints on its standard error
    int status = 0;    // how it ends
};

// The parts of a command of that form, its standard error sent to its
// standard output (" 2>&1", and "; echo rc=$?" after it when `echoStatus`);
// false for any other command. CaptureDecode (ProbeOutput.h) answers such
// a command so.
bool SplitNullDecodeCommand(const std::string& command, NullDecodeRequest* request, bool* echoStatus);

// false where the process can't answer as the program would (a file it
// can't open, no stream to decode, a stream without a decoder): the caller
// runs the program.
bool NullDecode(const NullDecodeRequest& request, NullDecodeSaid* said);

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

// The parts of a command of that form, its standard error sent to its
// standard output (" 2>&1": `wordsToo`) or away (" 2>/dev/null"); false
// for any other command. CaptureStreamHash (ProbeOutput.h) answers such a
// command so.
bool SplitStreamHashCommand(const std::string& command, StreamHashRequest* request, bool* wordsToo);

// false where the process can't answer as the program would (a file it
// can't open or has anything to say of, damage or a stream starting inside
// a group, a -map that names no stream, a stream of data or attachments):
// the caller runs the program. The hashes
// go to `hashes`, the words and status (0) to `said`.
bool StreamHash(const StreamHashRequest& request, NullDecodeSaid* said, std::string* hashes);

// The size and MD5 of each packet of one stream the program copies (`map`
// as for StreamHash, ":v:0"), in the form a framemd5 listing's last two
// columns give them,
//
//     ffmpeg -nostdin -v error -i '<path>' -map 0<map> -c copy -f framemd5 -
//
// "<size> <hash>" a packet; false as for StreamHash, or where the map names
// more than one stream.
bool CopiedPacketHashes(const std::string& path, const std::string& map, std::vector<std::string>* rows);

// The rows of a framemd5 listing the ffmpeg program prints, each its cells
// without their leading spaces ("<stream>", "<dts>", "<pts>", "<duration>",
// "<size>", "<hash>"); the "#" lines of its head are left out.
std::vector<std::vector<std::string>> ListingRows(const std::string& listing);

} // namespace MediaTest

#pragma once

// What ffprobe prints about a file, answered in the test's own process with
// FFmpeg's libraries (not with the project's reader, so that the check stays
// independent of the code it checks): the same demuxer and decoders as the
// ffprobe program, asked the same way, their answers written as ffprobe's
// default writer writes them. A test asks a file dozens of questions; an
// ffprobe process spends most of a second loading its libraries for each.

#include <string>

namespace MediaTest {

// The text `ffprobe -v error <arguments> -of <writer> '<path>'` prints on its
// standard output, for the writer "default" and its options nw and nk
// ("default=nw=1:nk=1"), and for "csv=p=0" and "compact=p=0:nk=1": empty
// where ffprobe can't open the file. The arguments it knows: -show_entries of the
// stream, stream_tags, stream_disposition, stream_side_data, format, packet
// and frame sections (entries named, not whole sections), -select_streams,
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

} // namespace MediaTest

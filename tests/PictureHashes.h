#pragma once

// The pictures of a file's first picture stream as the ffmpeg program
// decodes them, each one's MD5 and the time it is shown, read in the test's
// own process with FFmpeg's libraries (not the project's reader, so that the
// check stays independent of the code it checks): the same demuxer and
// decoder as
//
//     ffmpeg -nostdin -v error [-xerror] -noautorotate [-f <format>]
//         -i '<path>' -map 0:v:0 -pix_fmt yuv420p -fps_mode passthrough
//         -enc_time_base -1 -f framemd5 -
//
// every picture the decoder gives, in its order, as stored (a display
// matrix's turn is not applied), hashed over its planes as 8-bit 4:2:0 as
// that listing hashes them. A table hashes the pictures of every output
// and of its sources; an ffmpeg process spends most of a second loading
// its libraries for each. FABLECUT_PROBE_OUTSIDE asks the program instead;
// FABLECUT_PROBE_COMPARE asks both and ends the test program where they
// differ in the hashes or in whether the decode was clean.

#include <string>
#include <vector>

namespace MediaTest {

struct PictureHashRequest
{
    std::string path;
    // The demuxer, as the program's -f before -i ("h264": a raw H.264
    // stream); "" the one FFmpeg tells from the file.
    std::string format;
    // The program's -xerror: a packet the decoder refuses, a damaged packet
    // or picture, or a failed read ends the decode there, not ok.
    bool stopAtDamage = false;
};

struct HashedPicture
{
    double time = 0;    // when it is shown (s): the decoder's best guess of its time
    bool timed = false; // the picture has a time at all
    std::string hash;   // MD5 of its planes, lower-case hex
};

struct HashedPictures
{
    bool ok = false;   // the file was opened and its pictures decoded to its end
    std::string error; // what stopped it where it was not
    // What the program prints on its standard error at -v error on the way:
    // FFmpeg's messages at the error level ("[h264 @ 0x…] …"), and a line
    // for each packet the decoder refused. A clean decode is ok with none.
    std::string words;
    std::vector<HashedPicture> pictures;
};

HashedPictures HashPictures(const PictureHashRequest& request);
HashedPictures HashPictures(const std::string& path);

// The hashes alone, in the order the pictures come: empty where the file
// can't be read.
std::vector<std::string> PictureHashes(const std::string& path);

// Pictures `from` to before `to` of a list of them (a range cut short where
// the list ends).
std::vector<std::string> PicturesBetween(const std::vector<std::string>& pictures, size_t from, size_t to);

} // namespace MediaTest

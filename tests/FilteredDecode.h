#pragma once

// What the ffmpeg program decodes of a file through filters, in the test's
// own process with FFmpeg's libraries (not the project's reader, so that the
// check stays independent of the code it checks): the same demuxer,
// decoders and filters as
//
//     ffmpeg -nostdin -v error -i '<path>'
//         -map 0:v:0 -vf <pictureFilters> -f rawvideo <pictures>
//         -map 0:a:0 -af <soundFilters> -ac <channels> -f s16le <samples>
//
// fed the way that program feeds them: every time counted from the file's
// start, the sound's times on its samples' clock. An ffmpeg process spends
// most of a second loading its libraries for each file a test reads.

#include <string>
#include <utility>
#include <vector>

namespace MediaTest {

struct FilteredDecodeRequest
{
    std::string path;
    // The filters the first picture stream goes through ("format=gray");
    // empty: the pictures are not decoded.
    std::string pictureFilters;
    // The filters the first sound stream goes through before it is
    // converted to 16-bit samples; empty: the sound is not decoded.
    std::string soundFilters;
    int channels = 0; // the sound's channels after them (-ac); 0: as they come
    // The program's -xerror: a packet the decoder refuses or a picture or
    // sound frame it marks damaged ends the reading with FFmpeg's words,
    // where without it the damage is passed over.
    bool stopAtDamage = false;
};

// A picture at the filters' end: its time (s) and the mean of its first
// plane's 8-bit samples (a gray picture's level, as signalstats' YAVG).
struct FilteredPicture
{
    double time = 0;
    double level = 0;
};

struct FilteredDecode
{
    bool ok = false;   // the file was read to its end
    std::string error; // FFmpeg's words when it was not
    std::vector<FilteredPicture> pictures;
    std::string samples; // the sound, 16-bit samples, channels interleaved
    // What the sound's filters wrote on the frames they passed on, in order
    // (silencedetect's "lavfi.silence_start" and "lavfi.silence_end", the
    // times it prints), as key and value.
    std::vector<std::pair<std::string, std::string>> soundTags;
};

FilteredDecode DecodeThroughFilters(const FilteredDecodeRequest& request);

} // namespace MediaTest

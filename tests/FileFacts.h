#pragma once

// What a test asks of a file it wrote, as values: the file's own facts, its
// streams (with their tags, dispositions and side data), its packets, its
// decoded frames and its chapters. Read in the test's own process with
// FFmpeg's libraries, opened and decoded as ffprobe opens and decodes them
// (not with the project's reader, so that a check stays independent of the
// code it checks). Each value is named and written as ffprobe names and
// prints it ("pts_time" "0.040000", "N/A" for none): a check compares the
// same fields at the same precision as it would compare ffprobe's.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace MediaTest {

// Named values in the order ffprobe lists them.
class FactValues
{
public:
    void Set(const std::string& key, const std::string& value);
    bool Has(const std::string& key) const { return Find(key) != nullptr; }
    // The value of `key`; "" where there is none.
    std::string Get(const std::string& key) const;
    // The value as a number; `otherwise` where there is none or it is "N/A".
    double Number(const std::string& key, double otherwise = 0) const;
    const std::vector<std::pair<std::string, std::string>>& All() const { return m_values; }
    // The values of `keys` (as ffprobe matches them, whatever their case),
    // in this list's order: the lines `-of default=nw=1:nk=1` prints, each
    // ending in "\n".
    std::string Lines(const std::vector<std::string>& keys) const;
    // The same on one line, `separator` between them (csv=p=0: ","), each
    // after its name and "=" where `named`.
    std::string Row(const std::vector<std::string>& keys, char separator = ',', bool named = false) const;

private:
    const std::string* Find(const std::string& key) const;
    std::vector<std::pair<std::string, std::string>> m_values;
};

struct StreamFacts
{
    FactValues values;                // "index", "codec_type", "codec_name", "width", "start_time" ...
    FactValues tags;                  // "language", "rotate" ...
    FactValues disposition;           // "default" "1" ...
    std::vector<FactValues> sideData; // "side_data_type", "rotation"
    int Index() const;
    std::string Kind() const { return values.Get("codec_type"); } // "video", "audio", "subtitle" ...
};

struct ChapterFacts
{
    FactValues values; // "id", "start_time", "end_time" ...
    FactValues tags;   // "title" ...
};

// What to read beyond the file's and its streams' own facts.
struct FactsAsked
{
    std::string streams;        // which streams, as a stream specifier ("v:0", "a"); "" every one
    bool packets = false;       // list and count each packet of them
    bool frames = false;        // decode them, each frame listed and counted
    long long packetLimit = -1; // read no more than their first so many packets
};

struct FileFacts
{
    bool opened = false;              // false: FFmpeg can't open the file; nothing else is set
    FactValues format;                // "start_time", "duration", "format_name", "bit_rate" ...
    std::vector<StreamFacts> streams; // the streams asked, in the file's order
    std::vector<FactValues> packets;  // of those streams, in the file's order
    std::vector<FactValues> frames;   // of those streams, as their decoders gave them
    std::vector<ChapterFacts> chapters;

    // The `n`th stream (from 0) of a kind among those asked; null for none.
    const StreamFacts* Stream(const std::string& kind, int n = 0) const;
    std::vector<FactValues> PacketsOf(int index) const;
    std::vector<FactValues> FramesOf(int index) const;
};

FileFacts ReadFacts(const std::string& path, const FactsAsked& asked = {});

// Each item's values of `keys` as FactValues::Row writes them, a line an
// item.
std::string Rows(const std::vector<FactValues>& items, const std::vector<std::string>& keys, char separator = ',');

// Whether `entries` ("stream=width:format=duration:packet=pts_time", as
// -show_entries names them) name any of `section`'s ("packet").
bool EntriesAsk(const std::string& entries, const std::string& section);

// The values of `values` that `entries` name in `section`.
std::map<std::string, std::string> SelectedOf(const FactValues& values, const std::string& entries,
                                              const std::string& section);

// The values `entries` name of a stream (none for null) and of the file,
// under the names ffprobe's default writer gives them ("width",
// "TAG:language", "DISPOSITION:default", "rotation" of its side data); where
// the stream and the file both have one, the stream's.
std::map<std::string, std::string> SelectedValues(const FileFacts& facts, const StreamFacts* stream,
                                                  const std::string& entries);

// How many frames the decoder of the first stream a stream specifier picks
// ("v:0") gives of a file ("nb_read_frames"); 0 for none.
long CountFrames(const std::string& path, const std::string& stream);

// How many packets of the first stream a stream specifier picks ("v:0") a
// file holds ("nb_read_packets"); 0 for none.
long CountPackets(const std::string& path, const std::string& stream);

// The packets of the streams a stream specifier picks ("" every one), in
// the file's order: a line each of their values of `keys` (Rows).
std::string PacketRows(const std::string& path, const std::string& streams, const std::vector<std::string>& keys);

// A line each stream of `facts`: its values `entries` name, then those of
// its dispositions, its tags and its side data, as FactValues::Row writes
// them.
std::string StreamRows(const FileFacts& facts, const std::string& entries, char separator = ',', bool named = false);

// The same of the streams of a file a stream specifier picks ("" every
// one); `countFrames` decodes them to count their frames.
std::string StreamRows(const std::string& path, const std::string& streams, const std::string& entries,
                       bool countFrames = false);

// The values `entries` name, a line each as ffprobe's default writer
// prints them without keys or wrappers: each packet's and frame's, then
// each stream's (its own, its dispositions', its tags', its side data's),
// each chapter's (its own, its tags') and the file's.
std::string ValueLines(const FileFacts& facts, const std::string& entries);

} // namespace MediaTest

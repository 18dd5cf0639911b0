#pragma once

// Helpers of the project-data tests: small media files made with the ffmpeg
// program once per run (removed at exit), movie records built by hand, and a
// media manager whose simple-edit timeline records every call it gets.

#include "../../MediaTestFolder.h"
#include "IAVImporter.h"
#include "ISimpleEditTimeLine.h"
#include "MoorlandMediaInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace PDTest {

// Reads the record that GetQuentaException() gives at this moment, so call it right after the step
// under test, before another failure can replace the code.
inline int LastCode()
{
    return GetQuentaException()->GetExceptionCode();
}
// Copies the text into a string, so the result stays the same when a later failure changes the
// record.
inline std::string LastMessage()
{
    return GetQuentaException()->GetExceptionMsg();
}
using MediaTest::Run;

// One instance serves the whole test program. Ok() stays false until the ffmpeg commands have
// succeeded, so check it before using a path: the path functions return a name whether or not the
// file was made.
class Media
{
public:
    static Media& Get()
    {
        // A function-local static is built on the first call and destroyed at program exit, so a
        // program that never asks for media never runs ffmpeg.
        static Media media;
        return media;
    }
    bool Ok() const { return m_ok; }
    std::string Path(const char* name) const { return m_folder.Path(name); }
    // H.264 320x240, 25 fps, 2 s, GOP 12 with B-frames, with AAC sound.
    std::string Clip() const { return Path("clip.mp4"); }
    // The same picture at 8:9 sample aspect, no sound.
    std::string Sar() const { return Path("sar.mp4"); }
    std::string Tone() const { return Path("tone.wav"); }
    std::string Picture() const { return Path("pic.png"); }
    std::string Dir() const { return m_folder.Dir(); }

private:
    // Other test programs make the same files: they are made once a run for
    // all of them (MakeRecipeFiles).
    Media()
    {
        // Without a folder there is nowhere to write. Returning here leaves m_ok false, and the
        // tests that check Ok() then stop with a clear message.
        if (m_folder.Dir().empty())
            return;
        // With -nostdin ffmpeg does not read the terminal of the test run, and -y overwrites a
        // file without asking, so a command cannot hang on a question.
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        // The commands name their outputs without a folder. Those names have to match the ones in
        // Clip(), Sar(), Tone() and Picture(), or the paths point at nothing.
        m_ok = MediaTest::MakeRecipeFiles(
            m_folder.Dir(),
            {ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 "
                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                  "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 64k clip.mp4",
             ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -vf setsar=8/9 "
                  "-c:v libx264 -preset ultrafast -pix_fmt yuv420p sar.mp4",
             ff + "-f lavfi -i sine=d=1 -c:a pcm_s16le tone.wav",
             ff + "-f lavfi -i testsrc=size=64x48:d=1 -frames:v 1 pic.png"});
    }

    // Default member values are set before the constructor body runs, so the folder already exists
    // when the body asks for its Dir().
    MediaTest::Folder m_folder{"projectdata-test"};
    bool m_ok = false;
};

using MediaTest::ManagerHolder;

// ----------------------------------------------------------- hand-made records

inline char* Dup(const char* text)
{
    // strdup allocates with malloc, which matches the free() calls in ~MovieRecord. Null stays
    // null, since strdup may not be given a null pointer and free accepts one.
    return text ? strdup(text) : nullptr;
}

// The wanted values of one stream, which MovieRecord copies into a real StreamInfo. Only type and
// id lack a default, so {type, id} is enough to start one. The codec text is borrowed and has to
// live until MovieRecord has duplicated it.
struct StreamSpec
{
    int type;
    int id;
    int width = 0;
    int height = 0;
    uint32_t aspect = 0;
    double duration = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitRate = 0;
    const char* codec = "h264";
    uint64_t frameRate = Moorland::PackFrameRate(25, 1);
};

// Video(1, 320, 240, 2.0) gives an h264 stream of 2 seconds at 25/1 frames, with aspect 0 and the
// sound fields left at 0.
inline StreamSpec Video(int id, int w, int h, double duration, uint32_t aspect = 0)
{
    StreamSpec s{Moorland::StreamTypeVideo, id};
    s.width = w;
    s.height = h;
    s.duration = duration;
    s.aspect = aspect;
    return s;
}

// The defaults of StreamSpec describe a picture stream, so the codec and the frame rate must be
// replaced here. Without that a sound stream would claim h264 at 25 frames.
inline StreamSpec Audio(int id, double duration, int rate = 48000, int channels = 2)
{
    StreamSpec s{Moorland::StreamTypeAudio, id};
    s.duration = duration;
    s.sampleRate = rate;
    s.channels = channels;
    s.codec = "aac";
    s.frameRate = 0;
    return s;
}

// A movie record owned by the holder, freed the way the media manager's are.
class MovieRecord
{
public:
    // Every string is duplicated, so the record does not depend on the arguments after the
    // constructor returns. Stream order is kept: stream(i) is streams[i] of the list.
    MovieRecord(int id, std::vector<StreamSpec> streams, const char* format = "mov,mp4")
    {
        m_info.id = id;
        m_info.name = Dup("movie");
        m_info.format = Dup(format);
        m_info.streamCount = static_cast<uint32_t>(streams.size());
        // calloc zeroes the array, so the name and extraText that are not set below are null and
        // can be freed harmlessly. The extra element keeps the size above zero for an empty list:
        // two streams get room for three, while streamCount stays 2.
        m_info.streams = static_cast<Moorland::StreamInfo*>(calloc(streams.size() + 1, sizeof(Moorland::StreamInfo)));
        for (size_t i = 0; i < streams.size(); ++i) {
            Moorland::StreamInfo& s = m_info.streams[i];
            const StreamSpec& want = streams[i];
            s.type = want.type;
            s.id = want.id;
            s.codecName = Dup(want.codec);
            s.width = want.width;
            s.height = want.height;
            s.aspect = want.aspect;
            s.duration = want.duration;
            s.sampleRate = want.sampleRate;
            s.channels = want.channels;
            s.bitRate = want.bitRate;
            s.frameRate = want.frameRate;
        }
    }
    // The strings inside the streams go first, because they can no longer be reached once the
    // array is freed. The zeroed spare element owns nothing and is not visited.
    ~MovieRecord()
    {
        for (uint32_t i = 0; i < m_info.streamCount; ++i) {
            free(m_info.streams[i].name);
            free(m_info.streams[i].codecName);
            free(m_info.streams[i].extraText);
        }
        free(m_info.streams);
        free(m_info.name);
        free(m_info.format);
    }
    // A copy would hold the same pointers, and both destructors would free them. Deleting the copy
    // also leaves the class without a move, so pass it by reference.
    MovieRecord(const MovieRecord&) = delete;
    MovieRecord& operator=(const MovieRecord&) = delete;
    // The pointer stays owned by this object and is valid only while it lives. The caller must not
    // free it.
    Moorland::MovieInfo* get() { return &m_info; }
    // Lets a test change a field after construction. The index is not checked. A string put in
    // here must come from malloc or Dup, since the destructor frees it.
    Moorland::StreamInfo& stream(int i) { return m_info.streams[i]; }

private:
    Moorland::MovieInfo m_info{};
};

// --------------------------------------- a simple-edit timeline that records

// Every call as one line of text; SaveTimeLine writes the lines to the file
// (or fails when told to).
class RecordingTimeLine : public Moorland::ISimpleEditTimeLine
{
public:
    // The lines are in call order and remain after ClearTimeLine, so a test sees what happened
    // before a clear as well.
    std::vector<std::string> calls;
    int clips = 0;
    // One effect counter for each inserted clip, read by GetClipEffectCount and raised by
    // AddClipEffect.
    std::vector<int> effects;
    bool failSave = false;
    Moorland::IOnItemChangedCallBack* callBack = nullptr;

    void Log(const std::string& line) { calls.push_back(line); }
    // Names end at the first null entry, and values must be at least as long. Names {"a", "b",
    // null} with values {"1", null} give " a=1 b=(null)". The null check on a value is needed
    // because a null char pointer cannot be added to a string. If either array is null the result
    // is empty.
    static std::string Params(const char** names, const char** values)
    {
        std::string out;
        for (int i = 0; names && values && names[i]; ++i)
            out += std::string(" ") + names[i] + "=" + (values[i] ? values[i] : "(null)");
        return out;
    }

    bool LoadTimeLine(const char*) override { return false; }
    bool SaveTimeLine(const char* path) override
    {
        // Logged before the failure check, so a refused save still leaves its line, and a written
        // file ends with this line. The path is left out of the text, so expected text need not
        // know it.
        Log(std::string("SaveTimeLine"));
        if (failSave)
            return false;
        std::ofstream out(path);
        for (const auto& line : calls)
            out << line << "\n";
        // The stream converts to false when the path could not be opened or a write failed, so a
        // bad path is reported like a failed save.
        return bool(out);
    }
    void DisableStreamType(int type) override { Log("DisableStreamType " + std::to_string(type)); }
    void RegisterItemChangedCallBack(Moorland::IOnItemChangedCallBack* cb) override { callBack = cb; }
    int GetClipCount() override { return clips; }
    bool RemoveClip(int) override { return false; }
    bool MoveClip(int, int) override { return false; }
    bool GetClip(int, Moorland::SimpleEditClipEntry*) override { return false; }
    bool SetClipAudioSource(int index, const char* path, int movie, int stream) override
    {
        Log("SetClipAudioSource " + std::to_string(index) + " " + path + " " + std::to_string(movie) + " " +
            std::to_string(stream));
        return true;
    }
    bool SetReplaceAudio(const char* path, int index, int loop) override
    {
        Log(std::string("SetReplaceAudio ") + path + " " + std::to_string(index) + " " + std::to_string(loop));
        return true;
    }
    uint32_t GetDuration() override { return 0; }
    int GetClipEffectCount(int index) override
    {
        // An index without a counter answers 0 instead of reading past the vector.
        return index >= 0 && index < static_cast<int>(effects.size()) ? effects[index] : 0;
    }
    bool InsertClip(int index, const Moorland::SimpleEditClipEntry* e) override
    {
        // snprintf cuts the text at 1023 characters, so very long paths shorten the line but
        // cannot overrun the buffer. The margins are written as left, top, right, bottom.
        char line[1024];
        snprintf(line, sizeof line, "InsertClip %d %s %s trim=%d..%d margins=%u,%u,%u,%u", index, e->sourceAddress,
                 e->importerName, e->trimStartMs, e->trimEndMs, e->leftMargin, e->topMargin, e->rightMargin,
                 e->bottomMargin);
        Log(line);
        ++clips;
        // The counter goes to the end whatever the index is, so counters match clip indices when
        // clips are inserted in the order 0, 1, 2.
        effects.push_back(0);
        return true;
    }
    bool RemoveClipFilter(int, void*, int) override { return false; }
    int GetClipFilterCount(int) override { return 0; }
    bool SetClipTrim(int, int32_t, int32_t) override { return false; }
    bool SetClipCrop(int, uint32_t, uint32_t, uint32_t, uint32_t) override { return false; }
    int GetClipIndexAt(uint32_t) override { return 0; }
    void ClearTimeLine() override
    {
        Log("ClearTimeLine");
        clips = 0;
        effects.clear();
    }
    bool SetClipVolume(int index, double volume) override
    {
        char line[64];
        // Four fixed decimals give a text that can be compared exactly: 0.5 is logged as 0.5000
        // and one third as 0.3333.
        snprintf(line, sizeof line, "SetClipVolume %d %.4f", index, volume);
        Log(line);
        return true;
    }
    bool SetClipMute(int index, int mute) override
    {
        Log("SetClipMute " + std::to_string(index) + " " + std::to_string(mute));
        return true;
    }
    bool SetClipInterlaced(int index, int interlaced) override
    {
        Log("SetClipInterlaced " + std::to_string(index) + " " + std::to_string(interlaced));
        return true;
    }
    bool SetClipSpeed(int, double) override { return false; }
    // A made-up handle that encodes the index: clip 2 gets 0x1002. It points at nothing and must
    // not be dereferenced; AddClipFilter subtracts 0x1000 to get the index back.
    void* GetClipHandle(int index) override { return reinterpret_cast<void*>(static_cast<intptr_t>(0x1000 + index)); }
    bool AddClipFilter(int index, void* handle, const char* filter, const char** names, const char** values) override
    {
        // The second number is the index taken from the handle. "AddClipFilter 2 2" means the
        // handle belonged to the clip named, while differing numbers show a mix-up. A null names
        // array is marked "(no params)", which tells it apart from an empty list.
        Log("AddClipFilter " + std::to_string(index) + " " +
            std::to_string(reinterpret_cast<intptr_t>(handle) - 0x1000) + " " + filter + Params(names, values) +
            (names ? "" : " (no params)"));
        return true;
    }
    bool AddClipEffect(int index, int position, const char* effect, const char** names, const char** values) override
    {
        Log("AddClipEffect " + std::to_string(index) + " " + std::to_string(position) + " " + effect +
            Params(names, values) + (names ? "" : " (no params)"));
        if (index >= 0 && index < static_cast<int>(effects.size()))
            ++effects[index];
        return true;
    }
    bool AddTransition(int, const char*, uint32_t) override { return false; }
    bool RemoveTransition(int) override { return false; }
    bool AddSubtitle(const char*) override { return false; }
    bool RemoveSubtitle() override { return false; }
    bool AddBackgroundAudio(const char*, int) override { return false; }
    bool RemoveBackgroundAudio() override { return false; }
    bool SetBackgroundAudioVolume(double) override { return false; }
    bool SetOutputSize(int, int) override { return false; }
    bool SetOutputFrameRate(uint32_t, uint32_t) override { return false; }
    bool SetOutputFormat(int index, const Moorland::SimpleEditOutputFormat* f) override
    {
        char line[256];
        snprintf(line, sizeof line, "SetOutputFormat %d %dx%d rate=%u/%u audio=%d/%d aspect=%u", index, f->width,
                 f->height, f->frameRate[0], f->frameRate[1], f->sampleRate, f->channels, f->aspect);
        Log(line);
        return true;
    }
    bool InsertSource(int, const char*, const char*, int32_t, int32_t, int, int) override { return false; }
    bool SetOutputStreams(int) override { return false; }
    bool SetFrameRate(double) override { return false; }
    // Goes through SaveTimeLine, so it is logged under that name and obeys failSave too.
    bool SaveToFile(const char* path) override { return SaveTimeLine(path); }
};

// The simple-edit importer of the recording manager. Every instance logs into
// the manager's list of timelines.
class RecordingImporter : public Moorland::IAVImporter
{
public:
    // The timeline is created into the manager's list and held here as a plain pointer. When the
    // vector grows it moves the owning pointers, not the timelines, so m_timeline stays valid.
    RecordingImporter(std::vector<std::unique_ptr<RecordingTimeLine>>& all, int& releases, bool answerTimeline)
        : m_releases(releases), m_answer(answerTimeline)
    {
        all.emplace_back(new RecordingTimeLine);
        m_timeline = all.back().get();
    }
    const Moorland::ImporterInfo* GetInfo() override { return &m_info; }
    void* GetInterface(const char* name) override
    {
        // The timeline leaves as a void pointer, so ISimpleEditTimeLine has to remain its first
        // base class for a cast back to that type to be right. With m_answer false the importer
        // exists but offers no timeline.
        return m_answer && strcmp(name, "ISimpleEditTimeLine") == 0 ? m_timeline : nullptr;
    }
    bool Open(const char* path) override
    {
        opened = path;
        return true;
    }
    const char* GetFilePath() override { return opened.c_str(); }
    uint32_t GetMovieCount() override { return 0; }
    Moorland::MovieInfo* GetMovieInfoAt(uint32_t) override { return nullptr; }
    Moorland::IAVCompressedSource* CreatePacketSource(int, int, const int*) override { return nullptr; }
    Moorland::IAVSource* CreateSource(int, int, int) override { return nullptr; }
    uint32_t GetMovieDuration(int) override { return 0; }
    bool SetOption(const char*, const char*) override { return false; }
    void Release() override
    {
        // The counter belongs to the manager and outlives this object, so the manager must still
        // exist when an importer is released. Because of the delete, importers have to be made
        // with new.
        ++m_releases;
        delete this;
    }
    Moorland::IAVSource2* CreateMultiSource(int, Moorland::SMItemInfo*, int) override { return nullptr; }

    std::string opened;

private:
    Moorland::ImporterInfo m_info{sizeof(Moorland::ImporterInfo), "SimpleEditImporter", ""};
    RecordingTimeLine* m_timeline;
    int& m_releases;
    bool m_answer;
};

// A media manager that hands media files to the real one and makes recording
// simple-edit importers.
class RecordingManager : public Moorland::IAVManager
{
public:
    // Owns the timelines in order of creation, beyond the release of their importers.
    std::vector<std::unique_ptr<RecordingTimeLine>> timelines;
    int releases = 0;
    int created = 0;
    // This switch and failSaves are copied when an importer is made; changing them later affects
    // new importers, not those already handed out. failSave on a timeline can still be changed
    // directly.
    bool answerTimeline = true;
    bool noImporter = false;
    bool failSaves = false;
    ManagerHolder real;

    RecordingTimeLine* Last() { return timelines.empty() ? nullptr : timelines.back().get(); }
    // Three created and two released leave 1. A value of 0 after the tested code has finished
    // shows that it released every recording importer it got.
    int Live() const { return created - releases; }

    // Does nothing, because the test owns this object and a release by the tested code must not
    // destroy it.
    void Release() override {}
    Moorland::IAVImporter* CreateImporterByName(const char* name) override
    {
        if (strcmp(name, "SimpleEditImporter") != 0)
            return real.manager->CreateImporterByName(name);
        // Returns before the count, so a refused request does not disturb Live().
        if (noImporter)
            return nullptr;
        ++created;
        auto* importer = new RecordingImporter(timelines, releases, answerTimeline);
        // The constructor has just appended its timeline, so back() is the one of this importer.
        // The flag is set before the importer is handed out, in time for its first save.
        timelines.back()->failSave = failSaves;
        return importer;
    }
    Moorland::IAVImporter* CreateImporter(const char* path) override { return real.manager->CreateImporter(path); }
    Moorland::IAVExporter* CreateExporterByName(const char*) override { return nullptr; }
    Moorland::IAVSource* CreateSourceFromAddress(const char*, const char*, int*, int*, int*,
                                                 Moorland::MovieInfo**) override
    {
        return nullptr;
    }
    Moorland::IVideoProcessor* CreateVideoProcessor(const char* n) override
    {
        return real.manager->CreateVideoProcessor(n);
    }
    Moorland::IAudioEffect* CreateAudioEffect(const char* n) override { return real.manager->CreateAudioEffect(n); }
    bool ApplyConfigString(const char*) override { return true; }
    uint32_t GetImporterCount() override { return 0; }
    const Moorland::ImporterInfo* GetImporterInfoAt(uint32_t) override { return nullptr; }
    uint32_t GetExporterCount() override { return 0; }
    const char* GetExporterNameAt(uint32_t) override { return nullptr; }
    const char* GetOption(const char*) override { return nullptr; }
    const char* GetVersion() override { return "test"; }
    bool CanImportFile(const char* p) override { return real.manager->CanImportFile(p); }
    void SetMessageHandler(QuentaBased::IMessageHandler*) override {}
    Moorland::IAVSource* CreateSourceFromFile(const char*, int, int) override { return nullptr; }
    void SetOption(const char*, const char*) override {}
    bool GetProperty(const char*, char*, int*) override { return false; }
    Moorland::IAccurateTrimManager* CreateAccurateTrimManager(const char*) override { return nullptr; }
    Moorland::IDiscCreator* CreateDiscCreator(const char*) override { return nullptr; }
};

// Ends each line with a newline, as SaveTimeLine does, so the result can be compared with a whole
// saved file. No lines give an empty string.
inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

} // namespace PDTest

// A macro and not a function, because ASSERT_TRUE returns from the function it stands in: this way
// it leaves the test itself. It therefore fits only in functions that return void.
#define PD_REQUIRE_MEDIA() ASSERT_TRUE(PDTest::Media::Get().Ok()) << "ffmpeg could not make the test media"

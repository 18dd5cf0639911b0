/*
 * Checks how media files are opened, described and read through the Moorland interfaces, using
 * fixture files and a few made on the spot. A manager turns a path into an importer, whose movies
 * and streams are compared with expected values, or turns an address straight into a source.
 * Importers also make sources, and both kinds of object are given back with Release(). Failures
 * are read from a shared error record, which tests clear before a call whose failure they examine,
 * so that an older message can't satisfy the check. Other tests cover the limit on open files,
 * program clocks and stream lengths, and one compares table positions without opening any media.
 */
#include "../SolvaneTestMedia.h"

#include "IRawVideoFrame.h"
#include "ISimpleEditTimeLine.h"

#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace SolvaneTest;
using Moorland::IAVImporter;
using Moorland::MovieInfo;
using Moorland::StreamInfo;

namespace {

// Releases the importer when the scope ends, including when a failed ASSERT returns early from the
// test. A null pointer is accepted and simply not released, which lets a test wrap the result
// first and assert on it afterwards.
struct ImporterHolder
{
    IAVImporter* importer;
    explicit ImporterHolder(IAVImporter* i) : importer(i) {}
    ~ImporterHolder()
    {
        if (importer)
            importer->Release();
    }
    // Doesn't check for null, so a test has to assert on the importer member before using the
    // arrow.
    IAVImporter* operator->() const { return importer; }
};

// Scans in stream order and returns the first match, or null when the movie has no stream of that
// type. The result points into the movie's own array, so the caller must not free it.
const StreamInfo* FirstOfType(const MovieInfo* movie, int type)
{
    for (uint32_t i = 0; i < movie->streamCount; ++i) {
        if (movie->streams[i].type == type)
            return &movie->streams[i];
    }
    return nullptr;
}

std::string Meta(const MovieInfo* movie, const char* key)
{
    for (uint32_t i = 0; i < movie->metaDataCount; ++i) {
        if (movie->metaData[i].name && strcmp(movie->metaData[i].name, key) == 0)
            return movie->metaData[i].value ? movie->metaData[i].value : "";
    }
    return "<none>";
}

} // namespace

// Runs each fixture through the same checks, from the choice of importer down to the first video
// stream. An ASSERT that fails ends the whole test, so the cases after it don't run; an EXPECT
// lets them go on.
TEST(SolvaneImporter, ProbesMoviesAndStreamsFromTheFile)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    ASSERT_NE(manager.manager, nullptr);
    Media& m = Media::Get();

    struct VideoCase
    {
        std::string path;
        const char* importer;
        uint32_t movies;
        // The index is the position passed to GetMovieInfoAt(), while the id is what the movie
        // calls itself. They differ for the two-program file, where index 0 has id 1 and index 1
        // has id 2.
        int movieIndex;
        int movieId;
        const char* codec;
        const char* fourCC;
        int width, height;
        uint32_t rateNum, rateDen;
        // Width part in the high 16 bits, height part in the low 16. The clip's 8:9 is 8 * 65536 +
        // 9 = 524297, and 1:1 is 65537. It is stated separately from the frame size, so 320x240
        // stays 320x240.
        uint32_t aspect;
        double duration;
        const char* interlace;
    };
    const VideoCase cases[] = {
        {m.Clip(), "FFImporter", 1, 0, 0, "h264", "avc1", 320, 240, 25, 1, (8u << 16) | 9u, 2.0, "0"},
        {m.TwoPrograms(), "FFImporter", 2, 0, 1, "mpeg2video", "m2v1", 176, 144, 25, 1, (1u << 16) | 1u, 1.0, "0"},
        {m.TwoPrograms(), "FFImporter", 2, 1, 2, "mpeg2video", "m2v1", 160, 120, 25, 1, (1u << 16) | 1u, 1.0, "0"},
        {m.Interlaced(), "FFImporter", 1, 0, 0, "mpeg2video", "m2v1", 176, 144, 25, 1, (1u << 16) | 1u, 1.0, "1"},
        {m.Interlaced264(), "FFImporter", 1, 0, 0, "h264", "avc1", 176, 144, 25, 1, (1u << 16) | 1u, 1.0, "1"},
        {m.Picture(), "ImageImporter", 1, 0, 0, "png", "png ", 64, 48, 25, 1, (1u << 16) | 1u, 5.0, "0"},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.path + " movie " + std::to_string(c.movieIndex));
        ImporterHolder importer(manager->CreateImporter(c.path.c_str()));
        ASSERT_NE(importer.importer, nullptr) << LastMessage();
        EXPECT_STREQ(importer->GetInfo()->name, c.importer);
        ASSERT_EQ(importer->GetMovieCount(), c.movies);
        // Valid indexes run from 0 to the count minus one, so the count itself is the first index
        // that must give null.
        EXPECT_EQ(importer->GetMovieInfoAt(c.movies), nullptr);
        const MovieInfo* movie = importer->GetMovieInfoAt(static_cast<uint32_t>(c.movieIndex));
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->id, c.movieId);
        const StreamInfo* video = FirstOfType(movie, Moorland::StreamTypeVideo);
        ASSERT_NE(video, nullptr);
        EXPECT_STREQ(video->codecName, c.codec);
        // Exactly four bytes are taken, so no terminator is needed after them. This is also why
        // the picture's code is written "png " with a trailing space.
        EXPECT_EQ(std::string(video->fourCC, 4), c.fourCC);
        EXPECT_EQ(video->width, c.width);
        EXPECT_EQ(video->height, c.height);
        EXPECT_EQ(Moorland::FrameRateNum(video->frameRate), c.rateNum);
        EXPECT_EQ(Moorland::FrameRateDen(video->frameRate), c.rateDen);
        EXPECT_EQ(video->aspect, c.aspect);
        // Stream durations are in seconds here, whereas GetMovieDuration() and the source's
        // GetDuration() are compared in milliseconds further down.
        EXPECT_NEAR(video->duration, c.duration, 0.1);
        // The interface is requested by its name and then cast with no runtime check, so the
        // string and the target type have to be changed together.
        auto* ext = static_cast<Moorland::IMovieInfoExt*>(importer->GetInterface("IMovieInfoExt"));
        ASSERT_NE(ext, nullptr);
        EXPECT_STREQ(ext->GetValue("is_interlace"), c.interlace);
        EXPECT_NE(importer->GetInterface("IAVSourceSetProperty"), nullptr);
    }
}

// Covers what the video table leaves out: sound streams, subtitles, tags and the container name,
// with one fixture for each mixture of streams.
TEST(SolvaneImporter, SoundAndMetadata)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    Media& m = Media::Get();

    ImporterHolder clip(manager->CreateImporter(m.Clip().c_str()));
    ASSERT_NE(clip.importer, nullptr) << LastMessage();
    const MovieInfo* movie = clip->GetMovieInfoAt(0);
    EXPECT_STREQ(movie->name, "FixtureTitle");
    EXPECT_EQ(Meta(movie, "title"), "FixtureTitle");
    // Looks for a part of the text only, because FFmpeg can name several related containers in one
    // format string.
    EXPECT_NE(std::string(movie->format).find("mp4"), std::string::npos);
    const StreamInfo* audio = FirstOfType(movie, Moorland::StreamTypeAudio);
    ASSERT_NE(audio, nullptr);
    EXPECT_STREQ(audio->codecName, "aac");
    EXPECT_EQ(std::string(audio->fourCC, 4), "mp4a");
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_EQ(audio->channels, 1);
    EXPECT_GT(audio->bitRate, 0);
    EXPECT_NEAR(audio->duration, 2.0, 0.1);
    EXPECT_GT(FirstOfType(movie, Moorland::StreamTypeVideo)->bitRate, 0);
    // Stream ids are unique within the movie.
    for (uint32_t i = 0; i < movie->streamCount; ++i)
        for (uint32_t k = i + 1; k < movie->streamCount; ++k)
            EXPECT_NE(movie->streams[i].id, movie->streams[k].id);

    ImporterHolder subtitled(manager->CreateImporter(m.Subtitled().c_str()));
    ASSERT_NE(subtitled.importer, nullptr) << LastMessage();
    const StreamInfo* lines = FirstOfType(subtitled->GetMovieInfoAt(0), Moorland::StreamTypeSubtitle);
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(lines->codecName, "subrip");

    ImporterHolder tone(manager->CreateImporter(m.Tone().c_str()));
    ASSERT_NE(tone.importer, nullptr) << LastMessage();
    const MovieInfo* toneMovie = tone->GetMovieInfoAt(0);
    // A sound-only file must report no video stream at all, rather than an empty one.
    EXPECT_EQ(FirstOfType(toneMovie, Moorland::StreamTypeVideo), nullptr);
    const StreamInfo* pcm = FirstOfType(toneMovie, Moorland::StreamTypeAudio);
    ASSERT_NE(pcm, nullptr);
    EXPECT_STREQ(pcm->codecName, "pcm_s16le");
    // For uncompressed mono sound the rate is exact: 44100 samples * 16 bits * 1 channel = 705600
    // bits per second. The clip's AAC rate is only checked to be above zero.
    EXPECT_EQ(pcm->bitRate, 44100 * 16);
    EXPECT_NEAR(pcm->duration, 1.0, 0.01);
}

// An importer made by name starts without a file and gets one through Open(), unlike
// CreateImporter(), which takes the path at once. The options are then checked for reading back
// just as they were set.
TEST(SolvaneImporter, ImportersByNameAndOptions)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;

    ImporterHolder ff(manager->CreateImporterByName("FFImporter"));
    ASSERT_NE(ff.importer, nullptr);
    // Asking for the count before Open() is allowed and gives 0; after the clip is opened it
    // becomes 1.
    EXPECT_EQ(ff->GetMovieCount(), 0u);
    EXPECT_TRUE(ff->Open(Media::Get().Clip().c_str())) << LastMessage();
    EXPECT_EQ(ff->GetMovieCount(), 1u);
    EXPECT_STREQ(ff->GetFilePath(), Media::Get().Clip().c_str());

    GetQuentaException()->Clear();
    EXPECT_EQ(manager->CreateImporterByName("NoSuchImporter"), nullptr);
    EXPECT_NE(LastCode(), 0);
    EXPECT_NE(LastMessage().find("NoSuchImporter"), std::string::npos);

    // An option nobody has set reads as null, which differs from one set to an empty string.
    EXPECT_EQ(manager->GetOption("TiVoMediaAccessKey"), nullptr);
    manager->SetOption("TiVoMediaAccessKey", "1234567890");
    EXPECT_STREQ(manager->GetOption("TiVoMediaAccessKey"), "1234567890");
    // One string sets several options: pairs are divided by semicolons, and name from value by the
    // equals sign. This one yields SELECTED_DECODER with "X264_DECODER" and FFmpegVersion with
    // "0".
    EXPECT_TRUE(manager->ApplyConfigString("SELECTED_DECODER=X264_DECODER;FFmpegVersion=0"));
    EXPECT_STREQ(manager->GetOption("SELECTED_DECODER"), "X264_DECODER");
    EXPECT_STREQ(manager->GetOption("FFmpegVersion"), "0");
}

// Follows three stages: no key, a key with a readable file, and a key with a file that can't be
// opened. The order matters, because the key set for the second stage is still in force in the
// third.
TEST(SolvaneImporter, TiVoRecordingsNeedTheAccessKey)
{
    SOLVANE_REQUIRE_MEDIA();
    // Holds the same bytes as the clip, which opens without a key under its own name. The .TiVo
    // name is therefore what brings on the demand for one.
    const std::string tivo = Media::Get().Path("show.TiVo");
    {
        // The inner block closes both streams before the importer looks at the copy, so buffered
        // bytes have reached the file by then.
        std::ifstream in(Media::Get().Clip(), std::ios::binary);
        std::ofstream out(tivo, std::ios::binary);
        out << in.rdbuf();
    }
    ManagerHolder manager;
    GetQuentaException()->Clear();
    EXPECT_EQ(manager->CreateImporter(tivo.c_str()), nullptr);
    EXPECT_EQ(LastMessage(), "failure:TiVoKeyNeeded; file=" + tivo) << LastMessage();

    manager->SetOption("TiVoMediaAccessKey", "1234567890");
    ImporterHolder importer(manager->CreateImporter(tivo.c_str()));
    EXPECT_NE(importer.importer, nullptr) << LastMessage();

    // A recording the key does not open: the key is refused, naming the file.
    const std::string locked = Media::Get().Path("locked.TiVo");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened below.
    std::ofstream(locked, std::ios::binary) << std::string(4096, '\x5a');
    GetQuentaException()->Clear();
    EXPECT_EQ(manager->CreateImporter(locked.c_str()), nullptr);
    // Both failures share the kind TiVoKeyNeeded, so the keyRefused figure is what tells a
    // rejected key from an absent one.
    const QuentaBased::Failure refused = LastFailure();
    EXPECT_EQ(refused.kind, FailureKind::TiVoKeyNeeded) << LastMessage();
    EXPECT_EQ(refused.Figure("file"), locked);
    EXPECT_EQ(refused.Figure("keyRefused"), "1");
}

// An address is a path with optional settings after a question mark, joined by ampersands. The
// table pairs addresses with the movie and stream ids they must resolve to, or with the detail
// text of the failure.
TEST(SolvaneImporter, SourcesFromAddresses)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    Media& m = Media::Get();

    struct Case
    {
        std::string address;
        // Null leaves the choice of importer to the manager; a name asks for that one.
        const char* importer;
        bool ok;
        // A stream id of -1 means that kind is absent or switched off. For the two-program file,
        // movieid=2 gives movie 2, video stream 1 and no sound, while no setting at all gives
        // movie 1 with video stream 0. Rows that must fail don't have these numbers compared.
        int movie, video, audio;
        const char* error;
    };
    const Case cases[] = {
        {m.Clip(), nullptr, true, 0, 0, 1, nullptr},
        {m.Clip() + "?vstreamid=-1", nullptr, true, 0, -1, 1, nullptr},
        {m.Clip() + "?astreamid=-1", "FFImporter", true, 0, 0, -1, nullptr},
        {m.TwoPrograms() + "?movieid=2", nullptr, true, 2, 1, -1, nullptr},
        {m.TwoPrograms(), nullptr, true, 1, 0, -1, nullptr},
        {m.Clip() + "?movieid=5", nullptr, false, 0, 0, 0, "Can't find the movie in the file"},
        {m.Clip() + "?vstreamid=9", nullptr, false, 0, 0, 0, "Bad stream id"},
        {m.Clip() + "?vstreamid=-1&astreamid=-1", nullptr, false, 0, 0, 0, "No video or audio streams"},
        {m.Picture() + "?duration=2000", "ImageImporter", true, 0, 0, -1, nullptr},
        // A picture standing in for an audio-only clip carries the clip's ids.
        {m.Picture() + "?movieid=3&astreamid=1", "ImageImporter", true, 0, 0, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // No row expects -9, so an output that the call left untouched shows up as a mismatch.
        int movie = -9, video = -9, audio = -9;
        MovieInfo* info = nullptr;
        GetQuentaException()->Clear();
        Moorland::IAVSource* source =
            manager->CreateSourceFromAddress(c.address.c_str(), c.importer, &movie, &video, &audio, &info);
        if (!c.ok) {
            EXPECT_EQ(source, nullptr);
            // The address names what the file does not hold: its maker's fault.
            EXPECT_EQ(LastFailure().kind, FailureKind::InternalFault) << LastMessage();
            EXPECT_EQ(LastFailure().Figure("detail"), c.error);
            continue;
        }
        ASSERT_NE(source, nullptr) << LastMessage();
        EXPECT_EQ(movie, c.movie);
        EXPECT_EQ(video, c.video);
        EXPECT_EQ(audio, c.audio);
        ASSERT_NE(info, nullptr);
        // The ids are reported in three places, the output arguments, the movie info and the
        // source itself, and all of them have to agree.
        EXPECT_EQ(info->id, c.movie);
        EXPECT_EQ(source->GetVideoStreamID(), c.video);
        EXPECT_EQ(source->GetAudioStreamID(), c.audio);
        source->Release();
    }
}

// Reading a value takes two calls: one with a null buffer to learn the length, then one with a
// buffer to fetch the text. Before any source is made through this manager, MXFTimecode has no
// value and its length is 0.
TEST(SolvaneImporter, NamedValuesOfTheCurrentSource)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    int length = 0;
    EXPECT_FALSE(manager->GetProperty("MXFTimecode", nullptr, &length));
    EXPECT_EQ(length, 0);

    // All the output pointers may be null when the caller wants only the source. It is released at
    // the very end, so it stays alive while its values are read.
    Moorland::IAVSource* source =
        manager->CreateSourceFromAddress(Media::Get().Clip().c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(source, nullptr) << LastMessage();
    struct Case
    {
        const char* name;
        const char* value;
    };
    const Case cases[] = {{"MXFTimecode", "90000"}, {"MXFOrigFramerate", "25,1"}};
    for (const Case& c : cases) {
        length = 0;
        EXPECT_TRUE(manager->GetProperty(c.name, nullptr, &length)) << c.name;
        // The length leaves out the terminator: "90000" gives 5 and "25,1" gives 4. Asserting it
        // here also keeps an unexpected length from sizing the buffer below.
        ASSERT_EQ(length, static_cast<int>(strlen(c.value))) << c.name;
        // Leaves room for the terminator plus one spare byte. The 'x' fill matters because a
        // buffer of zeros would look terminated even if the call had written no terminator.
        std::vector<char> buffer(static_cast<size_t>(length) + 2, 'x');
        EXPECT_TRUE(manager->GetProperty(c.name, buffer.data(), &length)) << c.name;
        EXPECT_STREQ(buffer.data(), c.value);
    }
    // No value at all: length 0. An empty DRM verdict lets a job go on.
    for (const char* name : {"drmErrorCode", "NoSuchValue"}) {
        // Starts from a nonzero value so that the 0 expected afterwards must have been written by
        // the call.
        length = 7;
        EXPECT_FALSE(manager->GetProperty(name, nullptr, &length)) << name;
        EXPECT_EQ(length, 0) << name;
    }
    source->Release();
}

namespace {
// The slot of a virtual operation in its interface's table (Itanium C++ ABI:
// a pointer to a virtual member holds 1 + the slot's byte offset).
template <typename M> long Slot(M member)
{
    // Only the first word of the member pointer is needed, as the second one holds an adjustment
    // to the object's address. With 8-byte pointers, slot 17 is stored as 1 + 17 * 8 = 137, and
    // (137 - 1) / 8 gives 17 again. The member must be virtual; otherwise this word is a code
    // address and the result means nothing.
    ptrdiff_t raw = 0;
    static_assert(sizeof(member) >= sizeof(raw), "pointer to member layout");
    // Copies the bytes because the language offers no cast from a member pointer to an integer.
    memcpy(&raw, &member, sizeof(raw));
    return static_cast<long>((raw - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}
} // namespace

// Callers elsewhere in the system reach these operations by slot number.
TEST(SolvaneImporter, OperationsKeepTheirSlots)
{
    struct Case
    {
        const char* what;
        long slot;
        long expected;
    };
    // A slot number follows from the order in which an interface declares its virtual operations.
    // Adding or removing one ahead of a listed entry shifts that entry and fails here. Numbers
    // hold for their own interface only: Release is 0 in IAVManager, 10 in IAVImporter and 8 in
    // IAVSource.
    const Case cases[] = {
        {"IAVManager::Release", Slot(&Moorland::IAVManager::Release), 0},
        {"IAVManager::CreateImporterByName", Slot(&Moorland::IAVManager::CreateImporterByName), 1},
        {"IAVManager::CreateImporter", Slot(&Moorland::IAVManager::CreateImporter), 2},
        {"IAVManager::SetOption", Slot(&Moorland::IAVManager::SetOption), 17},
        {"IAVImporter::GetInfo", Slot(&IAVImporter::GetInfo), 0},
        {"IAVImporter::GetInterface", Slot(&IAVImporter::GetInterface), 1},
        {"IAVImporter::GetMovieCount", Slot(&IAVImporter::GetMovieCount), 4},
        {"IAVImporter::GetMovieInfoAt", Slot(&IAVImporter::GetMovieInfoAt), 5},
        {"IAVImporter::CreateSource", Slot(&IAVImporter::CreateSource), 7},
        {"IAVImporter::Release", Slot(&IAVImporter::Release), 10},
        {"IAVSource::Seek", Slot(&Moorland::IAVSource::Seek), 1},
        {"IAVSource::ReadFrames", Slot(&Moorland::IAVSource::ReadFrames), 6},
        {"IAVSource::Release", Slot(&Moorland::IAVSource::Release), 8},
        {"IMovieInfoExt::GetValue", Slot(&Moorland::IMovieInfoExt::GetValue), 0},
        {"IAVSourceSetProperty::SetProperty", Slot(&Moorland::IAVSourceSetProperty::SetProperty), 0},
        {"ISimpleEditTimeLine::SaveTimeLine", Slot(&Moorland::ISimpleEditTimeLine::SaveTimeLine), 1},
        {"ISimpleEditTimeLine::DisableStreamType", Slot(&Moorland::ISimpleEditTimeLine::DisableStreamType), 2},
        {"ISimpleEditTimeLine::SetReplaceAudio", Slot(&Moorland::ISimpleEditTimeLine::SetReplaceAudio), 9},
        {"ISimpleEditTimeLine::InsertClip", Slot(&Moorland::ISimpleEditTimeLine::InsertClip), 12},
        {"ISimpleEditTimeLine::ClearTimeLine", Slot(&Moorland::ISimpleEditTimeLine::ClearTimeLine), 18},
        {"ISimpleEditTimeLine::SetClipVolume", Slot(&Moorland::ISimpleEditTimeLine::SetClipVolume), 19},
        {"ISimpleEditTimeLine::SetClipInterlaced", Slot(&Moorland::ISimpleEditTimeLine::SetClipInterlaced), 21},
        {"ISimpleEditTimeLine::GetClipHandle", Slot(&Moorland::ISimpleEditTimeLine::GetClipHandle), 23},
        {"ISimpleEditTimeLine::AddClipFilter", Slot(&Moorland::ISimpleEditTimeLine::AddClipFilter), 24},
        {"ISimpleEditTimeLine::SetOutputFormat", Slot(&Moorland::ISimpleEditTimeLine::SetOutputFormat), 35},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.what;
}

namespace {

// The process's open-file limit lowered for a test and put back after it.
struct FileLimit
{
    rlimit saved{};
    explicit FileLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        // Changes the soft limit only. It can't exceed the hard one, hence the minimum, and the
        // hard limit is left alone because a process without privileges could not raise it again
        // in the destructor.
        lowered.rlim_cur = std::min<rlim_t>(soft, saved.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
};

// The lowest free descriptor: a limit of that many leaves none free.
int LowestFreeFile()
{
    // dup() hands out the lowest unused number, so all numbers below it are taken. If it returns
    // 7, a limit of 7 permits 0 to 6, which are in use, and the next open fails. Descriptor 0 has
    // to be open for this to work.
    const int fd = dup(0);
    close(fd);
    return fd;
}

} // namespace

// Keeps 5000 importers alive at once under a limit of at most 1024 files. If each held even one
// descriptor, creation would fail long before the loop ended.
TEST(SolvaneImporter, ALibraryOfThousandsOfClipsHoldsNoOpenFiles)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    // A short sound: probing thousands of files is the point, not their size.
    const std::string clip = Media::Get().Path("short.wav");
    ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=0.05 -c:a pcm_s16le '" + clip + "'"));
    std::vector<IAVImporter*> importers;
    {
        // Lives in its own block, so the old limit is back before the importers are released,
        // while the loop and both reads run under the lowered one.
        FileLimit limit(1024);
        for (int i = 0; i < 5000; ++i) {
            IAVImporter* importer = manager->CreateImporter(clip.c_str());
            ASSERT_NE(importer, nullptr) << i << ": " << LastMessage();
            importers.push_back(importer);
        }
        // Each opens its file again when asked for a source.
        for (IAVImporter* importer : {importers.front(), importers.back()}) {
            // -2 leaves the choice to the importer, in contrast to -1, which asks for none of that
            // kind.
            Moorland::IAVSource* source = importer->CreateSource(-2, -2, -2);
            ASSERT_NE(source, nullptr) << LastMessage();
            Moorland::IRawAudioFrame* a = nullptr;
            Moorland::IRawVideoFrame* v = nullptr;
            EXPECT_TRUE(source->ReadFrames(&a, &v, nullptr, Moorland::AVReadBoth));
            source->Release();
        }
    }
    for (IAVImporter* importer : importers)
        importer->Release();
}

// Leaves the process without a free descriptor and expects the system's own reason in the message,
// rather than a complaint about the clip, which is a readable file.
TEST(SolvaneImporter, RunningOutOfFilesIsReportedAsSuch)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    const std::string clip = Media::Get().Clip();
    // The same failure once with files to spare: the sanitizers' checks of a
    // type seen for the first time need a descriptor of their own.
    ASSERT_EQ(manager->CreateImporter(Media::Get().Dir().c_str()), nullptr);
    // Measured after the manager is made and the first failure is over, so whatever they keep open
    // is counted. Opening or closing files between the measurement and the call would spoil the
    // exact fit. Being declared after the manager, the limit is also lifted before the manager
    // goes away.
    FileLimit limit(static_cast<rlim_t>(LowestFreeFile()));
    GetQuentaException()->Clear();
    IAVImporter* importer = manager->CreateImporter(clip.c_str());
    EXPECT_EQ(importer, nullptr);
    EXPECT_NE(LastMessage().find("Too many open files"), std::string::npos) << LastMessage();
    if (importer)
        importer->Release();
}

// Times are to be relative to each program. Measured from the first program's start instead, the
// second one's first frame would be stamped near 600000 ms rather than 0.
TEST(SolvaneImporter, EachProgramOfATransportStreamCountsFromItsOwnStart)
{
    SOLVANE_REQUIRE_MEDIA();
    // The second program's clock runs 600 s after the first one's.
    const std::string path = Media::Get().Path("offset.ts");
    ASSERT_TRUE(
        MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:d=2 -itsoffset 600 "
                       "-f lavfi -i testsrc2=size=160x120:rate=25:d=2 -map 0:v -map 1:v -c:v mpeg2video "
                       "-program title=One:st=0 -program title=Two:st=1 -f mpegts '" +
                       path + "'"));
    ManagerHolder manager;
    ImporterHolder importer(manager->CreateImporter(path.c_str()));
    ASSERT_NE(importer.importer, nullptr) << LastMessage();
    ASSERT_EQ(importer->GetMovieCount(), 2u);
    for (uint32_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        const MovieInfo* movie = importer->GetMovieInfoAt(m);
        // Takes the movie's id, not the loop index. The tolerance of 40 ms is one frame at 25
        // frames per second.
        EXPECT_NEAR(importer->GetMovieDuration(movie->id), 2000, 40);
        // Leaves the video stream to the importer's choice within this program and turns sound
        // off.
        Moorland::IAVSource* source = importer->CreateSource(movie->id, -2, -1);
        ASSERT_NE(source, nullptr) << LastMessage();
        EXPECT_NEAR(source->GetDuration(), 2000, 40);
        Moorland::IRawAudioFrame* a = nullptr;
        Moorland::IRawVideoFrame* v = nullptr;
        ASSERT_TRUE(source->ReadFrames(&a, &v, nullptr, Moorland::AVReadVideoOnly));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->GetTimeStamp(), 0);
        // At 25 frames per second a frame falls exactly on 1000 ms, the 26th one (25 * 40 ms), so
        // the stamp after seeking can be compared without a tolerance.
        ASSERT_TRUE(source->Seek(1000));
        ASSERT_TRUE(source->ReadFrames(&a, &v, nullptr, Moorland::AVReadVideoOnly));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->GetTimeStamp(), 1000);
        source->Release();
    }
}

// The sound is deliberately longer than the pictures, so a length borrowed from the video stream
// would come out 250 ms short.
TEST(SolvaneImporter, AStreamWithoutAStatedLengthLastsAsLongAsItsData)
{
    SOLVANE_REQUIRE_MEDIA();
    // AVI states no length for PCM sound; here the sound runs 250 ms past
    // the pictures, beyond the length FFmpeg estimates for the file.
    const std::string path = Media::Get().Path("longsound.avi");
    ASSERT_TRUE(
        MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=4 "
                       "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=4.25 -c:v mpeg4 -c:a pcm_s16le '" +
                       path + "'"));
    ManagerHolder manager;
    ImporterHolder importer(manager->CreateImporter(path.c_str()));
    ASSERT_NE(importer.importer, nullptr) << LastMessage();
    const MovieInfo* movie = importer->GetMovieInfoAt(0);
    const StreamInfo* video = FirstOfType(movie, Moorland::StreamTypeVideo);
    const StreamInfo* sound = FirstOfType(movie, Moorland::StreamTypeAudio);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(sound, nullptr);
    // Allows one frame of 0.04 s and a little for rounding. That is far less than the 0.25 s
    // between the streams, so the two lengths can't be confused.
    EXPECT_NEAR(video->duration, 4.0, 0.041);
    EXPECT_NEAR(sound->duration, 4.25, 0.03);
    // The movie lasts as long as its longest stream: 4250 ms from the sound, not 4000 ms from the
    // pictures.
    EXPECT_NEAR(importer->GetMovieDuration(movie->id), 4250, 30);
    // Opens the sound alone, with -1 for video, to show that the source reports the full length of
    // its own stream.
    Moorland::IAVSource* source = importer->CreateSource(movie->id, -1, sound->id);
    ASSERT_NE(source, nullptr) << LastMessage();
    EXPECT_NEAR(source->GetDuration(), 4250, 30);
    source->Release();
}

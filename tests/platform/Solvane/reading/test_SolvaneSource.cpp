/*
 * Tests how a source made from an address or an importer delivers pictures, sound, packets and raw
 * file bytes, using short clips whose length, rate and size are known. A typical test opens a
 * source through the manager, reads until a read fails, and compares times, counts and pixels with
 * known figures or with a second, plain read of the same clip. Picture times are in milliseconds,
 * while sound and packet times are in units of 100 ns, so the two are scaled by 10000 before they
 * are compared. A frame handed out by a read stays the source's; a test that holds one longer
 * takes a share, a clone or the taken block and frees that itself.
 */
#include "../SolvaneTestMedia.h"

#include "ICompressedFrame.h"
#include "IImageConverter.h"
#include "IQuentaStream.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "Moorlan.h"
#include "MoorlanTypes.h"
#include "moorlan_srcutils/MultiStreamAddress.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace SolvaneTest;
using Moorland::IAVSource;
using Moorland::IRawAudioFrame;
using Moorland::IRawVideoFrame;

namespace {

// Releases whatever the pointer holds when the scope ends, also when a failed ASSERT leaves the
// test early. The pointer is open to the tests: some fill it after construction, and one releases
// the source midway and sets it to null so that the destructor has nothing left to do.
struct SourceHolder
{
    IAVSource* source;
    explicit SourceHolder(IAVSource* s) : source(s) {}
    ~SourceHolder()
    {
        if (source)
            source->Release();
    }
    IAVSource* operator->() const { return source; }
};

// The caller owns the result and gives it to a SourceHolder; null means the open failed, which the
// tests report with LastMessage(). Options for the source travel in the address after a question
// mark, as in "?astreamid=-1". Only the still picture test names an importer.
IAVSource* OpenSource(ManagerHolder& manager, const std::string& address, const char* importer = nullptr)
{
    return manager->CreateSourceFromAddress(address.c_str(), importer, nullptr, nullptr, nullptr, nullptr);
}

// The visible bytes of every plane.
std::vector<unsigned char> Pixels(IRawVideoFrame* frame)
{
    std::vector<unsigned char> out;
    for (unsigned p = 0; p < frame->GetBufferCount(); ++p) {
        unsigned line = 0, pitch = 0, rows = 0;
        unsigned char* data = frame->GetBuffer(p, &line, &pitch, &rows);
        // Rows start pitch bytes apart but only line bytes of each are picture, so the padding is
        // left out and two frames with different pitches can still compare equal. With a line of
        // 320 and a pitch of 384, bytes 0 to 319 are copied, then 384 to 703. A plane without data
        // adds nothing.
        for (unsigned r = 0; data && r < rows; ++r)
            out.insert(out.end(), data + r * pitch, data + r * pitch + line);
    }
    return out;
}

// Null stands for a failed read, which is how the loops below notice the end, and also for a read
// that succeeded without a picture. The frame belongs to the source, so callers copy or share what
// they want to keep before reading on.
IRawVideoFrame* NextVideo(IAVSource* source)
{
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    if (!source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadVideoOnly))
        return nullptr;
    return video;
}

// The threads this process has now.
int ThreadsOfThisProcess()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // The name and its colon take 8 characters, and atoi skips the blank space before the
        // number.
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    }
    return -1;
}

} // namespace

// Reads a whole clip of 2 seconds, 25 pictures a second and 44100 Hz mono sound, choosing between
// picture and sound as it goes, and checks that nothing is missing, repeated or out of order.
TEST(SolvaneSource, DecodesEveryPictureAndAllSound)
{
    SOLVANE_REQUIRE_MEDIA();
    // Locals are destroyed in reverse order, so with the manager declared first the source is
    // released before it.
    ManagerHolder manager;
    SourceHolder source(OpenSource(manager, Media::Get().Clip()));
    ASSERT_NE(source.source, nullptr) << LastMessage();
    EXPECT_NEAR(source->GetDuration(), 2000u, 50u);

    // Read the way the transcode loop does: both first, then whichever lags.
    int mode = Moorland::AVReadBoth;
    std::vector<int> pictures;
    // Starting at -1 lets a first block at time 0 pass the strictly growing check below.
    int64_t lastAudio = -1, samples = 0;
    int lastVideoMs = 0;
    // The bound turns a source that never reports its end into failed counts instead of a test
    // that hangs.
    for (int guard = 0; guard < 10000; ++guard) {
        IRawAudioFrame* audio = nullptr;
        IRawVideoFrame* video = nullptr;
        if (!source->ReadFrames(&audio, &video, nullptr, mode))
            break;
        if (video) {
            pictures.push_back(video->GetTimeStamp());
            lastVideoMs = video->GetTimeStamp();
            EXPECT_EQ(video->GetPixelFormat(), static_cast<unsigned>(Moorland::PIXEL_FORMAT_YUV420P));
            unsigned w = 0, h = 0;
            video->GetDimension(&w, &h);
            EXPECT_EQ(w, 320u);
            EXPECT_EQ(h, 240u);
            // The samples are not square but 8:9, so the 320 columns show as about 284.4 and the
            // display ratio is about 1.185 instead of 1.333.
            EXPECT_NEAR(video->GetDAR(), 320.0 * 8 / 9 / 240.0, 1e-9);
        }
        if (audio) {
            EXPECT_GT(audio->GetTimeStamp(), lastAudio);
            lastAudio = audio->GetTimeStamp();
            samples += audio->GetSampleCount();
            EXPECT_EQ(audio->GetSampleRate(), 44100);
            EXPECT_EQ(audio->GetChannels(), 1);
        }
        // Sound time is divided by 10000 to get milliseconds, and the stream that is behind is
        // read next. With a picture at 40 ms and sound at 230000, 40 is more than 23 and sound
        // follows; once sound reaches 400000 the two are level and a picture is read.
        mode = lastVideoMs > lastAudio / 10000 ? Moorland::AVReadAudioOnly : Moorland::AVReadVideoOnly;
        if (source->IsEndOfStream())
            break;
    }
    // Fatal, because the loop below compares every entry with its place in the sequence: picture
    // 49 has to come at 1960 ms.
    ASSERT_EQ(pictures.size(), 50u);
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(pictures[i], static_cast<int>(i * 40)) << "picture " << i;
    // Two seconds at 44100 Hz are 88200 samples; the tolerance of 2048 is about 46 ms.
    EXPECT_NEAR(samples, 88200, 2048);
    EXPECT_TRUE(source->IsEndOfStream());
}

// Decodes each clip once from start to end as the reference, then seeks in a second source and
// expects the very picture, by time and by pixels, that the straight decode had at that place. The
// last case seeks to the end of the clip, the others jump forwards and backwards.
TEST(SolvaneSource, SeekLandsOnTheExactPicture)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    for (const std::string& path : {Media::Get().Clip(), Media::Get().TwoPrograms()}) {
        SCOPED_TRACE(path);
        // The pictures as a straight decode gives them.
        std::vector<std::vector<unsigned char>> reference;
        std::vector<int> times;
        {
            SourceHolder straight(OpenSource(manager, path));
            ASSERT_NE(straight.source, nullptr) << LastMessage();
            // Pixels and times are copied out inside the loop, since each frame is only the
            // source's until its next read.
            while (IRawVideoFrame* f = NextVideo(straight.source)) {
                reference.push_back(Pixels(f));
                times.push_back(f->GetTimeStamp());
            }
        }
        // The fixed cases reach picture 13 and look at the one after it, and the middle case needs
        // at least one full group of 25 to get a time other than 0.
        ASSERT_GE(times.size(), 25u);

        SourceHolder source(OpenSource(manager, path));
        ASSERT_NE(source.source, nullptr);
        struct Case
        {
            uint32_t ms;
            size_t index;
        };
        // Half the clip's length in whole seconds, paired with the middle picture. With 50
        // pictures that is 1000 ms and index 25, exactly on its time; with 25 it is 500 ms and
        // index 12, the picture shown from 480 ms.
        const Case cases[] = {{static_cast<uint32_t>(1000 * (times.size() / 25) / 2), times.size() / 2},
                              {40 * 7 + 15, 7}, // between two pictures: the one shown
                              {0, 0},
                              {40 * 13, 13}, // a picture right after a key frame
                              {40 * static_cast<uint32_t>(times.size() - 1), times.size() - 1}};
        for (const Case& c : cases) {
            ASSERT_TRUE(source->Seek(c.ms)) << LastMessage();
            IRawVideoFrame* f = NextVideo(source.source);
            ASSERT_NE(f, nullptr) << "seek to " << c.ms;
            EXPECT_EQ(f->GetTimeStamp(), times[c.index]) << "seek to " << c.ms;
            // Comparing inside EXPECT_TRUE keeps the picture bytes out of the failure message.
            EXPECT_TRUE(Pixels(f) == reference[c.index]) << "seek to " << c.ms;
            // Reading must carry on with the direct neighbour after a seek, without a skipped or
            // repeated picture. The last picture has no neighbour to check.
            if (c.index + 1 < times.size()) {
                IRawVideoFrame* next = NextVideo(source.source);
                ASSERT_NE(next, nullptr);
                EXPECT_EQ(next->GetTimeStamp(), times[c.index + 1]);
            }
        }
    }
}

// A clone keeps its time and pixels while the source reads on, and may be written to. The end of
// the test also covers a read that asks for a stream this source was opened without.
TEST(SolvaneSource, FramesOutliveReadsOnlyAsClones)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    // A stream id of -1 leaves the sound out, so every successful read is expected to bring a
    // picture.
    SourceHolder source(OpenSource(manager, Media::Get().Clip() + "?astreamid=-1"));
    ASSERT_NE(source.source, nullptr) << LastMessage();
    IRawVideoFrame* first = NextVideo(source.source);
    ASSERT_NE(first, nullptr);
    std::vector<unsigned char> pixels = Pixels(first);
    IRawVideoFrame* clone = first->Clone();
    first->Free(); // the source's frame: nothing happens
    // These reads take the pictures at 40 to 200 ms, which is why the read at the end of the test
    // has to bring the one at 240 ms.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(NextVideo(source.source), nullptr);
    EXPECT_EQ(clone->GetTimeStamp(), 0);
    EXPECT_TRUE(Pixels(clone) == pixels);
    EXPECT_TRUE(clone->CanBeModified());
    clone->Free();

    // Asking for sound the source does not carry gives its next picture.
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    EXPECT_TRUE(source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadAudioOnly));
    EXPECT_EQ(audio, nullptr);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetTimeStamp(), 240);
}

// The worker moves each block of sound into its frame queue: the taken block
// keeps its samples while the source reads on, and taking never loses or
// repeats sound.
TEST(SolvaneSource, TakenSoundKeepsItsSamplesWhileTheSourceReadsOn)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    SourceHolder source(OpenSource(manager, Media::Get().Clip() + "?vstreamid=-1"));
    ASSERT_NE(source.source, nullptr) << LastMessage();
    // Joins the buffers in order into one copy, so a block can be compared with its own earlier
    // state however many buffers it has.
    auto bytesOf = [](IRawAudioFrame* frame) {
        std::vector<unsigned char> out;
        for (unsigned b = 0; b < frame->GetBufferCount(); ++b) {
            unsigned size = 0;
            const unsigned char* data = frame->GetBuffer(b, &size);
            if (data)
                out.insert(out.end(), data, data + size);
        }
        return out;
    };
    struct Taken
    {
        IRawAudioFrame* frame;
        std::vector<unsigned char> bytes;
        int64_t timeStamp;
    };
    std::vector<Taken> taken;
    int64_t samples = 0;
    for (int guard = 0; guard < 10000; ++guard) {
        IRawAudioFrame* audio = nullptr;
        IRawVideoFrame* video = nullptr;
        if (!source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadAudioOnly))
            break;
        ASSERT_NE(audio, nullptr);
        // Bytes and time are noted before the block is taken, so the checks at the end compare
        // against what the source delivered and not against the taken block itself.
        const std::vector<unsigned char> bytes = bytesOf(audio);
        const int64_t timeStamp = audio->GetTimeStamp();
        // The taken block is the test's own and is freed at the end, after all reads are done.
        IRawAudioFrame* mine = audio->Take();
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->GetSampleRate(), 44100);
        samples += mine->GetSampleCount();
        taken.push_back({mine, bytes, timeStamp});
        if (source->IsEndOfStream())
            break;
    }
    EXPECT_NEAR(samples, 88200, 2048);
    // Several blocks are needed for the test to mean anything: the early ones must have been held
    // while later ones were read.
    ASSERT_GT(taken.size(), 2u);
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].frame->GetTimeStamp(), taken[i].timeStamp) << i;
        EXPECT_TRUE(bytesOf(taken[i].frame) == taken[i].bytes) << "block " << i << " changed after it was taken";
        taken[i].frame->Free();
    }
}

// Follows one picture through two shares: both begin on the same pixels, one is made writable and
// painted black in its luma, and the other must still show the original after further reads and
// after the source is gone.
TEST(SolvaneSource, SharedPicturesKeepTheirPixelsAndCopyThemBeforeAWrite)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    SourceHolder source(OpenSource(manager, Media::Get().Clip() + "?astreamid=-1"));
    ASSERT_NE(source.source, nullptr) << LastMessage();
    IRawVideoFrame* first = NextVideo(source.source);
    ASSERT_NE(first, nullptr);
    // The sharing interface is asked for by name and comes back untyped, so the cast must name
    // exactly the type that belongs to that name.
    auto* shareable = static_cast<Moorland::ISharedRawVideoFrame*>(first->GetInterface(RAWVIDEO_INTERFACE_SHARED));
    ASSERT_NE(shareable, nullptr);
    const std::vector<unsigned char> pixels = Pixels(first);
    IRawVideoFrame* kept = shareable->Share();
    // The second share is made through the helper, so both ways of sharing are used on the same
    // picture.
    IRawVideoFrame* written = Moorland::ShareOrClone(first);
    EXPECT_EQ(kept->GetBuffer(0, nullptr, nullptr, nullptr), first->GetBuffer(0, nullptr, nullptr, nullptr))
        << "no copy of the pixels";
    // While pixels are shared nobody may write them, and that holds for the source's own frame as
    // much as for the share.
    EXPECT_FALSE(kept->CanBeModified());
    EXPECT_FALSE(first->CanBeModified());

    // A share that is to be written gets pixels of its own first.
    written->SetCanBeModified(true);
    ASSERT_TRUE(written->CanBeModified());
    EXPECT_NE(written->GetBuffer(0, nullptr, nullptr, nullptr), first->GetBuffer(0, nullptr, nullptr, nullptr));
    unsigned line = 0, pitch = 0, rows = 0;
    unsigned char* luma = written->GetBuffer(0, &line, &pitch, &rows);
    // Writes the visible part of each row only. If the pixels were still shared, the comparison of
    // the kept share below would fail.
    for (unsigned r = 0; r < rows; ++r)
        std::fill(luma + r * pitch, luma + r * pitch + line, 0);

    // The share outlives the source's next reads and the source itself.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(NextVideo(source.source), nullptr);
    source.source->Release();
    // Without this the holder would release the source a second time at the end of the scope.
    source.source = nullptr;
    EXPECT_EQ(kept->GetTimeStamp(), 0);
    EXPECT_TRUE(Pixels(kept) == pixels) << "neither the decoder nor the written share changed it";
    kept->Free();
    written->Free();
}

// Counts how often the clip is opened, using inotify: once for a source made straight from an
// address, and once for each source made from an importer that is kept.
TEST(SolvaneSource, ASourceMadeFromAnAddressReadsWhatItsProbeOpened)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    const std::string path = Media::Get().Clip();
    // Without the non-blocking flag the counting loop would wait forever once the queue is empty;
    // with it, read returns -1 and the loop ends.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Closes are watched too: two opens in a row would reach us as one.
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE), 0);
    // Each call empties the event queue and returns the opens since the call before, so a call
    // whose result is dropped resets the count.
    auto opens = [watch] {
        int n = 0;
        // The bytes are read through inotify_event pointers, so the buffer needs that type's
        // alignment.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                n += (e->mask & IN_OPEN) ? 1 : 0;
                // Events vary in size: a name of len bytes may follow the fixed part, so the step
                // has to include it to land on the next event.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return n;
    };
    {
        SourceHolder source(OpenSource(manager, path + "?astreamid=-1"));
        ASSERT_NE(source.source, nullptr) << LastMessage();
        EXPECT_EQ(opens(), 1) << "the file is opened and probed once";
        int pictures = 0;
        // Reading to the end shows that the one opened file serves the whole clip, including the
        // part the probe had already looked at.
        while (NextVideo(source.source))
            ++pictures;
        EXPECT_EQ(pictures, 50);
        EXPECT_TRUE(source->IsEndOfStream());
    }
    // An importer kept for later sources probes and closes; each source opens its own.
    std::unique_ptr<Moorland::IAVImporter, void (*)(Moorland::IAVImporter*)> importer(
        manager->CreateImporter(path.c_str()), [](Moorland::IAVImporter* i) { i->Release(); });
    ASSERT_TRUE(importer) << LastMessage();
    // Drops the opens made by the importer's own probe, so that only those of the two sources are
    // counted below.
    opens();
    for (int i = 0; i < 2; ++i) {
        SourceHolder source(importer->CreateSource(-2, -2, -2));
        ASSERT_NE(source.source, nullptr) << LastMessage();
        ASSERT_NE(NextVideo(source.source), nullptr);
    }
    EXPECT_EQ(opens(), 2);
    close(watch);
}

// One image stands in for a clip of the length given in the address: at 40 ms a picture, 1000 ms
// make 25 pictures at 0 to 960 ms, all with the same pixels.
TEST(SolvaneSource, StillPictureAsVideo)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    SourceHolder source(OpenSource(manager, Media::Get().Picture() + "?duration=1000", "ImageImporter"));
    ASSERT_NE(source.source, nullptr) << LastMessage();
    EXPECT_EQ(source->GetDuration(), 1000u);
    int count = 0;
    std::vector<unsigned char> first;
    while (IRawVideoFrame* f = NextVideo(source.source)) {
        EXPECT_EQ(f->GetTimeStamp(), count * 40);
        if (count == 0)
            first = Pixels(f);
        else
            EXPECT_TRUE(Pixels(f) == first);
        ++count;
    }
    EXPECT_EQ(count, 25);
    EXPECT_TRUE(source->IsEndOfStream());
    // The source has reached its end by now, so this also checks that a seek brings it back to
    // reading. 520 ms is the time of picture 13.
    ASSERT_TRUE(source->Seek(520));
    IRawVideoFrame* f = NextVideo(source.source);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetTimeStamp(), 520);
}

// Reads undecoded packets of the picture stream (0) and the sound stream (1), once from the start
// and once from the middle of the clip, and checks that what comes first can be decoded.
TEST(SolvaneSource, PacketSourceStartsOnAKeyFrame)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    Moorland::IAVImporter* importer = manager->CreateImporterByName("FFImporter");
    ASSERT_NE(importer, nullptr);
    ASSERT_TRUE(importer->Open(Media::Get().Clip().c_str())) << LastMessage();
    const int ids[2] = {0, 1};
    Moorland::IAVCompressedSource* packets = importer->CreatePacketSource(0, 2, ids);
    ASSERT_NE(packets, nullptr) << LastMessage();
    EXPECT_NEAR(packets->GetDuration(), 2000u, 50u);
    int size = 0;
    EXPECT_NE(packets->GetStreamHeader(0, &size), nullptr);
    EXPECT_GT(size, 0);
    Moorland::AudioFormatInfo format{};
    EXPECT_TRUE(packets->GetAudioFormat(1, &format));
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.channels, 1);
    // Stream 0 carries pictures, so there is no sound format to give and the call has to say so.
    EXPECT_FALSE(packets->GetAudioFormat(0, &format));

    // Both passes use the same packet source, so the second seek also has to recover from a read
    // that ran to the end.
    for (uint32_t start : {0u, 1100u}) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(packets->Seek(start)) << LastMessage();
        int video = 0, audio = 0, id = -1;
        // The smallest value lets the first packet pass the growing check even if its decode time
        // is negative.
        int64_t lastDts = INT64_MIN;
        bool firstVideo = true;
        // The id tells which stream a packet came from. The test does not free the packets; they
        // are looked at only until the next read.
        while (Moorland::ICompressedFrame* p = packets->ReadPacket(&id, nullptr)) {
            ASSERT_TRUE(id == 0 || id == 1);
            if (id == 0) {
                if (firstVideo) {
                    EXPECT_TRUE(p->IsKeyFrame());
                    // A decoder can begin only at a key frame, so a seek may go back but not past
                    // the start asked for. For 1100 ms the first picture packet must have a decode
                    // time of at most 11000000.
                    EXPECT_LE(p->GetDecompressTimeStamp(), int64_t(start) * 10000);
                    firstVideo = false;
                }
                EXPECT_GT(p->GetDecompressTimeStamp(), lastDts);
                lastDts = p->GetDecompressTimeStamp();
                ++video;
            } else {
                ++audio;
            }
            EXPECT_GT(p->GetSize(), 0u);
        }
        // From the start all 50 pictures must come; from 1100 ms the packets before the chosen key
        // frame are left out, so there are fewer.
        if (start == 0)
            EXPECT_EQ(video, 50);
        else
            EXPECT_LT(video, 50);
        EXPECT_GT(audio, 0);
    }
    packets->Release();
    importer->Release();
}

// Reads the clip's raw bytes through the source's stream interface and compares them with the file
// on disk, then checks that the stream refuses to be written.
TEST(SolvaneSource, FileBytesForStreamCopy)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    SourceHolder source(OpenSource(manager, Media::Get().Clip()));
    ASSERT_NE(source.source, nullptr) << LastMessage();
    auto* bytes = static_cast<IQuentaStream*>(source->GetInterface("IQuentaStream"));
    ASSERT_NE(bytes, nullptr) << LastMessage();
    // Asking twice gives the same stream, so the read position is common to everyone who asks.
    EXPECT_EQ(bytes, source->GetInterface("IQuentaStream"));

    std::ifstream in(Media::Get().Clip(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes->IsStream());
    EXPECT_EQ(bytes->GetSize(), static_cast<long long>(file.size()));
    EXPECT_EQ(bytes->Seek(0, soFromBeginning), 0);
    std::vector<char> copy;
    std::vector<char> block(65536);
    // Three things end the loop: the end flag, a read of 0 bytes, and a failure, which shows as -1
    // in an unsigned and is checked before n is used as a length.
    while (!bytes->Eof()) {
        unsigned n = bytes->Read(block.data(), static_cast<unsigned>(block.size()));
        ASSERT_NE(n, static_cast<unsigned>(-1));
        if (n == 0)
            break;
        // Only the n bytes just read are added; the last block is usually shorter, and the rest of
        // the buffer is left from the read before.
        copy.insert(copy.end(), block.begin(), block.begin() + n);
    }
    EXPECT_TRUE(copy == file);
    // Clears any earlier error, so the code checked below can only come from the refused write.
    GetQuentaException()->Clear();
    EXPECT_EQ(bytes->Write("x", 1), static_cast<unsigned>(-1));
    EXPECT_EQ(LastCode(), 10021013);
}

// One source delivers stream 0 as decoded pictures and stream 1 as untouched packets, and each
// frame's description must say which of the two it is before the untyped frame is cast.
TEST(SolvaneSource, MultiStreamSourceMixesPacketsAndDecodedFrames)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    Moorland::IAVImporter* importer = manager->CreateImporterByName("FFImporter");
    ASSERT_NE(importer, nullptr);
    ASSERT_TRUE(importer->Open(Media::Get().Clip().c_str())) << LastMessage();
    // The picture decoded again, the sound copied as packets.
    Moorland::SMItemInfo items[2];
    items[0].nStreamID = 0;
    items[0].eStreamType = Moorland::StreamTypeVideo;
    items[0].bCompress = false;
    items[1].nStreamID = 1;
    items[1].eStreamType = Moorland::StreamTypeAudio;
    items[1].bCompress = true;
    Moorland::IAVSource2* source = importer->CreateMultiSource(0, items, 2);
    ASSERT_NE(source, nullptr) << LastMessage();
    EXPECT_NEAR(source->GetDuration(), 2000u, 50u);
    int size = 0;
    EXPECT_NE(source->GetStreamHeader(1, &size), nullptr);
    EXPECT_GT(size, 0);
    Moorland::AudioFormatInfo format{};
    EXPECT_TRUE(source->GetAudioFormat(1, &format));
    EXPECT_EQ(format.sampleRate, 44100);

    for (uint32_t start : {0u, 1000u}) {
        SCOPED_TRACE(start);
        // The first pass reads the new source as it is, so its starting place is checked without a
        // seek; the second seeks after the source was read to its end.
        if (start) {
            ASSERT_TRUE(source->Seek(start)) << LastMessage();
        }
        std::vector<int> pictures;
        int packets = 0;
        Moorland::FrameInfo info{};
        for (;;) {
            // Every field is reset before each read, so a value left from the last frame cannot
            // pass for one this read has set.
            info = Moorland::FrameInfo{nullptr, -1, -1, false, -1, 0};
            if (!source->ReadFrame(&info, 0, -1))
                break;
            ASSERT_NE(info.frame, nullptr);
            if (info.streamIndex == 0) {
                EXPECT_FALSE(info.compressed);
                EXPECT_EQ(info.type, Moorland::StreamTypeVideo);
                // The frame pointer has no type of its own: the cast is right only because stream
                // 0 was asked for decoded. Stream 1 was asked for compressed and is cast to a
                // packet.
                pictures.push_back(static_cast<IRawVideoFrame*>(info.frame)->GetTimeStamp());
            } else {
                EXPECT_EQ(info.streamIndex, 1);
                EXPECT_TRUE(info.compressed);
                EXPECT_EQ(info.type, Moorland::StreamTypeAudio);
                EXPECT_GT(static_cast<Moorland::ICompressedFrame*>(info.frame)->GetSize(), 0u);
                ++packets;
            }
        }
        // From 0 that is 2000 / 40 = 50 pictures, from 1000 ms it is 25, and the first of them
        // must lie exactly on the start asked for.
        ASSERT_EQ(pictures.size(), (2000u - start) / 40);
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(pictures[i], static_cast<int>(start + 40 * i));
        EXPECT_GT(packets, 0);
    }
    source->Release();

    // An id the clip does not have must give no source and a failure that names the reason; the
    // importer stays the test's to release.
    Moorland::SMItemInfo bad;
    bad.nStreamID = 7;
    bad.eStreamType = Moorland::StreamTypeVideo;
    GetQuentaException()->Clear();
    EXPECT_EQ(importer->CreateMultiSource(0, &bad, 1), nullptr);
    EXPECT_EQ(LastFailure().kind, FailureKind::InternalFault) << LastMessage();
    EXPECT_EQ(LastFailure().Figure("detail"), "Bad stream id");
    importer->Release();
}

// With the option on, only the two subtitle lines come out although the picture stream is asked
// for as well; with it off, the 25 pictures come too. The lines must be the same either way.
TEST(SolvaneSource, SubtitleOnlyReadOfAMultiStreamSource)
{
    SOLVANE_REQUIRE_MEDIA();
    for (const char* subtitlesOnly : {"FALSE", "TRUE"}) {
        SCOPED_TRACE(subtitlesOnly);
        // A manager for each pass keeps the option of one from reaching the other. It is set
        // before the importer is made.
        ManagerHolder manager;
        manager->SetOption("ReadSubtitleOnly", subtitlesOnly);
        Moorland::IAVImporter* importer = manager->CreateImporterByName("FFImporter");
        ASSERT_TRUE(importer->Open(Media::Get().Subtitled().c_str())) << LastMessage();
        Moorland::SMItemInfo items[2];
        items[0].nStreamID = 0;
        items[0].eStreamType = Moorland::StreamTypeVideo;
        items[1].nStreamID = 1;
        items[1].eStreamType = Moorland::StreamTypeSubtitle;
        items[1].bCompress = true;
        Moorland::IAVSource2* source = importer->CreateMultiSource(0, items, 2);
        ASSERT_NE(source, nullptr) << LastMessage();
        int pictures = 0;
        std::vector<int64_t> lines;
        Moorland::FrameInfo info{};
        while (source->ReadFrame(&info, 0, -1)) {
            if (info.type == Moorland::StreamTypeVideo)
                ++pictures;
            if (info.type == Moorland::StreamTypeSubtitle) {
                EXPECT_EQ(info.streamIndex, 1);
                EXPECT_TRUE(info.compressed);
                lines.push_back(static_cast<Moorland::ICompressedFrame*>(info.frame)->GetPresentTimeStamp());
            }
        }
        EXPECT_EQ(pictures, std::string(subtitlesOnly) == "TRUE" ? 0 : 25);
        ASSERT_EQ(lines.size(), 2u);
        // In units of 100 ns, so the lines appear at 100 ms and 500 ms.
        EXPECT_EQ(lines[0], 1000000);
        EXPECT_EQ(lines[1], 5000000);
        source->Release();
        importer->Release();
    }
}

// Property 0 makes the source hand out pictures that may be written. Each one is blackened after
// it was checked, and the following ones must still match an untouched decode.
TEST(SolvaneSource, FramesChangedInPlaceLeaveTheDecodingIntact)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    const std::string address = Media::Get().Clip() + "?astreamid=-1";
    std::vector<std::vector<unsigned char>> reference;
    {
        SourceHolder straight(OpenSource(manager, address));
        ASSERT_NE(straight.source, nullptr) << LastMessage();
        while (IRawVideoFrame* f = NextVideo(straight.source)) {
            // Without the property the pictures are read-only, which is the state the second
            // source is compared with.
            EXPECT_FALSE(f->CanBeModified());
            reference.push_back(Pixels(f));
        }
    }
    SourceHolder source(OpenSource(manager, address));
    ASSERT_NE(source.source, nullptr);
    auto* setter = static_cast<Moorland::IAVSourceSetProperty*>(source->GetInterface("IAVSourceSetProperty"));
    ASSERT_NE(setter, nullptr);
    EXPECT_TRUE(setter->SetProperty(0, 1));
    EXPECT_EQ(setter->GetProperty(0), 1);
    size_t i = 0;
    while (IRawVideoFrame* f = NextVideo(source.source)) {
        // Guards the index below in case the second read brings more pictures than the first.
        ASSERT_LT(i, reference.size());
        // Has to come before the painting. Damage shows one picture later: if the decoder
        // predicted from the painted pixels, the next picture would differ from its reference.
        EXPECT_TRUE(Pixels(f) == reference[i]) << "picture " << i;
        ASSERT_TRUE(f->CanBeModified());
        // An effect painting over the picture, as the players' chains do.
        unsigned line = 0, pitch = 0, rows = 0;
        unsigned char* luma = f->GetBuffer(0, &line, &pitch, &rows);
        for (unsigned r = 0; r < rows; ++r)
            memset(luma + r * pitch, 0, line);
        ++i;
    }
    EXPECT_EQ(i, reference.size());
}

// Pictures of a layout the frames have no number for (4:4:4 at 10 bits)
// come as the nearest listed layout, or as planar 4:2:0 for a reader that
// works in it, converted once; either way the same picture.
TEST(SolvaneSource, UnlistedLayoutsComeAsTheNearestOrAsFourTwoZeroWhenAsked)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string clip = Media::Get().Path("deep444.mp4");
    // Makes five pictures (0.2 s at 25 a second) in the test's own directory. The -y flag
    // overwrites a clip left there before.
    ASSERT_TRUE(MediaTest::Run("cd '" + Media::Get().Dir() + "' && ffmpeg -nostdin -v error -y -f lavfi " +
                               "-i testsrc2=size=96x64:rate=25:d=0.2 -c:v libx264 -pix_fmt yuv444p10le deep444.mp4"));
    ManagerHolder manager;
    struct Case
    {
        const char* name;
        // Is both the value given to property 3 and the index into lumaMean, so it has to stay 0
        // or 1.
        int asked;
        Moorland::PixelFormat layout;
    };
    const Case cases[] = {
        {"nearest listed", 0, Moorland::PIXEL_FORMAT_YUV444P},
        {"asked for 4:2:0", 1, Moorland::PIXEL_FORMAT_YUV420P},
    };
    double lumaMean[2] = {0, 0};
    for (const Case& c : cases) {
        SourceHolder source(OpenSource(manager, clip + "?astreamid=-1"));
        ASSERT_NE(source.source, nullptr) << LastMessage();
        auto* setter = static_cast<Moorland::IAVSourceSetProperty*>(source->GetInterface("IAVSourceSetProperty"));
        ASSERT_NE(setter, nullptr);
        // Set before the first read, so the first picture already comes in the layout asked for.
        EXPECT_TRUE(setter->SetProperty(3, c.asked));
        EXPECT_EQ(setter->GetProperty(3), c.asked) << c.name;
        IRawVideoFrame* f = NextVideo(source.source);
        ASSERT_NE(f, nullptr) << c.name << ": " << LastMessage();
        EXPECT_EQ(f->GetPixelFormat(), c.layout) << c.name;
        unsigned w = 0, h = 0;
        f->GetDimension(&w, &h);
        EXPECT_EQ(w, 96u);
        EXPECT_EQ(h, 64u);
        unsigned line = 0, pitch = 0, rows = 0;
        const unsigned char* luma = f->GetBuffer(0, &line, &pitch, &rows);
        ASSERT_NE(luma, nullptr);
        double sum = 0;
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned x = 0; x < line; ++x)
                sum += luma[r * pitch + x];
        // The mean over visible samples does not depend on the pitch, which may differ between the
        // two layouts.
        lumaMean[c.asked] = sum / (static_cast<double>(rows) * line);
    }
    // Rules out an almost black picture; otherwise two empty ones would agree and pass the
    // comparison below.
    EXPECT_GT(lumaMean[0], 20.0);
    EXPECT_NEAR(lumaMean[0], lumaMean[1], 1.0) << "the same picture in either layout";
}

// Converted and turned pictures are made anew for each read; those a reader
// keeps (as the player keeps its queue, by share) keep their pixels while
// later ones are made, and are the pictures a reader copying each one at
// once gets.
TEST(SolvaneSource, KeptConvertedAndTurnedPicturesKeepTheirPixels)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    // Makes three clips of ten pictures: a 10-bit 4:4:4 one, a copy of it to be turned, and an
    // 8-bit 4:2:0 one to be turned. Only the copies meant for it are changed by TurnMp4.
    ASSERT_TRUE(
        MediaTest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi " +
                       "-i testsrc2=size=96x64:rate=25:d=0.4 -c:v libx264 -pix_fmt yuv444p10le kept-deep.mp4 && " +
                       "cp kept-deep.mp4 kept-deep-turned.mp4 && ffmpeg -nostdin -v error -y -f lavfi " +
                       "-i testsrc2=size=96x64:rate=25:d=0.4 -c:v libx264 -pix_fmt yuv420p kept-turned.mp4"));
    ASSERT_TRUE(MediaTest::TurnMp4(dir + "/kept-deep-turned.mp4", 90));
    ASSERT_TRUE(MediaTest::TurnMp4(dir + "/kept-turned.mp4", 270));
    ManagerHolder manager;
    struct Case
    {
        const char* file;
        int asked420;
    };
    const Case cases[] = {
        {"kept-deep.mp4", 0},        // converted to the nearest listed layout
        {"kept-deep.mp4", 1},        // converted to 4:2:0
        {"kept-deep-turned.mp4", 1}, // converted, then turned
        {"kept-turned.mp4", 0},      // turned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.asked420 ? ", asked for 4:2:0" : ""));
        // The ASSERT macros return without a value and so fit only a function returning void; the
        // source therefore leaves through the holder and not as a result.
        const auto open = [&](SourceHolder& holder) {
            holder.source = OpenSource(manager, dir + "/" + c.file + "?astreamid=-1");
            ASSERT_NE(holder.source, nullptr) << LastMessage();
            auto* setter = static_cast<Moorland::IAVSourceSetProperty*>(holder->GetInterface("IAVSourceSetProperty"));
            ASSERT_NE(setter, nullptr);
            ASSERT_TRUE(setter->SetProperty(3, c.asked420));
        };
        // First pass: each picture is copied before the next read, so these bytes cannot be
        // touched by later pictures.
        std::vector<std::vector<unsigned char>> copied;
        {
            SourceHolder source(nullptr);
            open(source);
            while (IRawVideoFrame* f = NextVideo(source.source))
                copied.push_back(Pixels(f));
        }
        ASSERT_EQ(copied.size(), 10u);
        SourceHolder source(nullptr);
        open(source);
        // Second pass: all ten pictures are held at once and looked at only after the last read. A
        // buffer used again too early would show here as a wrong picture.
        std::vector<IRawVideoFrame*> kept;
        while (IRawVideoFrame* f = NextVideo(source.source))
            kept.push_back(Moorland::ShareOrClone(f));
        ASSERT_EQ(kept.size(), copied.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            ASSERT_NE(kept[i], nullptr);
            unsigned w = 0, h = 0;
            kept[i]->GetDimension(&w, &h);
            // A quarter turn swaps the sides, so a 96x64 clip comes out 64 wide.
            EXPECT_EQ(std::string(c.file).find("turned") != std::string::npos ? 64u : 96u, w);
            EXPECT_TRUE(Pixels(kept[i]) == copied[i]) << "picture " << i;
            // Neighbours must differ, or a kept picture overwritten by the next one would go
            // unnoticed.
            if (i > 0) {
                EXPECT_FALSE(copied[i] == copied[i - 1]) << "pictures " << i - 1 << " and " << i << " are alike";
            }
        }
        for (IRawVideoFrame* f : kept)
            f->Free();
    }
}

// A deep-colour picture that only loses its depth on the way (a phone's
// 10-bit 4:2:0), read for a reader that converts what it gets (the player,
// property 4), comes with its 8-bit pixels made only when they are first
// read: they are the plain read's, through the picture, a share or a copy;
// a converter scales the decoded pixels, to what it makes of the plain
// picture within a level or two, and leaves the 8-bit ones unmade (the
// picture still counts the deep bytes it holds).
TEST(SolvaneSource, DeepPicturesForConvertersAreThePlainPicturesMadeWhenRead)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    const char* const layouts[] = {"yuv420p10le", "yuv422p10le"};
    ManagerHolder manager;
    struct ConverterRelease
    {
        void operator()(Moorland::IImageConverter* c) const { c->Release(); }
    };
    // Shown half size, as the player asks for a picture to be turned after.
    std::unique_ptr<Moorland::IImageConverter, ConverterRelease> converter(
        CreateImageConverterEx(Moorland::PIXEL_FORMAT_YUV444P, 48, 32, 2));
    ASSERT_NE(converter, nullptr) << LastMessage();
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        const std::string file = dir + "/deep-" + layout + ".mp4";
        ASSERT_TRUE(MediaTest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi " +
                                   "-i testsrc2=size=96x64:rate=25:d=0.4 -c:v libx264 -pix_fmt " + layout + " '" +
                                   file + "'"));
        const auto open = [&](SourceHolder& holder, int keepDeep) {
            holder.source = OpenSource(manager, file + "?astreamid=-1");
            ASSERT_NE(holder.source, nullptr) << LastMessage();
            auto* setter = static_cast<Moorland::IAVSourceSetProperty*>(holder->GetInterface("IAVSourceSetProperty"));
            ASSERT_NE(setter, nullptr);
            ASSERT_TRUE(setter->SetProperty(4, keepDeep));
            ASSERT_EQ(setter->GetProperty(4), keepDeep);
        };
        // What the plain 8-bit read gives: its pixels, its size in bytes, and what the converter
        // makes of it. All of it is copied at once, as the reference for the deep read.
        std::vector<std::vector<unsigned char>> plain, plainConverted;
        unsigned plainBytes = 0;
        {
            SourceHolder source(nullptr);
            open(source, 0);
            while (IRawVideoFrame* f = NextVideo(source.source)) {
                plain.push_back(Pixels(f));
                plainBytes = f->GetTotalSize();
                IRawVideoFrame* small = converter->Convert(f);
                ASSERT_NE(small, nullptr) << LastMessage();
                plainConverted.push_back(Pixels(small));
            }
        }
        ASSERT_EQ(plain.size(), 10u);
        SourceHolder source(nullptr);
        open(source, 1);
        std::vector<IRawVideoFrame*> kept;
        while (IRawVideoFrame* f = NextVideo(source.source))
            kept.push_back(Moorland::ShareOrClone(f));
        ASSERT_EQ(kept.size(), plain.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            ASSERT_NE(kept[i], nullptr);
            const unsigned deepBytes = kept[i]->GetTotalSize();
            // Unpadded, a 96x64 picture in 4:2:0 takes 9216 bytes at one byte a sample and 18432
            // at two; the limit of 13824 lies between them.
            EXPECT_GT(deepBytes, plainBytes * 3 / 2) << "a picture that holds two bytes a sample";
            // The order of the steps from here on matters. Converting and cloning must leave the
            // picture deep, so both come before its own pixels are read, which changes its size
            // for good.
            IRawVideoFrame* small = converter->Convert(kept[i]);
            ASSERT_NE(small, nullptr) << LastMessage();
            const std::vector<unsigned char> converted = Pixels(small);
            ASSERT_EQ(converted.size(), plainConverted[i].size());
            // The largest difference of a single byte. The bytes are widened to int before the
            // subtraction, so a negative difference is handled by abs. Scaling from deep samples
            // rounds differently from scaling 8-bit ones, hence a limit of 2 and not equality.
            int worst = 0;
            for (size_t k = 0; k < converted.size(); ++k)
                worst = std::max(worst, std::abs(converted[k] - plainConverted[i][k]));
            EXPECT_LE(worst, 2);
            IRawVideoFrame* copy = kept[i]->Clone();
            ASSERT_NE(copy, nullptr) << LastMessage();
            EXPECT_TRUE(Pixels(copy) == plain[i]) << "the copy";
            copy->Free();
            EXPECT_EQ(kept[i]->GetTotalSize(), deepBytes) << "neither the converter nor the copy made its pixels";
            EXPECT_TRUE(Pixels(kept[i]) == plain[i]) << "the picture";
            // The first read of the pixels has made the 8-bit ones, and the picture no longer
            // counts the deep bytes.
            EXPECT_EQ(kept[i]->GetTotalSize(), plainBytes) << "its 8-bit pixels, made";
        }
        for (IRawVideoFrame* f : kept)
            f->Free();
    }
}

// A file without pictures: a read that asks for video gets sound, the blocks follow one another
// without gaps, and a seek lands on the block that is playing at that time.
TEST(SolvaneSource, SoundOnlySourceReadsAndSeeks)
{
    SOLVANE_REQUIRE_MEDIA();
    ManagerHolder manager;
    SourceHolder source(OpenSource(manager, Media::Get().Tone()));
    ASSERT_NE(source.source, nullptr) << LastMessage();
    EXPECT_EQ(source->GetVideoStreamID(), -1);
    EXPECT_EQ(source->GetDuration(), 1000u);
    int64_t samples = 0, expected = 0;
    for (;;) {
        IRawAudioFrame* audio = nullptr;
        IRawVideoFrame* video = nullptr;
        if (!source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadVideoOnly))
            break;
        EXPECT_EQ(video, nullptr);
        ASSERT_NE(audio, nullptr);
        // Expected counts the samples before this block, so its start follows from the rate: after
        // 4410 samples it is 1000000, or 100 ms. The product outgrows 32 bits within the first
        // block or so, hence int64_t.
        EXPECT_NEAR(audio->GetTimeStamp(), expected * 10000000 / 44100, 1);
        EXPECT_EQ(audio->GetSampleFormat(), Moorland::QUENTA_SAMPLE_S16);
        unsigned size = 0;
        EXPECT_NE(audio->GetBuffer(0, &size), nullptr);
        // Two bytes for each 16-bit sample, and a single channel.
        EXPECT_EQ(size, audio->GetSampleCount() * 2);
        samples += audio->GetSampleCount();
        expected += audio->GetSampleCount();
    }
    EXPECT_EQ(samples, 44100);
    EXPECT_TRUE(source->IsEndOfStream());

    ASSERT_TRUE(source->Seek(500));
    IRawAudioFrame* audio = nullptr;
    IRawVideoFrame* video = nullptr;
    ASSERT_TRUE(source->ReadFrames(&audio, &video, nullptr, Moorland::AVReadAudioOnly));
    ASSERT_NE(audio, nullptr);
    // The block that plays at 500 ms comes first.
    EXPECT_LE(audio->GetTimeStamp(), 5000000);
    // Together with the check above, the block must span the 500 ms mark; one that ends exactly
    // there has already been played.
    EXPECT_GT(audio->GetTimeStamp() + audio->GetDuration(), 5000000);
}

// Whatever decoder is chosen, a seek to 480 ms must give picture 12 with the same pixels. The
// first choice in the list sets the reference for the others.
TEST(SolvaneSource, EveryDecoderChoiceDecodes)
{
    SOLVANE_REQUIRE_MEDIA();
    std::vector<unsigned char> first;
    // Hardware decoders this machine lacks give way to the built-in one.
    for (const char* choice : {"NO_SELECTED_DECODER", "X264_DECODER", "INTEL_DECODER", "CUDA_DECODER"}) {
        SCOPED_TRACE(choice);
        ManagerHolder manager;
        // Set before the source is opened, on a manager made for this choice alone.
        manager->SetOption("SELECTED_DECODER", choice);
        SourceHolder source(OpenSource(manager, Media::Get().Clip() + "?astreamid=-1"));
        ASSERT_NE(source.source, nullptr) << LastMessage();
        ASSERT_TRUE(source->Seek(480));
        IRawVideoFrame* f = NextVideo(source.source);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetTimeStamp(), 480);
        if (first.empty())
            first = Pixels(f);
        else
            EXPECT_TRUE(Pixels(f) == first);
    }
}

// Only a large picture's decoder starts frame threads: a small clip opens
// as fast as one thread decodes it, a camera's clip still decodes on all
// the processors.
TEST(SolvaneSource, OnlyLargePicturesStartDecoderThreads)
{
    SOLVANE_REQUIRE_MEDIA();
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, which can be fewer than the machine has. With
    // just one, small and large clips would not differ.
    if (sched_getaffinity(0, sizeof(set), &set) != 0 || CPU_COUNT(&set) < 2)
        GTEST_SKIP() << "on one processor no decoder starts threads";
    const std::string large = Media::Get().Path("large720.mp4");
    ASSERT_TRUE(MediaTest::Run("cd '" + Media::Get().Dir() + "' && ffmpeg -nostdin -v error -y -f lavfi " +
                               "-i testsrc2=size=1280x720:rate=25:d=0.2 -c:v libx264 large720.mp4"));
    ManagerHolder manager;
    // The threads a process has while a source of the clip has decoded its
    // first picture, beyond those it had before.
    auto startedFor = [&](const std::string& clip) {
        // Measured anew for each clip, so threads that already run for other reasons cancel out.
        const int before = ThreadsOfThisProcess();
        SourceHolder source(OpenSource(manager, clip + "?astreamid=-1"));
        // EXPECT and not ASSERT, since this lambda returns a number; the next line copes with a
        // null source itself.
        EXPECT_NE(source.source, nullptr) << LastMessage();
        EXPECT_NE(source.source ? NextVideo(source.source) : nullptr, nullptr) << clip;
        // The result is worked out before the source is destroyed, so its decoder's threads are
        // still counted.
        return ThreadsOfThisProcess() - before;
    };
    const int small = startedFor(Media::Get().Clip()); // 320x240
    // With 8 processors the large clip must start at least 8 threads more than the small one; with
    // 32 the bound stays at 16.
    const int big = startedFor(large);
    // FFmpeg gives a decoder one thread more than the processors it may
    // use, at most 16.
    EXPECT_GE(big - small, std::min(CPU_COUNT(&set), 16)) << "small clip " << small << ", large clip " << big;
}

// The movie writer layer: header placement, track rules, channel layouts,
// repeated pictures and the failures a caller must be told about.
#include "MovieProbe.h"
#include "../../ProbeOutput.h"
#include "../../TestFolder.h"
#include "QTMovie.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace QTKit;

namespace {

// The tests that write a movie follow one order: Create, add tracks, add samples, Flatten,
// Release, and only then read the file back through Path with the same name. Probing comes last so
// that it sees the finished file.
class QTMovieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.Ok());
        m_dir = m_folder.Dir();
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Uses EXPECT because a gtest ASSERT can't be used in a function that returns a value. A
    // failed creation therefore comes back to the caller, which checks for null before using the
    // movie. The caller owns the result and must Release it.
    IQTMovie* Create(const std::string& name)
    {
        IQTMovie* movie = nullptr;
        char text[256];
        EXPECT_EQ(qtNoErr, QTCreateMovieFile(Path(name).c_str(), &movie, text, sizeof(text))) << text;
        return movie;
    }

    // A 160x120 RGB picture whose colour follows `n`.
    std::vector<unsigned char> Picture(unsigned n, unsigned w = 160, unsigned h = 120)
    {
        // Rows are packed with no padding, so a row is w * 3 bytes: 480 for the default width, the
        // row length the callers pass to AddVideoSample.
        std::vector<unsigned char> rgb(size_t(w) * h * 3);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
                // The casts keep the low 8 bits, so large values wrap instead of saturating. With
                // x = 159 and n = 9 the red value is 222; n = 14 would give 257, stored as 1.
                p[0] = static_cast<unsigned char>(x + n * 7);
                p[1] = static_cast<unsigned char>(y * 2);
                p[2] = static_cast<unsigned char>(n * 20);
            }
        return rgb;
    }

    MediaTest::Folder m_folder{"qtmovie"};
    std::string m_dir;
};

} // namespace

TEST_F(QTMovieTest, HeaderStandsAheadOfTheMediaData)
{
    IQTMovie* movie = Create("a.mov");
    ASSERT_NE(movie, nullptr);
    // 600 ticks a second with 24 ticks a picture makes 25 pictures a second.
    ASSERT_EQ(qtNoErr, movie->NewVideoTrack("jpeg", 160, 120, 600, 24, 512));
    ASSERT_EQ(qtNoErr, movie->NewSoundTrack(48000, 2, qtLayoutStereo));
    // One picture's worth of stereo sound: 48000 / 25 = 1920 sample frames, two interleaved floats
    // each. Adding one block per picture keeps both tracks the same length.
    std::vector<float> sound(2 * 1920, 0.25f);
    for (unsigned i = 0; i < 10; ++i) {
        std::vector<unsigned char> rgb = Picture(i);
        ASSERT_EQ(qtNoErr, movie->AddVideoSample(rgb.data(), 160, 120, 480, 1));
        ASSERT_EQ(qtNoErr, movie->AddSoundSamples(reinterpret_cast<unsigned char*>(sound.data()),
                                                  unsigned(sound.size() * 4), 1920));
    }
    uint64_t videoBytes = 0, soundBytes = 0;
    EXPECT_EQ(qtNoErr, movie->GetMediaDataSize(qtVideoTrack, &videoBytes));
    EXPECT_EQ(qtNoErr, movie->GetMediaDataSize(qtSoundTrack, &soundBytes));
    EXPECT_GT(videoBytes, 0u);
    // A sample frame is two 4-byte floats, 8 bytes, so ten blocks come to 153600 bytes. The sound
    // is stored uncompressed, which is why its size can be stated exactly while the video's can't.
    EXPECT_EQ(soundBytes, 10u * 1920 * 8);
    ASSERT_EQ(qtNoErr, movie->Flatten()) << movie->GetErrorText();
    movie->Release();

    const std::vector<std::string> atoms = MovieProbe::TopAtoms(Path("a.mov"));
    // The atom count stands for "not found", as no valid index can equal it. If a type occurs more
    // than once, the loop keeps the last position.
    size_t moov = atoms.size(), mdat = atoms.size();
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i] == "moov")
            moov = i;
        if (atoms[i] == "mdat")
            mdat = i;
    }
    ASSERT_LT(moov, atoms.size());
    ASSERT_LT(mdat, atoms.size());
    // With the header first, a reader can start on the movie before it has the whole file.
    EXPECT_LT(moov, mdat);

    const auto streams = MovieProbe::Streams(Path("a.mov"));
    const MovieProbe::Stream* v = MovieProbe::Find(streams, "video");
    const MovieProbe::Stream* a = MovieProbe::Find(streams, "audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->at("codec_tag_string"), "jpeg");
    EXPECT_EQ(v->at("time_base"), "1/600");
    // Ten pictures of 24 ticks make 240, or 0.4 s at 600 ticks a second. The sound's 19200 sample
    // frames at 48000 a second are the same 0.4 s.
    EXPECT_EQ(MovieProbe::Num(*v, "duration_ts"), 240);
    // The samples were handed over as the machine's own floats; in the file they are big-endian.
    EXPECT_EQ(a->at("codec_name"), "pcm_f32be");
    EXPECT_EQ(MovieProbe::Num(*a, "duration_ts"), 19200);
}

TEST_F(QTMovieTest, RepeatedPicturesBecomeSamplesAndACountOfZeroAddsNone)
{
    struct Case
    {
        const char* fourCC;
        bool identical; // intra-only: the repeats are the same sample
    };
    // avc1 may code a repeat as a small difference from the picture before it, so its packet sizes
    // need not match. The repeats are still counted and decoded below.
    const Case cases[] = {{"png ", true}, {"apcn", true}, {"dvcp", true}, {"avc1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourCC);
        IQTMovie* movie = Create("dup.mov");
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(qtNoErr, movie->NewVideoTrack(c.fourCC, 160, 120, 600, 24, 512));
        std::vector<unsigned char> rgb = Picture(1);
        ASSERT_EQ(qtNoErr, movie->AddVideoSample(rgb.data(), 160, 120, 480, 3));
        // A count of zero must succeed and leave the track as it was, so the movie ends up with 3
        // + 0 + 1 = 4 samples.
        ASSERT_EQ(qtNoErr, movie->AddVideoSample(rgb.data(), 160, 120, 480, 0));
        rgb = Picture(2);
        ASSERT_EQ(qtNoErr, movie->AddVideoSample(rgb.data(), 160, 120, 480, 1));
        ASSERT_EQ(qtNoErr, movie->Flatten()) << movie->GetErrorText();
        movie->Release();

        const std::vector<long> sizes = MovieProbe::VideoPacketSizes(Path("dup.mov"));
        // Fatal on a mismatch, because the size comparisons index the first three entries. The
        // fourth belongs to the other picture and is not compared.
        ASSERT_EQ(sizes.size(), 4u);
        if (c.identical) {
            EXPECT_EQ(sizes[0], sizes[1]);
            EXPECT_EQ(sizes[1], sizes[2]);
        }
        const auto streams = MovieProbe::Streams(Path("dup.mov"));
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(MovieProbe::Num(streams[0], "duration_ts"), 4 * 24);
        // ffmpeg decodes the whole file and prints only errors, which 2>&1 moves into the captured
        // text. An empty result means it had nothing to report, so the repeated samples decode as
        // well as count.
        EXPECT_EQ(MediaTest::Capture("ffmpeg -nostdin -v error -i '" + Path("dup.mov") + "' -f null - 2>&1"), "");
    }
}

TEST_F(QTMovieTest, ChannelLayoutFollowsTheTag)
{
    struct Case
    {
        int channels;
        uint32_t tag;
        long written; // -1: no layout atom
    };
    // The last row gives no tag (0) for four channels, and the file must then carry no layout atom
    // instead of an invented layout. ChannelLayoutTag reports that as -1.
    const Case cases[] = {
        {1, qtLayoutMono, long(qtLayoutMono)},
        {2, qtLayoutStereo, long(qtLayoutStereo)},
        {6, qtLayoutMPEG_5_1_A, long(qtLayoutMPEG_5_1_A)},
        {4, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        const std::string name = "ch" + std::to_string(c.channels) + ".mov";
        IQTMovie* movie = Create(name);
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(qtNoErr, movie->NewSoundTrack(48000, c.channels, c.tag));
        // 4800 sample frames, 0.1 s, whatever the channel count. One constant value fills the
        // buffer, so the sound data can't happen to spell "chan", the bytes ChannelLayoutTag
        // searches the whole file for.
        std::vector<float> sound(size_t(c.channels) * 4800, 0.1f);
        ASSERT_EQ(qtNoErr, movie->AddSoundSamples(reinterpret_cast<unsigned char*>(sound.data()),
                                                  unsigned(sound.size() * 4), 4800));
        ASSERT_EQ(qtNoErr, movie->Flatten()) << movie->GetErrorText();
        movie->Release();
        EXPECT_EQ(MovieProbe::ChannelLayoutTag(Path(name)), c.written);
        const auto streams = MovieProbe::Streams(Path(name));
        const MovieProbe::Stream* a = MovieProbe::Find(streams, "audio");
        ASSERT_TRUE(a);
        EXPECT_EQ(MovieProbe::Num(*a, "channels"), c.channels);
        // The duration counts sample frames, not single values, so it stays 4800 for one channel
        // and for six.
        EXPECT_EQ(MovieProbe::Num(*a, "duration_ts"), 4800);
    }
}

TEST_F(QTMovieTest, FixedSizeFormatsKeepTheTrackShape)
{
    // DV PAL is always 720x576; a 4:3 track shows it at 4:3.
    IQTMovie* movie = Create("dv.mov");
    ASSERT_NE(movie, nullptr);
    // The 160x120 track is 4:3, while 720x576 in square pixels would be 5:4. Pixels of 16:15 make
    // up the difference: 720 / 576 * 16 / 15 = 4 / 3.
    ASSERT_EQ(qtNoErr, movie->NewVideoTrack("dvcp", 160, 120, 600, 24, 768)) << movie->GetErrorText();
    std::vector<unsigned char> rgb = Picture(0);
    ASSERT_EQ(qtNoErr, movie->AddVideoSample(rgb.data(), 160, 120, 480, 2));
    ASSERT_EQ(qtNoErr, movie->Flatten()) << movie->GetErrorText();
    movie->Release();
    const std::string out =
        MediaTest::StreamRows(MediaTest::ReadFacts(Path("dv.mov"), {"v:0"}),
                              "stream=width,height,display_aspect_ratio,codec_tag_string", '\n', true);
    EXPECT_NE(out.find("width=720"), std::string::npos) << out;
    EXPECT_NE(out.find("height=576"), std::string::npos) << out;
    EXPECT_NE(out.find("display_aspect_ratio=4:3"), std::string::npos) << out;
    EXPECT_NE(out.find("codec_tag_string=dvcp"), std::string::npos) << out;
}

TEST_F(QTMovieTest, FixedFramesStateTheirPixelShapeAndFitThePicture)
{
    // On one processor, as a user may have it: the encoders then work with a
    // single coding context.
    cpu_set_t all, one;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(all), &all));
    CPU_ZERO(&one);
    // Takes the first processor this thread is already allowed to use. Processor 0 may be outside
    // the permitted set, for example in a container, and asking for it alone would then fail.
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &all)) {
            CPU_SET(i, &one);
            break;
        }
    }
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(one), &one));
    // Puts the saved processor set back from a destructor, so that a failed ASSERT, which returns
    // from the test early, doesn't leave later tests on one processor.
    struct Restore
    {
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof(set), &set); }
    } restore{all};

    // A white picture of the given shape; where it lands in the coded frame
    // and the pixel shape the file states.
    struct Case
    {
        const char* fourCC;
        double shape;
        const char* sar;
        const char* fields;
        int pictureTop;                 // lines the format keeps above its picture
        unsigned width = 0, height = 0; // of the track; 0: 160 wide at the shape
    };
    // Where the picture's shape differs from the frame's, bars fill the rest. For dv5p at 1.0 the
    // frame is 576 lines high with 16:15 pixels, so the picture takes 576 * 15 / 16 = 540 of the
    // 720 columns. In the fields column, "tt" is top field first and "bb" bottom field first.
    const Case cases[] = {
        {"dvc ", 16.0 / 9.0, "32:27", "bb", 0},
        {"dvc ", 4.0 / 3.0, "8:9", "bb", 0},
        {"dvcp", 16.0 / 9.0, "64:45", "bb", 0},
        {"dvcp", 4.0 / 3.0, "16:15", "bb", 0},
        {"dvcp", 2.35, "64:45", "bb", 0},
        {"dv5p", 1.0, "16:15", "bb", 0},
        {"mx5p", 16.0 / 9.0, "64:45", "tt", 32},
        {"mx5p", 4.0 / 3.0, "16:15", "tt", 32},
        {"mx3n", 4.0 / 3.0, "8:9", "tt", 32},
        {"hdv3", 4.0 / 3.0, "4:3", "tt", 0},
        {"hdv3", 16.0 / 9.0, "4:3", "tt", 0},
        {"dvh6", 16.0 / 9.0, "3:2", "tt", 0},
        {"xdve", 4.0 / 3.0, "1:1", "progressive", 0},
        // A track of its own size keeps the pictures' pixels and states their shape.
        {"apcn", 16.0 / 9.0, "32:27", "progressive", 0, 720, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fourCC) + " at " + std::to_string(c.shape));
        // Clearing the low bit keeps the height even. At 16:9 it is 90; at 2.35 the division gives
        // 68.09, cut to 68.
        const unsigned w = c.width ? c.width : 160, h = c.height ? c.height : unsigned(160 / c.shape) & ~1u;
        IQTMovie* movie = Create("fit.mov");
        ASSERT_NE(movie, nullptr);
        // The shape is stated separately because the size alone doesn't tell it: 720x480 is 1.5 in
        // square pixels, yet the apcn row means 16:9. The pixel shape must then be (16 / 9) / 1.5
        // = 32:27.
        movie->SetPictureShape(c.shape);
        // Picks the picture rate: 24 ticks is 25 a second, 20 ticks is 30. A 'p' anywhere in the
        // code or a '3' at its end selects 25, which takes in hdv3 and apcn; "dvc ", mx3n, dvh6
        // and xdve get 30.
        const bool pal = std::string(c.fourCC).find('p') != std::string::npos || c.fourCC[3] == '3';
        ASSERT_EQ(qtNoErr, movie->NewVideoTrack(c.fourCC, w, h, 600, pal ? 24 : 20, 768)) << movie->GetErrorText();
        // White all over, so that the picture's edges can be told from the dark bars around it.
        std::vector<unsigned char> white(size_t(w) * h * 3, 255);
        ASSERT_EQ(qtNoErr, movie->AddVideoSample(white.data(), w, h, w * 3, 8)) << movie->GetErrorText();
        ASSERT_EQ(qtNoErr, movie->Flatten()) << movie->GetErrorText();
        movie->Release();
        const std::string out = Path("fit.mov");
        auto v = MediaTest::Probe(out, "v", "stream=width,height,sample_aspect_ratio,field_order");
        EXPECT_EQ(v["sample_aspect_ratio"], c.sar);
        EXPECT_EQ(v["field_order"], c.fields);
        const int width = std::atoi(v["width"].c_str()), height = std::atoi(v["height"].c_str());
        const MediaTest::BrightArea area = MediaTest::MeasureBrightArea(out, Path("fit.gray"), width, height);
        ASSERT_GT(area.height, 0);
        // The area is measured in coded pixels, so its width is first scaled by the pixel shape.
        // For "dvc " at 16:9, 720 * 32 / 27 / 480 = 1.778. The 1% allows for edges that fall on
        // whole lines, as with 160x68 standing for 2.35.
        EXPECT_NEAR(area.width * MediaTest::Ratio(c.sar) / area.height, c.shape, c.shape * 0.01)
            << area.width << "x" << area.height << " in " << width << "x" << height;
        EXPECT_GE(area.top, c.pictureTop);
        EXPECT_LE(area.height, height - c.pictureTop);
    }
}

TEST_F(QTMovieTest, OddSizesAreRoundedToWholeChromaBlocks)
{
    struct Case
    {
        const char* fourCC;
        unsigned width, height, codedW, codedH;
    };
    // avc1 halves its colour planes both ways, so both sizes become even; apcn halves only the
    // width and keeps 241 lines; png halves neither. A 1x1 mp4v picture goes up to 2x2, since
    // rounding down would leave nothing. AVdn is raised to a far larger smallest size.
    const Case cases[] = {
        {"avc1", 321, 241, 320, 240}, {"apcn", 321, 241, 320, 241}, {"png ", 321, 241, 321, 241},
        {"mp4v", 1, 1, 2, 2},         {"AVdn", 50, 30, 256, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourCC);
        IQTMovie* movie = Create("odd.mov");
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(qtNoErr, movie->NewVideoTrack(c.fourCC, c.width, c.height, 600, 24, 512)) << movie->GetErrorText();
        std::vector<unsigned char> rgb(size_t(c.width) * c.height * 3, 77);
        ASSERT_EQ(qtNoErr, movie->AddVideoSample(rgb.data(), c.width, c.height, c.width * 3, 2))
            << movie->GetErrorText();
        ASSERT_EQ(qtNoErr, movie->Flatten()) << movie->GetErrorText();
        movie->Release();
        const std::string out = MediaTest::StreamRows(MediaTest::ReadFacts(Path("odd.mov"), {"v:0"}),
                                                      "stream=width,height,sample_aspect_ratio", '\n', true);
        // The newline ends the number, so that "width=2" can't match inside "width=256".
        EXPECT_NE(out.find("width=" + std::to_string(c.codedW) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("height=" + std::to_string(c.codedH) + "\n"), std::string::npos) << out;
        // The casts come before the subtraction because 320u - 321u would wrap to a huge value.
        // The limit of 4 leaves out AVdn, which is scaled from 50x30 and not merely rounded.
        if (std::abs(int(c.codedW) - int(c.width)) < 4 && std::abs(int(c.codedH) - int(c.height)) < 4) {
            // Rounding alone keeps square pixels.
            EXPECT_NE(out.find("sample_aspect_ratio=1:1"), std::string::npos) << out;
        }
    }
}

TEST_F(QTMovieTest, FailuresAreToldWithTheirReason)
{
    char text[256] = {0};
    QTCompressorInfo info{};
    EXPECT_EQ(qtNoCodecErr, QTFindImageCompressor("icod", &info, text, sizeof(text)));
    EXPECT_NE(std::string(text).find("'icod'"), std::string::npos) << text;
    // The code has three characters and no blank to fill it up, unlike "png " above, and is
    // refused.
    EXPECT_EQ(qtNoCodecErr, QTFindImageCompressor("rle", &info, text, sizeof(text)));
    EXPECT_EQ(qtNoCodecErr, QTFindImageCompressor("zzzz", &info, text, sizeof(text)));
    ASSERT_EQ(qtNoErr, QTFindImageCompressor("hdv3", &info, text, sizeof(text)));
    EXPECT_STREQ(info.encoderName, "mpeg2video");
    EXPECT_EQ(info.codedWidth, 1440u);
    EXPECT_EQ(info.codedHeight, 1080u);

    IQTMovie* bad = nullptr;
    EXPECT_EQ(qtFileErr, QTCreateMovieFile(Path("missing/x.mov").c_str(), &bad, text, sizeof(text)));
    EXPECT_EQ(bad, nullptr);
    EXPECT_NE(std::string(text).find("missing/x.mov"), std::string::npos) << text;

    IQTMovie* movie = Create("e.mov");
    ASSERT_NE(movie, nullptr);
    // A refused Flatten must not finish the movie: the same object goes on to take a track and
    // samples below.
    EXPECT_EQ(qtNoTrackErr, movie->Flatten()); // nothing to write
    EXPECT_EQ(qtNoCodecErr, movie->NewVideoTrack("pxlt", 160, 120, 600, 24, 512));
    EXPECT_NE(std::string(movie->GetErrorText()).find("'pxlt'"), std::string::npos);
    EXPECT_EQ(qtParamErr, movie->NewVideoTrack("jpeg", 160, 120, 0, 1000, 512)); // no frame rate
    std::vector<unsigned char> rgb = Picture(0);
    // The two refused NewVideoTrack calls left no track behind, so there is nothing to add to, and
    // the valid call after this succeeds.
    EXPECT_EQ(qtNoTrackErr, movie->AddVideoSample(rgb.data(), 160, 120, 480, 1));
    ASSERT_EQ(qtNoErr, movie->NewVideoTrack("jpeg", 160, 120, 600, 24, 512));
    EXPECT_EQ(qtTrackOrderErr, movie->NewVideoTrack("jpeg", 160, 120, 600, 24, 512));
    // A row of 160 RGB pixels needs 480 bytes; 100 is refused.
    EXPECT_EQ(qtParamErr, movie->AddVideoSample(rgb.data(), 160, 120, 100, 1)); // rows too short
    ASSERT_EQ(qtNoErr, movie->AddVideoSample(rgb.data(), 160, 120, 480, 1));
    // The header is out: a sound track can no longer join.
    EXPECT_EQ(qtTrackOrderErr, movie->NewSoundTrack(48000, 2, qtLayoutStereo));
    EXPECT_NE(std::string(movie->GetErrorText()).find("once samples"), std::string::npos);
    EXPECT_EQ(qtNoTrackErr, movie->AddSoundSamples(rgb.data(), 8, 1));
    ASSERT_EQ(qtNoErr, movie->Flatten()) << movie->GetErrorText();
    EXPECT_EQ(qtMovieDoneErr, movie->Flatten());
    EXPECT_EQ(qtMovieDoneErr, movie->AddVideoSample(rgb.data(), 160, 120, 480, 1));
    movie->Release();

    IQTMovie* sound = Create("s.mov");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(qtParamErr, sound->NewSoundTrack(0, 2, qtLayoutStereo));
    ASSERT_EQ(qtNoErr, sound->NewSoundTrack(48000, 2, qtLayoutStereo));
    std::vector<float> samples(2 * 100, 0.f);
    // Fewer bytes than the count claims: refused, nothing read past the buffer.
    EXPECT_EQ(qtParamErr, sound->AddSoundSamples(reinterpret_cast<unsigned char*>(samples.data()),
                                                 unsigned(samples.size() * 4), 101));
    // Bytes past the whole sample frames are left out.
    EXPECT_EQ(qtNoErr, sound->AddSoundSamples(reinterpret_cast<unsigned char*>(samples.data()),
                                              unsigned(samples.size() * 4), 99));
    uint64_t bytes = 0;
    EXPECT_EQ(qtNoErr, sound->GetMediaDataSize(qtSoundTrack, &bytes));
    EXPECT_EQ(bytes, 99u * 8);
    // A track that was never made is an error here, not a size of zero.
    EXPECT_EQ(qtNoTrackErr, sound->GetMediaDataSize(qtVideoTrack, &bytes));
    sound->Release(); // unflattened: released without a leak
}

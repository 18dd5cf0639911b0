// The media layers load libavfilter (and the thirty-odd libraries it brings)
// only when the first deinterlacer is made: a process that never filters a
// picture starts without them. This program links the media base library
// and nothing that would load the filters by itself.
#include "Basilvo.h"
#include "Moorlan.h"

extern "C" {
#include <libavfilter/version_major.h>
#include <libavutil/macros.h>
}

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace Moorland;

namespace {

const char* const kFilterLibrary = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);

bool FiltersLoaded()
{
    void* library = dlopen(kFilterLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

} // namespace

TEST(MoorlanFilterLoad, FirstDeinterlacerLoadsTheFiltersOnceForAllThreads)
{
    ASSERT_FALSE(FiltersLoaded()) << "the media base library must start without " << kFilterLibrary;
    // Images are converted without the filters.
    IImageConverter* converter = CreateImageConverter(0);
    ASSERT_NE(converter, nullptr);
    converter->Release();
    EXPECT_FALSE(FiltersLoaded());

    // Several threads ask at once: each gets a working deinterlacer.
    const int kThreads = 4;
    std::vector<IImageDeinterlace*> made(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&made, i] { made[i] = CreateImageDeinterlace(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(FiltersLoaded());
    for (IImageDeinterlace* deint : made) {
        ASSERT_NE(deint, nullptr) << GetQuentaException()->GetExceptionMsg();
        // A picture with bright even lines and dark odd ones, top field first:
        // the odd lines are rebuilt from the even ones.
        const unsigned w = 32, h = 16;
        bool packed = true;
        unsigned count = 0;
        std::vector<unsigned> rows, lineBytes, ratio, vertical;
        GetImageParameters(0, w, h, packed, count, rows, lineBytes, ratio, vertical);
        ASSERT_FALSE(packed);
        std::vector<std::vector<unsigned char>> planes(count);
        IRawVideoFrameFiller* filler = CreateRawVideoFrameFiller();
        ASSERT_TRUE(filler->SetFormat(0, w, h, 1));
        for (unsigned i = 0; i < count; ++i) {
            planes[i].assign(size_t(lineBytes[i]) * rows[i], 128);
            for (unsigned r = 0; i == 0 && r < rows[i]; ++r)
                std::memset(&planes[i][size_t(r) * lineBytes[i]], r % 2 ? 50 : 200, lineBytes[i]);
            ASSERT_TRUE(filler->SetPlane(i, planes[i].data(), lineBytes[i]));
        }
        filler->GetFrame()->SetInterlaced(true);
        filler->GetFrame()->SetTopFieldFirst(true);
        ASSERT_TRUE(deint->DeinterlaceInPlace(filler->GetFrame())) << GetQuentaException()->GetExceptionMsg();
        unsigned outBytes = 0, pitch = 0, outRows = 0;
        const unsigned char* out = filler->GetFrame()->GetBuffer(0, &outBytes, &pitch, &outRows);
        ASSERT_NE(out, nullptr);
        EXPECT_NEAR(out[pitch * 5 + 7], 200, 2);
        filler->Release();
        deint->Release();
    }
}

#pragma once

// The headers most test programs read, compiled once into the precompiled
// header the test programs that don't compile with Qt share
// (fablecut_test_pch in cmake/Fablecut.cmake, FABLECUT_PCH). Only outside
// headers belong here: the standard library's, the system's, GoogleTest's
// and FFmpeg's, none of which a test defines anything for before it
// includes them. A test still includes what it uses itself: the build with
// FABLECUT_PCH off must compile as well.

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#pragma once

// The standard library's headers most of the worker's sources read,
// compiled once into the precompiled header of its core (FABLECUT_PCH,
// worker/). Each source still includes what it uses itself: the build with
// FABLECUT_PCH off must compile as well.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

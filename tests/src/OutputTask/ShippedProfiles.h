#pragma once

// What the tests that convert through the real engine and worker share: the
// shipped profiles and the engine, owned as they hold them, and a job's
// failure text read from the engine's job file.

#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "IProfile.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace OutputTaskTest {

struct ProfileRelease
{
    void operator()(IProfile* p) const { p->Release(); }
};
using ProfilePtr = std::unique_ptr<IProfile, ProfileRelease>;

struct EngineRelease
{
    void operator()(Moorland::IAVConverter* p) const { p->Release(); }
};
using EnginePtr = std::unique_ptr<Moorland::IAVConverter, EngineRelease>;

// The shipped profile `id` from the build's profile folder, or null when it
// is missing or doesn't load.
inline ProfilePtr ShippedProfile(int id)
{
    ProfilePtr p(::CreateProfile());
    if (p && !p->LoadFile((std::string(FABLECUT_BIN_DIR) + "/profile/" + std::to_string(id) + ".xml").c_str()))
        p.reset();
    return p;
}

// The failure text of a job, from the engine's job file as this process maps it.
inline std::string JobErrorText(const Moorland::ConvertTaskInfo2* record)
{
    if (!record || record->ErrorText == 0)
        return std::string();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/jobs.share") != std::string::npos) {
            const uintptr_t base = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
            return reinterpret_cast<const char*>(base + 4 + record->ErrorText);
        }
    }
    return std::string();
}

} // namespace OutputTaskTest

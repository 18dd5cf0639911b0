#pragma once

// The profiles the program ships and the conversion engine, owned the way
// the tests that convert through the real worker hold them.

#include "IAVConverter.h"
#include "IProfile.h"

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

} // namespace OutputTaskTest

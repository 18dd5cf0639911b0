/*
 * Gives the profile tests an owning pointer, short access to the last error code, and a fixture
 * with a private folder whose files they can write and read back.
 */
#pragma once

#include "Basilvo/Basilvo.h"
#include "IProfile.h"
#include "../../TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace ProfileTest {

struct ProfileRelease
{
    // Runs even when a failed ASSERT leaves the test early.
    void operator()(IProfile* p) const
    {
        if (p)
            p->Release();
    }
};
using ProfilePtr = std::unique_ptr<IProfile, ProfileRelease>;

inline ProfilePtr New()
{
    return ProfilePtr(CreateProfile());
}

inline int Code()
{
    return GetQuentaException()->GetExceptionCode();
}

// A folder below /tmp for one test, removed afterwards.
class Scratch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(m_folder.Ok());
        m_dir = m_folder.Dir();
        GetQuentaException()->Clear();
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything loads it.
    void Put(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }
    std::string Get(const std::string& name) const
    {
        std::ifstream in(Path(name));
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    MediaTest::Folder m_folder{"dravenel"};
    std::string m_dir;
};

} // namespace ProfileTest

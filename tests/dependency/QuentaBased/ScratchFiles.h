#pragma once

// Helpers shared by the foundation's file and stream tests: the calling
// thread's last error, and the tests' own temporary folder, living for one test.

#include "../../TestFolder.h"

#include "Basilvo/Basilvo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace QuentaTest {

inline int Code()
{
    return GetQuentaException()->GetExceptionCode();
}

inline std::string Msg()
{
    return GetQuentaException()->GetExceptionMsg();
}

// A fresh folder per test, removed with everything in it afterwards. Each test
// starts with a clean last-error record.
class ScratchFolder : public ::testing::Test
{
protected:
    explicit ScratchFolder(const char* prefix) : m_prefix(prefix) {}

    void SetUp() override
    {
        m_folder = std::make_unique<MediaTest::Folder>(m_prefix);
        ASSERT_TRUE(m_folder->Ok());
        m_dir = m_folder->Dir();
        GetQuentaException()->Clear();
    }
    void TearDown() override { m_folder.reset(); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    void Put(const std::string& name, const std::string& content) const
    {
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    std::string Get(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_prefix;
    std::unique_ptr<MediaTest::Folder> m_folder;
    std::string m_dir;
};

} // namespace QuentaTest

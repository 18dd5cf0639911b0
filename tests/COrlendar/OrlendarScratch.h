#pragma once

// The tests' own temporary folder, one per test, removed afterwards.

#include "../TestFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace OrlendarTest {

class Scratch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = std::make_unique<MediaTest::Folder>("orlendar");
        ASSERT_TRUE(m_folder->Ok());
        m_dir = m_folder->Dir();
    }
    void TearDown() override { m_folder.reset(); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    std::unique_ptr<MediaTest::Folder> m_folder;
    std::string m_dir;
};

} // namespace OrlendarTest

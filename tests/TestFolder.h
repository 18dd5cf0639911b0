#pragma once

// The one temporary folder of the tests: "/tmp/<prefix>-XXXXXX", removed
// with all in it at the end. A folder may start with the sources a test
// makes in it (`make`, given the folder): the processes of one test run that
// make the same set share it through the fixture cache (MakeSharedSources),
// so a long table's processes make each source once. A folder is kept for a
// look afterwards when the environment holds its `keepVariable`.

#include "FixtureCache.h"
#include "RunProgram.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace MediaTest {

class Folder
{
public:
    explicit Folder(const std::string& prefix, const std::function<bool(const std::string& dir)>& make = nullptr,
                    const char* keepVariable = nullptr)
        : m_keepVariable(keepVariable)
    {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        if (!mkdtemp(&tmpl[0]))
            return;
        m_dir = tmpl;
        m_ok = !make || MakeSharedSources(prefix, m_dir, make);
    }
    ~Folder()
    {
        if (!m_dir.empty() && !(m_keepVariable && std::getenv(m_keepVariable)))
            FixtureCacheDetail::RemoveTree(m_dir);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Empty when no folder could be made.
    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // Whether the folder was made, with every source it starts with.
    bool Ok() const { return !m_dir.empty() && m_ok; }
    // The start of an ffmpeg command that runs in the folder.
    std::string FFmpeg() const { return "cd '" + m_dir + "' && ffmpeg -nostdin -v error -y "; }

private:
    const char* m_keepVariable;
    std::string m_dir;
    bool m_ok = false;
};

} // namespace MediaTest

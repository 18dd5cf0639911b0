#pragma once

// The faults a test gives a worker from outside: a variable of
// WorkerFaultShim.cpp set in the test's environment makes every worker
// started meanwhile run with that library preloaded, which changes what the
// worker's calls to FFmpeg write. WorkerTest::RunJob adds the preloading
// itself; a test that has the engine start its workers holds a
// WorkerFaults::Preloaded while they run.

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace WorkerFaults {

// The variables the preloaded library reads.
inline const std::vector<std::string>& Variables()
{
    static const std::vector<std::string> names{
        "FABLECUT_TEST_LOSSLESS_FAULT", "FABLECUT_TEST_MULTI_FAULT", "FABLECUT_TEST_REMUX_FAULT",
        "FABLECUT_TEST_SHIFT_SOUND",    "FABLECUT_TEST_CUT_SOUND",   "FABLECUT_TEST_MISPLACE_SOUND",
        "FABLECUT_TEST_LOSE_CLIP",      "FABLECUT_TEST_HOLD_ON",     "FABLECUT_TEST_TITLE_GATE",
        "FABLECUT_TEST_STEP_GATE",      "FABLECUT_TEST_DEMUXER_LOG",
    };
    return names;
}

inline bool AnySet()
{
    for (const std::string& name : Variables()) {
        if (std::getenv(name.c_str()))
            return true;
    }
    return false;
}

inline std::string ShimPath()
{
    return FABLECUT_TEST_BIN_DIR "/libworker_fault_shim.so";
}

// What a worker's environment needs for the faults now set (nothing where
// none is): the library preloaded, ahead of the sanitizers' runtime.
inline std::vector<std::pair<std::string, std::string>> Environment()
{
    if (!AnySet())
        return {};
    const char* preload = std::getenv("LD_PRELOAD");
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string before = preload && *preload ? std::string(preload) + ":" : std::string();
    const std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
    return {{"LD_PRELOAD", before + ShimPath()}, {"ASAN_OPTIONS", options + "verify_asan_link_order=0"}};
}

// Sets the fault `name` to `value` in the test's own environment, with
// Environment(), for the workers the engine starts meanwhile; puts back
// what was there at its end.
class Preloaded
{
public:
    Preloaded(const std::string& name, const std::string& value)
    {
        Set(name, value);
        for (const auto& set : Environment())
            Set(set.first, set.second);
    }
    ~Preloaded()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }
    Preloaded(const Preloaded&) = delete;
    Preloaded& operator=(const Preloaded&) = delete;

private:
    void Set(const std::string& name, const std::string& value)
    {
        const char* was = std::getenv(name.c_str());
        m_saved.push_back({name, was ? was : "", was != nullptr});
        setenv(name.c_str(), value.c_str(), 1);
    }

    struct Saved
    {
        std::string name;
        std::string value;
        bool had;
    };
    std::vector<Saved> m_saved;
};

} // namespace WorkerFaults

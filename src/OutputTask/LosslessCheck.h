#pragma once

// The check of a lossless task's output before its job starts: whether the
// destination's container holds the clips' streams, what it leaves out and
// where cuts fall back. Made on the GUI thread with its own copies of what
// it reads (the edit description's path, the destination and a copy of the
// adjusted profile) and run on a thread of its own, never the window's:
// every clip is opened for it. Its result is the job's plan: the clips as
// checked, and the files they read as they were before the check read them.

#include "LosslessVerdict.h"

#include <QString>

#include <string>

class IProfile;

namespace Moorland {
class IAVManager;
}

struct LosslessCheckResult
{
    // False when the media manager makes no trim manager: the job checks.
    bool checked = false;
    // The output can be made; else the failure's code and message.
    bool ok = false;
    int code = 0;
    std::string failure;
    LosslessVerdict verdict;
    // The plan the job carries (LosslessCheckPlan.h's text), empty when not checked.
    std::string plan;
};

class LosslessCheck
{
public:
    // Takes `profile` (released with the check).
    LosslessCheck(Moorland::IAVManager* manager, const QString& description, const QString& destination,
                  IProfile* profile);
    ~LosslessCheck();
    LosslessCheck(const LosslessCheck&) = delete;
    LosslessCheck& operator=(const LosslessCheck&) = delete;

    // Any thread; nothing leaves it.
    LosslessCheckResult Run() const;

private:
    Moorland::IAVManager* m_manager;
    std::string m_description;
    std::string m_destination;
    IProfile* m_profile;
};

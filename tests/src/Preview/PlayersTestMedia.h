#pragma once

// What the player tests share: the application object, the indexed clips of
// the engine's tests, clips loaded as library items, and waits that keep the
// event loop running.

#include "../../dependency/QtBased/dialogs/WidgetTestApp.h"
#include "../../platform/Pellino/PellinoTestMedia.h"
#include "../../EventLoopWait.h"

#include "Basilvo/Basilvo.h"
#include "ProjectData/cmediasourceitem.h"

#include <memory>

namespace PlayersTest {

using PellinoTest::PictureIndex;

// A library clip of the file, probed through the manager.
inline std::unique_ptr<Fablecut::CMediaSourceItem> Clip(Moorland::IAVManager* manager, const std::string& path)
{
    auto clip = std::make_unique<Fablecut::CMediaSourceItem>();
    clip->SetAVManager(manager);
    clip->SetSrcFileFullPath(QString::fromStdString(path));
    if (!clip->OpenImporter())
        return nullptr;
    clip->UpdateMovieInfos();
    return clip;
}

// Waits for a state the player reaches: a picture, a run state, a signal,
// however long a busy machine takes; see EventLoop::WaitFor.
inline bool WaitFor(const std::function<bool()>& done, int patienceMs = 60000, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE())
{
    return EventLoop::WaitFor(done, patienceMs, file, line);
}

// Lets queued presents and timers run for a while.
inline void Pump(int ms)
{
    EventLoop::RunFor(ms);
}

} // namespace PlayersTest

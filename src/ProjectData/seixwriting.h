#pragma once

// Pieces shared by the writers of edit descriptions (a clip's own and the
// timeline's), which go through the media manager's simple-edit timeline.

#include "MoorlandMediaInfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

class CBaseTime;

namespace Moorland {
class IAVImporter;
class ISimpleEditTimeLine;
struct SimpleEditOutputFormat;
} // namespace Moorland

namespace Fablecut {

struct ImporterRelease
{
    void operator()(Moorland::IAVImporter* importer) const;
};
using ImporterHolder = std::unique_ptr<Moorland::IAVImporter, ImporterRelease>;

// A trim point as the description writes it: the nearest whole millisecond,
// as sources round their pictures' times. A picture's start (3336.667 ms at
// 30000/1001, or 8.04 s held as 8039.999... in doubles) truncated would name
// the picture before, as an in-point one picture early and as an out-point
// one picture short; rounded it names the picture itself at every rate.
int32_t TrimMillisecond(const CBaseTime& time);

// A crop edge as whole pixels cut; a negative or NaN value cuts nothing.
uint32_t CropMarginOf(double value);

// The stream parameters of a clip from its current streams (either may be null).
void FillOutputFormat(Moorland::SimpleEditOutputFormat& format, const Moorland::StreamInfo* video,
                      const Moorland::StreamInfo* audio);

// Saves the description beside `path` and renames it over, so a failed save
// leaves the previous file in place. Throws on failure.
void SaveDescriptionOver(Moorland::ISimpleEditTimeLine* timeline, const QString& path);

// The folder of this program's own, locked while it runs, where every edit
// description it writes lies (a clip's, the timeline's, the player's and the
// output tasks'): those of a program that was killed go with its folder when
// the next one removes abandoned folders, and nothing else does. Made anew
// when the temporary folder changed or the folder is gone; the temporary
// folder itself when no folder can be made.
std::string EditDescriptionFolder();
// Removes the folders of programs that are gone, with their descriptions.
// The names of the conversions those programs were running when they
// ended, as they recorded them; not one whose output was put in place after
// its record was made (its worker finished it after the program ended). A gone program of another home folder (the
// same user in another session, sharing the temporary folder) that was
// converting keeps its folder: its own home folder's next start tells it.
QStringList RemoveAbandonedEditFolders();
// Records in the folder, beside the task's description `seixPath`, that the
// task `name` is converting into `output`; ForgetRunningTask takes the
// record away when the task ends in any way.
void RecordRunningTask(const QString& seixPath, const QString& name, const QString& output = QString());
void ForgetRunningTask(const QString& seixPath);
// A new name for an edit description in that folder; no file is made.
QString NewEditDescriptionPath();

} // namespace Fablecut

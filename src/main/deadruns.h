#pragma once

// What the program's start does about earlier runs of it that ended without
// closing (killed, or crashed): what they made goes, and the user is told
// which conversions were cut off.

#include <QStringList>

namespace Fablecut {

// Removes every file the dead runs made: their edit descriptions, with the
// folders that held them, and their conversion engines' folders, with what
// the engines' workers left unfinished under working names (a cut-off
// conversion's output). Runs of the program that are still going, and any
// other file, stay. Answers the names of the conversions the dead runs were
// running, as they recorded them. Called before anything new is made.
QStringList ClearDeadRuns();

} // namespace Fablecut

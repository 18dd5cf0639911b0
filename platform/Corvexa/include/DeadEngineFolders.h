#pragma once

// What conversion engines of programs that are gone left in the temporary
// folder: their folders, and the unfinished outputs their workers still
// had under working names.

// Removes the folders of engines whose programs have ended without closing
// them (killed, or crashed), with every file their workers noted under a
// working name, by those exact names; a running engine's folder and any
// other file stay. An engine removes them before its first task as well.
// Never throws.
extern "C" __attribute__((visibility("default"))) void RemoveDeadEngineFolders();

#pragma once

// How a process that reads media keeps the memory it has used.
//
// Every opening of a file decodes its first pictures to learn their format,
// and every picture buffer of a few megabytes came from the kernel afresh:
// the C library maps blocks that large on their own and hands them back when
// they are freed, so the next opening touched every page of its buffers again
// (a fault per page, a large part of opening a clip on a virtual machine).
// Kept in the process's heap, a freed buffer is the next opening's, already
// mapped.

namespace Solvane {

// Once per process, before the first file is opened: blocks up to 32 MB come
// from the heap, and up to 64 MB free at its top stay there. These are the
// bounds the C library itself moves to after the first large block is
// freed; set at the start, the first openings already reuse their memory.
// The heap's first 8 MB are mapped at once, for the first opening.
void KeepMediaMemory();

} // namespace Solvane

#pragma once

// DVD and Blu-ray authoring from a disc project file.

#include "sysutils_file.h"

#include <cstddef>
#include <cstdint>

namespace Moorland {

// Progress of a disc task, owned by the creator. The first 16 bytes are the
// status the worker copies into the job record; the error text follows.
#pragma pack(push, 1)
struct DiscCreatorStatus
{
    uint8_t state; // job record states: 1 running, 3 cancelled, 4 failed, 5 finished
    uint8_t phase;
    uint8_t step; // within the phase
    uint8_t reserved1;
    uint16_t statusWord;
    uint16_t reserved2;
    double percent;      // 0.0 to 100.0
    char errorText[256]; // why a failed task failed, empty otherwise
};
#pragma pack(pop)
static_assert(offsetof(DiscCreatorStatus, phase) == 1, "disc status layout");
static_assert(offsetof(DiscCreatorStatus, step) == 2, "disc status layout");
static_assert(offsetof(DiscCreatorStatus, statusWord) == 4, "disc status layout");
static_assert(offsetof(DiscCreatorStatus, percent) == 8, "disc status layout");
static_assert(offsetof(DiscCreatorStatus, errorText) == 16, "disc status layout");

// Where a disc task notes the working folders and files it makes, by their exact
// names, so that whatever a killed worker leaves of them is removed by the
// one who started it, and nothing else.
class IDiscWorkNotes
{
public:
    // The note for create_working_folder; *pHandle names the entry.
    virtual QuentaBased::working_folder_note FolderNote(uint32_t* pHandle) = 0;
    // The note for create_working_file (a tool's log, an image being
    // written); *pHandle names the entry.
    virtual QuentaBased::working_file_note FileNote(uint32_t* pHandle) = 0;
    // Another folder of the task's own now lies under the noted name.
    virtual void Renote(uint32_t nHandle, const QuentaBased::made_entry& made) = 0;
    // The noted folder or file is removed or put in place.
    virtual void Gone(uint32_t nHandle) = 0;

protected:
    ~IDiscWorkNotes() = default;
};

class IDiscCreator
{
public:
    virtual bool LoadProjectFile(const char* path) = 0;
    virtual bool StartTask() = 0;
    virtual bool CancelTask() = 0;
    virtual const DiscCreatorStatus* GetTaskStatus() = 0;
    virtual void Release() = 0;
    // After LoadProjectFile: how long the project's titles play together
    // (ms), the length the task's progress is counted against; 0 when no
    // title could be measured.
    virtual uint64_t GetTitlesLengthMs() = 0;
    // Before StartTask: where the working folders and files are noted; none when null.
    // `notes` outlives the task.
    virtual void SetWorkNotes(IDiscWorkNotes* notes) = 0;

protected:
    virtual ~IDiscCreator() = default;
};

} // namespace Moorland

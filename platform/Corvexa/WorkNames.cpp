/*
 * Keeps a journal, inside the shared job file, of the folders and files a job makes, so that
 * leftovers can be removed later. Reserve clears a block and links it to the job record; a
 * CWorkNames built on that record then appends entries behind the block's head. The callbacks from
 * FolderNote and FileNote write the entries through Note, and RemoveMade walks them and deletes
 * what is still marked as made. Entries are never taken out, only their state changes, so a
 * handle, the entry's offset in the block, stays valid.
 */
#include "WorkNames.h"

#include "MemFileMapping.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "Failure.h"

#include <cstring>
#include <unistd.h>

namespace Moorland {

namespace {

constexpr uint32_t kHead = sizeof(WorkNamesHead);

// Rounds up to a multiple of 4, so 5 becomes 8 and 8 stays 8; this keeps each entry's start
// aligned like the one before.
uint32_t Padded(uint32_t n)
{
    return (n + 3u) & ~3u;
}

// Copied bytewise because entries are padded to 4 bytes only, which does not guarantee the
// alignment of a 64-bit value.
uint64_t Load64(const unsigned char* p)
{
    uint64_t n;
    std::memcpy(&n, p, sizeof n);
    return n;
}

void Store64(unsigned char* p, uint64_t n)
{
    std::memcpy(p, &n, sizeof n);
}

// Pairs with the release store in Note: whoever sees the new count of used bytes also sees the
// entries it covers.
uint32_t LoadUsed(const unsigned char* pBlock)
{
    const auto* pHead = reinterpret_cast<const WorkNamesHead*>(pBlock);
    return __atomic_load_n(&pHead->Used, __ATOMIC_ACQUIRE);
}

} // namespace

// The block is taken only when link and capacity pass every check; the other methods test m_pBlock
// and do nothing without it.
CWorkNames::CWorkNames(CMemFileMapping* pFile, ConvertTaskInfo2* pRecord)
{
    if (!pFile || !pRecord || pRecord->WorkNames == 0 || pRecord->WorkNames % 4 != 0 ||
        pRecord->WorkNamesCapacity < kHead)
        return;
    void* pBlock = nullptr;
    if (!pFile->ReadData(pRecord->WorkNames, pRecord->WorkNamesCapacity, &pBlock) || !pBlock)
        return;
    m_pBlock = static_cast<unsigned char*>(pBlock);
    m_nCapacity = pRecord->WorkNamesCapacity;
}

bool CWorkNames::Reserve(CMemFileMapping* pFile, ConvertTaskInfo2* pRecord, uint32_t nLink, uint32_t nCapacity)
{
    void* pBlock = nullptr;
    if (!pFile || !pRecord || nLink == 0 || nLink % 4 != 0 || nCapacity < kHead ||
        !pFile->ReadData(nLink, nCapacity, &pBlock) || !pBlock)
        return false;
    // Zeroing sets the used count to 0, an empty journal. The link is stored last, so a block that
    // can be found is already cleared and has its capacity.
    std::memset(pBlock, 0, nCapacity);
    pRecord->WorkNamesCapacity = nCapacity;
    __atomic_store_n(&pRecord->WorkNames, nLink, __ATOMIC_RELEASE);
    return true;
}

// Returns the new entry's handle, or 0 when it does not fit; 0 is free for this because entries
// start behind the head. Used is read and later stored without a lock, so only one writer may
// append at a time.
uint32_t CWorkNames::Note(WorkNameKind kind, const QuentaBased::made_entry& made, WorkNameState state)
{
    if (!m_pBlock || made.path.size() + 1 > UINT16_MAX)
        return 0;
    const uint32_t nUsed = LoadUsed(m_pBlock);
    const uint32_t nName = static_cast<uint32_t>(made.path.size() + 1);
    const uint32_t nSize = Padded(sizeof(WorkNameEntry) + nName);
    // The first test keeps the subtraction in the second from wrapping. With 100 bytes behind the
    // head and 90 used, an entry of 12 is refused, as only 10 are left.
    if (nUsed > m_nCapacity - kHead || nSize > m_nCapacity - kHead - nUsed)
        return 0;
    const uint32_t nAt = kHead + nUsed;
    unsigned char* p = m_pBlock + nAt;
    WorkNameEntry entry{};
    entry.Kind = kind;
    entry.State = state;
    entry.NameBytes = static_cast<uint16_t>(nName);
    Store64(entry.Device, made.device);
    Store64(entry.Inode, made.inode);
    std::memcpy(p, &entry, sizeof entry);
    std::memcpy(p + sizeof entry, made.path.c_str(), nName);
    // The entry is whole before the head counts it.
    auto* pHead = reinterpret_cast<WorkNamesHead*>(m_pBlock);
    pHead->Count += 1;
    __atomic_store_n(&pHead->Used, nUsed + nSize, __ATOMIC_RELEASE);
    return nAt;
}

void CWorkNames::SetState(uint32_t nHandle, WorkNameState state)
{
    // Handle 0 from a failed Note falls below the head and is ignored.
    if (!m_pBlock || nHandle < kHead || nHandle > m_nCapacity - sizeof(WorkNameEntry))
        return;
    auto* pState = m_pBlock + nHandle + offsetof(WorkNameEntry, State);
    __atomic_store_n(pState, static_cast<uint8_t>(state), __ATOMIC_RELEASE);
}

void CWorkNames::Renote(uint32_t nHandle, const QuentaBased::made_entry& made)
{
    if (!m_pBlock || nHandle < kHead || nHandle > m_nCapacity - sizeof(WorkNameEntry))
        return;
    // A worker killed half-way leaves an entry that matches no file, which
    // only means it is left alone.
    Store64(m_pBlock + nHandle + offsetof(WorkNameEntry, Device), made.device);
    Store64(m_pBlock + nHandle + offsetof(WorkNameEntry, Inode), made.inode);
}

// The callback runs twice for a folder: before making it, to note the name, and after, to add its
// device and inode. It keeps pHandle, which must outlive it and hold 0 at the start.
QuentaBased::working_folder_note CWorkNames::FolderNote(uint32_t* pHandle)
{
    return [this, pHandle](const QuentaBased::made_entry& made, bool bMade) {
        if (bMade) {
            Renote(*pHandle, made);
            // Set after the identity, so an entry marked as made already carries its device and
            // inode.
            SetState(*pHandle, WORK_NAME_MADE);
            return;
        }
        // The name before was found taken: it is someone else's.
        if (*pHandle != 0)
            SetState(*pHandle, WORK_NAME_GONE);
        *pHandle = Note(WORK_NAME_FOLDER, made, WORK_NAME_MAKING);
        if (*pHandle == 0)
            QB_FAULT(QB_ERR_FILE_IO, "no room to note the working folder " + made.path);
    };
}

QuentaBased::working_file_note CWorkNames::FileNote(uint32_t* pHandle)
{
    return [this, pHandle](const QuentaBased::made_entry& made) {
        // The name before was found taken: it is someone else's.
        if (*pHandle != 0)
            SetState(*pHandle, WORK_NAME_GONE);
        *pHandle = Note(WORK_NAME_FILE, made);
        if (*pHandle == 0)
            QB_FAULT(QB_ERR_FILE_IO, "no room to note the working file " + made.path);
    };
}

std::vector<CWorkNames::Entry> CWorkNames::Entries() const
{
    std::vector<Entry> entries;
    if (!m_pBlock)
        return entries;
    uint32_t nUsed = LoadUsed(m_pBlock);
    // A damaged count is cut to the block, and the walk below stops at the first entry that does
    // not hold together, keeping those before it.
    if (nUsed > m_nCapacity - kHead)
        nUsed = m_nCapacity - kHead;
    uint32_t nAt = kHead;
    const uint32_t nEnd = kHead + nUsed;
    while (nAt + sizeof(WorkNameEntry) <= nEnd) {
        WorkNameEntry entry;
        std::memcpy(&entry, m_pBlock + nAt, sizeof entry);
        const uint32_t nSize = Padded(sizeof(WorkNameEntry) + entry.NameBytes);
        if (entry.NameBytes == 0 || nSize > nEnd - nAt)
            break;
        const char* sName = reinterpret_cast<const char*>(m_pBlock + nAt + sizeof entry);
        if (sName[entry.NameBytes - 1] != '\0')
            break;
        Entry e;
        e.kind = static_cast<WorkNameKind>(entry.Kind);
        e.state = static_cast<WorkNameState>(entry.State);
        e.made.path = sName;
        e.made.device = Load64(entry.Device);
        e.made.inode = Load64(entry.Inode);
        entries.push_back(e);
        nAt += nSize;
    }
    return entries;
}

std::vector<std::string> CWorkNames::RemoveMade()
{
    std::vector<std::string> removed;
    if (!m_pBlock)
        return removed;
    uint32_t nAt = kHead;
    // Entries returns copies without handles, so each handle is worked out again by adding up the
    // same padded sizes.
    for (const Entry& e : Entries()) {
        const uint32_t nHandle = nAt;
        nAt += Padded(sizeof(WorkNameEntry) + static_cast<uint32_t>(e.made.path.size() + 1));
        bool bGone = false;
        if (e.state == WORK_NAME_MAKING && e.kind == WORK_NAME_FOLDER) {
            // A worker killed between making the folder and noting it: rmdir
            // takes only an empty folder, never a link, so nothing of anyone
            // else's can go.
            bGone = ::rmdir(e.made.path.c_str()) == 0;
        } else if (e.state == WORK_NAME_MADE) {
            bGone = e.kind == WORK_NAME_FOLDER ? QuentaBased::remove_made_folder(e.made)
                                               : QuentaBased::remove_made_file(e.made);
        } else {
            continue;
        }
        if (bGone)
            removed.push_back(e.made.path);
        // Marked whether or not the removal worked, so a second call skips the entry; the returned
        // list holds only names really removed.
        SetState(nHandle, WORK_NAME_GONE);
    }
    return removed;
}

} // namespace Moorland

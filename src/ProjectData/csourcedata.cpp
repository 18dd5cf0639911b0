/*
 * Keeps three views of the same items in step: a vector for the order, a hash from path to item,
 * and a set of the held pointers. Add enters an item in all three or in none; removing one takes
 * it out of all three before freeing it, whichever way it was looked up.
 */
#include "csourcedata.h"

#include <algorithm>

namespace Fablecut {

namespace {

struct func_free_item
{
    void operator()(ISourceDataItem* item) const
    {
        if (item)
            item->Free();
    }
};

} // namespace

CSourceData::~CSourceData()
{
    ClearAllSourceDataItems();
}

int CSourceData::IndexOfSourceDataItem(ISourceDataItem* item)
{
    // The set answers for an unheld pointer without a walk and without touching what it points to;
    // only a held item costs a search for its position.
    if (!item || !m_held.contains(item))
        return -1;
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

ISourceDataItem* CSourceData::GetSourceDataItemByIndex(int index)
{
    if (m_items.empty() || index >= static_cast<int>(m_items.size()))
        return nullptr;
    if (index < 0)
        return m_items.back();
    return m_items[index];
}

ISourceDataItem* CSourceData::GetSourceDataItemByFullPath(QString path)
{
    return m_byPath.value(path, nullptr);
}

ISourceDataItem* CSourceData::Add(ISourceDataItem* item, bool bCopy)
{
    if (!item)
        return nullptr;
    if (m_held.contains(item))
        return item;
    const QString path = item->GetSrcFileFullPath();
    if (m_byPath.contains(path))
        return nullptr;
    ISourceDataItem* added = bCopy ? item->CloneDataItem() : item;
    if (!added)
        return nullptr;
    // Each container may throw while growing, so the catch undoes all three. Only a clone is freed
    // there: an uncloned item still belongs to the caller.
    try {
        m_items.push_back(added);
        m_byPath.insert(path, added);
        m_held.insert(added);
    } catch (...) {
        m_items.erase(std::remove(m_items.begin(), m_items.end(), added), m_items.end());
        m_byPath.remove(path);
        m_held.remove(added);
        if (bCopy)
            added->Free();
        throw;
    }
    return added;
}

ISourceDataItem* CSourceData::AppendSoureDataItem(ISourceDataItem* item)
{
    return Add(item, false);
}

ISourceDataItem* CSourceData::AddSoureDataItem(ISourceDataItem* item)
{
    return Add(item, true);
}

bool CSourceData::RemoveSourceDataItem(ISourceDataItem* item)
{
    const int index = IndexOfSourceDataItem(item);
    if (index < 0)
        return false;
    m_items.erase(m_items.begin() + index);
    // The path is read while the item is still alive, and the entry goes only if it points to this
    // very item.
    const auto indexed = m_byPath.find(item->GetSrcFileFullPath());
    if (indexed != m_byPath.end() && indexed.value() == item)
        m_byPath.erase(indexed);
    m_held.remove(item);
    func_free_item()(item);
    return true;
}

bool CSourceData::RemoveSourceDataItemByIndex(int index)
{
    ISourceDataItem* item = GetSourceDataItemByIndex(index);
    return item ? RemoveSourceDataItem(item) : false;
}

bool CSourceData::RemoveSourceDataItemByFullPath(QString path)
{
    ISourceDataItem* item = GetSourceDataItemByFullPath(path);
    return item ? RemoveSourceDataItem(item) : false;
}

void CSourceData::ClearAllSourceDataItems()
{
    // The members are emptied before the first Free, so none of them holds a freed pointer.
    std::vector<ISourceDataItem*> items;
    items.swap(m_items);
    m_byPath.clear();
    m_held.clear();
    std::for_each(items.begin(), items.end(), func_free_item());
}

} // namespace Fablecut

#pragma once

// The rows of a long table that one ctest entry runs. A table whose rows
// loop inside one test case (a job kind's rows in test_SyncMarks) is run by
// several ctest entries side by side: each names its part in the
// environment, FABLECUT_TABLE_PART="<part>/<parts>" (counted from 0), and
// runs every row whose place among the rows the case runs leaves that
// remainder, so that every row runs in exactly one entry. Without the
// variable one process runs every row, as when the program is run by hand.

#include <cstdio>
#include <cstdlib>

namespace MediaTest {

class TablePart
{
public:
    TablePart()
    {
        const char* part = std::getenv("FABLECUT_TABLE_PART");
        unsigned index = 0, count = 0;
        if (part && std::sscanf(part, "%u/%u", &index, &count) == 2 && count > 0 && index < count) {
            m_index = index;
            m_count = count;
        }
    }

    // Whether this entry runs the next row the case would run.
    bool TakesNext() { return m_seen++ % m_count == m_index; }

private:
    unsigned m_index = 0;
    unsigned m_count = 1;
    unsigned m_seen = 0;
};

} // namespace MediaTest

/*
 * Finds the row of a code by bisection in a table sorted by the unsigned code.
 */
#include "common/trace/CodeNames.h"

const CodeName* FindCodeName(DWORD code, const CodeName* table, int rows) {
    if (!table || rows < 1) return nullptr;
    // The loop never probes its two bounds, so the end rows are tested first.
    if (code == table[0].code) return &table[0];
    if (code == table[rows - 1].code) return &table[rows - 1];
    if (rows < 2 || code < table[0].code || code > table[rows - 1].code) return nullptr;
    int low = 0;
    int high = rows - 1;
    for (;;) {
        const int middle = (low + high) / 2;
        // Bounds 3 and 4 give middle 3: nothing is left between them. Of equal rows the first one
        // probed wins: with 5 rows and the code in rows 1 and 2, that is row 2.
        if (middle == low) return nullptr;
        if (table[middle].code == code) return &table[middle];
        if (table[middle].code < code) {
            low = middle;
        } else {
            high = middle;
        }
        if (low >= high) return nullptr;
    }
}

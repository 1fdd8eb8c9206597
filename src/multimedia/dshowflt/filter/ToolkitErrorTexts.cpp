/*
 * Turns a toolkit error code into its message by direct indexing. The sparse list of slots and
 * texts is spread once, on the first lookup, into an array of kToolkitErrorTextCount pointers, and
 * each lookup negates the code to find its slot.
 */
#include "filter/ToolkitErrorTexts.h"

namespace {

struct ErrorText {
    int slot;
    const wchar_t* text;
};

// The toolkit's messages for the codes it answers; every other slot is empty
// and reads as an internal error.
const ErrorText kErrorTexts[] = {
    {0, L"General failure"},
    {1, L"Not enough memory available"},
    {2, L"Invalid bitmap handle"},
    {3, L"Not enough memory available"},
    {4, L"Error seeking to position"},
    {5, L"Error writing file"},
    {6, L"File not present - abort"},
    {7, L"Error reading file"},
    {8, L"Invalid filename specified"},
    {9, L"Invalid file format"},
    {10, L"File not found"},
    {11, L"Invalid width/height"},
    {12, L"Image format recognized, but sub-type not supported"},
    {13, L"Invalid parameter passed"},
    {14, L"Not able to open file"},
    {15, L"Unknown compression format"},
    {16, L"Feature not available"},
    {17, L"File name too long"},
    {21, L"Invalid QFactor specified"},
    {27, L"Invalid bits/pixel"},
};

struct Table {
    const wchar_t* slots[kToolkitErrorTextCount] = {};
    Table() {
        for (const ErrorText& entry : kErrorTexts) slots[entry.slot] = entry.text;
    }
};

const Table& Texts() {
    static const Table table;
    return table;
}

}  // namespace

const wchar_t* ToolkitErrorText(int code) {
    // Codes from 0 down to -691 pass, so the negation can neither overflow nor leave the array. -9
    // reads slot 9, "Invalid file format"; -18 passes too but finds an empty slot and gives NULL.
    if (code > 0 || code <= -kToolkitErrorTextCount) return nullptr;
    return Texts().slots[-code];
}

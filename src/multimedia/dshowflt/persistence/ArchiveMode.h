// Which way one pass of an object's values goes.
#pragma once

enum ArchiveMode {
    ARCHIVE_STORE = 0,  // the pass writes the values to the store
    ARCHIVE_LOAD = 1,   // the pass reads them from it
};

// A copy of an object's values that one load pass fills; the object takes
// them only from a pass that succeeded.
#pragma once

#include "persistence/IKVSerializable.h"

class IKVLoadScratch : public IKVSerializable {
public:
    virtual ~IKVLoadScratch() = default;
    // Makes the loaded values the object's. S_FALSE: the object cannot take
    // them now and keeps its own.
    virtual HRESULT Commit() = 0;
};

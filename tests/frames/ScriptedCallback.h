// A client callback for the frame-road tests that plays a script.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <KVFrmKeep_h.h>

#include "TestComObject.h"

// A client callback that plays a script: the action and name of each call
// in turn (then FRAME_OPTION_SAVE without a name), and records the frame
// numbers and multi-page flags it was given.
class ScriptedCallback : public TestComObject<IKVFrmKeepUserCallback> {
public:
    struct Step {
        SaveCallbackFlagsConstants action = FRAME_OPTION_SAVE;
        std::wstring name;             // handed back when not empty
        std::function<void()> during;  // runs inside the call
    };
    explicit ScriptedCallback(std::vector<Step> steps = {}) : steps_(std::move(steps)) {}
    void SetSteps(std::vector<Step> steps) {
        std::lock_guard<std::mutex> guard(lock_);
        steps_ = std::move(steps);
    }

    STDMETHODIMP SaveOptionsProc(BSTR* name, SaveCallbackFlagsConstants* action, long frameNumber,
                                 VARIANT_BOOL multiPage) override;

    std::vector<long> Numbers() const;
    std::vector<VARIANT_BOOL> MultiPageFlags() const;

private:
    std::vector<Step> steps_;
    mutable std::mutex lock_;
    std::vector<long> numbers_;
    std::vector<VARIANT_BOOL> multiPage_;
};

/*
 * Each call picks its step by the count of calls already recorded, so choosing and recording share
 * one lock; the step's hook runs after that lock is released and may itself call SetSteps or the
 * getters without deadlock.
 */
#include "ScriptedCallback.h"

STDMETHODIMP ScriptedCallback::SaveOptionsProc(BSTR* name, SaveCallbackFlagsConstants* action, long frameNumber,
                                               VARIANT_BOOL multiPage) {
    Step step;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (numbers_.size() < steps_.size()) step = steps_[numbers_.size()];
        numbers_.push_back(frameNumber);
        multiPage_.push_back(multiPage);
    }
    if (step.during) step.during();
    if (action) *action = step.action;
    if (name && !step.name.empty()) *name = SysAllocString(step.name.c_str());
    return S_OK;
}

std::vector<long> ScriptedCallback::Numbers() const {
    std::lock_guard<std::mutex> guard(lock_);
    return numbers_;
}

std::vector<VARIANT_BOOL> ScriptedCallback::MultiPageFlags() const {
    std::lock_guard<std::mutex> guard(lock_);
    return multiPage_;
}

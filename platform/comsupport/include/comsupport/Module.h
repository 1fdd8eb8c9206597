// A loaded module that frees itself (FreeLibrary).
#pragma once

#include <windows.h>

namespace comsupport {

// Owns at most one module reference and gives it back with FreeLibrary on destruction or
// replacement. Copying is deleted because two owners would free the same reference twice; a move
// empties its source through Detach.
class UniqueModule {
public:
    UniqueModule() = default;
    // Takes over a reference that LoadLibrary gave the caller.
    explicit UniqueModule(HMODULE module) : m_module(module) {}
    UniqueModule(const UniqueModule&) = delete;
    UniqueModule& operator=(const UniqueModule&) = delete;
    UniqueModule(UniqueModule&& other) noexcept : m_module(other.Detach()) {}
    UniqueModule& operator=(UniqueModule&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    ~UniqueModule() { Reset(); }

    HMODULE Get() const { return m_module; }
    // The reference passes to the caller, who must free it.
    HMODULE Detach() {
        HMODULE module = m_module;
        m_module = nullptr;
        return module;
    }
    // The new handle must bring its own reference.
    void Reset(HMODULE module = nullptr) {
        if (m_module) FreeLibrary(m_module);
        m_module = module;
    }
    explicit operator bool() const { return m_module != nullptr; }

private:
    HMODULE m_module = nullptr;
};

}  // namespace comsupport

// The names under which frames are written: the base name ("FileName"), the
// current output name, the counter of numbered names and their digit count.
#pragma once

#include <windows.h>

#include "filter/PathParts.h"

// What composing a name found. NotComposed leaves the current name as it
// was: it must never be taken for a free name.
enum class NameState { Free, Exists, NotComposed };

class CFileNameGenerator {
public:
    static constexpr LONG kMaxCounter = 999999999;
    static constexpr LONG kMaxDigits = 10;

    CFileNameGenerator();
    virtual ~CFileNameGenerator() = default;

    // compose 0: the current name is the base. Numbered: the base's name
    // with the zero-padded counter and the extension. Otherwise the base
    // with the extension added when it has another one.
    NameState Generate(const wchar_t* base, const wchar_t* extension, bool compose, bool numbered);
    // The same without asking whether the name exists; false when nothing
    // was composed.
    bool Compose(const wchar_t* base, const wchar_t* extension, bool compose, bool numbered);

    // Whether a name is taken: anything that exists under it counts, a
    // directory or a file that another program holds open or denies access
    // to included.
    static bool FileExists(const wchar_t* name);
    // A new empty file with a unique "KV" name in the temporary directory;
    // the buffer holds kPathUnits units. NULL when none can be made.
    static wchar_t* MakeTempName(wchar_t* buffer);

    LONG GetCounter() const { return m_counter; }
    // No numbered name can carry the counter: the sequence has run out of
    // numbers, as opposed to a name too long for the path buffers.
    bool CounterExhausted() const { return m_counter < 0 || m_counter > kMaxCounter; }
    // No caller yet: Generate counts its numbered names itself; this is the
    // counter's step for a caller that numbers without composing a name.
    LONG IncrementCounter() { return ++m_counter; }
    void ResetCounter() { m_counter = 1; }

    void SetBaseName(const wchar_t* name);
    const wchar_t* GetBaseName() const { return m_baseName; }
    const wchar_t* GetCurrentName() const { return m_currentName; }
    // The current name becomes the name given; whether that file exists.
    bool UseBaseName(const wchar_t* name);

    LONG GetDigits() const { return m_digits; }
    void SetDigits(LONG digits) { m_digits = digits; }

protected:
    LONG m_counter;

private:
    bool ComposeNumbered(const PathParts& parts, const wchar_t* extension, wchar_t* result) const;
    static bool ComposeWithExtension(const PathParts& parts, const wchar_t* extension, wchar_t* result);

    wchar_t m_baseName[kPathUnits];
    wchar_t m_currentName[kPathUnits];
    LONG m_digits;
};

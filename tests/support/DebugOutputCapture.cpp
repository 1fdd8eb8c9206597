/*
 * Collects debug strings in one list for the process: the constructor empties it and installs the
 * handler, Catch appends one string per exception, and the readers return copies. The list and its
 * lock stand outside the class because a vectored handler gets no object pointer.
 */
#include "DebugOutputCapture.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::vector<std::string> g_calls;

}  // namespace

DebugOutputCapture::DebugOutputCapture() {
    Clear();
    m_handler = AddVectoredExceptionHandler(1, Catch);
}

DebugOutputCapture::~DebugOutputCapture() { RemoveVectoredExceptionHandler(m_handler); }

LONG CALLBACK DebugOutputCapture::Catch(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // The length counts the terminator.
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
    std::lock_guard<std::mutex> lock(g_lock);
    // "x" arrives with length 2 and is stored as one character; a length of 0 must not reach the
    // subtraction, which would wrap around.
    g_calls.emplace_back(text ? std::string(text, length ? length - 1 : 0) : std::string());
    return EXCEPTION_CONTINUE_EXECUTION;
}

std::string DebugOutputCapture::Text() const {
    std::lock_guard<std::mutex> lock(g_lock);
    std::string all;
    for (const std::string& call : g_calls) all += call;
    return all;
}

std::vector<std::string> DebugOutputCapture::Calls() const {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_calls;
}

void DebugOutputCapture::Clear() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.clear();
}

/*
 * Points the process's KV_KIT_LOG variable at a file and reads that file back to tell which entry
 * points were called and with what values. Each query reads the whole log anew and picks lines by
 * their entry field, so nothing is cached between queries. Faults go another way, through hooks
 * looked up by name in modules already loaded.
 */
#include "Toolkit.h"

#include <cstdlib>
#include <sstream>

#include "FileBytes.h"
#include "KitTestHooks.h"
#include "TextConversion.h"

namespace {

// Takes no reference on the module, so the pointer holds while the module stays loaded. F must
// match the export's real signature, which nothing checks here.
template <class F>
F HookOf(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    return handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
}

// The value of " key=" in a log line, as a number.
long Field(const std::string& line, const char* key, long fallback = 0) {
    // The leading space keeps a key from matching the tail of a longer one.
    const std::string wanted = std::string(" ") + key + "=";
    const size_t at = line.find(wanted);
    if (at == std::string::npos) return fallback;
    // Base 0 reads both decimal and 0x values, so 0x10 gives 16.
    return std::strtol(line.c_str() + at + wanted.size(), nullptr, 0);
}

std::wstring NameField(const std::string& line) {
    const std::string wanted = " name=\"";
    const size_t at = line.find(wanted);
    if (at == std::string::npos) return L"";
    const size_t start = at + wanted.size();
    const size_t end = line.find('"', start);
    return Wide(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

}  // namespace

Toolkit::Toolkit(const std::wstring& logFile) : log_(logFile) {
    // Lines left by an earlier run would otherwise be counted.
    DeleteFileW(log_.c_str());
    SetEnvironmentVariableW(L"KV_KIT_LOG", log_.c_str());
}

Toolkit::~Toolkit() { SetEnvironmentVariableW(L"KV_KIT_LOG", nullptr); }

std::vector<std::string> Toolkit::Lines(const char* entry) const {
    std::vector<std::string> lines;
    const std::vector<BYTE> bytes = ReadFileBytes(log_);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    // The closing space makes the name match whole, not as the start of a longer one.
    const std::string wanted = std::string(" entry=") + entry + " ";
    std::string line;
    while (std::getline(text, line)) {
        if (line.find(wanted) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

std::vector<SaveCall> Toolkit::Saves() const {
    std::vector<SaveCall> saves;
    for (const std::string& line : Lines("K_SaveBitmap")) {
        SaveCall call;
        call.name = NameField(line);
        call.format = static_cast<int>(Field(line, "format"));
        call.bits = static_cast<int>(Field(line, "bits"));
        // A line without the field also counts as having options.
        call.options = line.find(" options=NULL") == std::string::npos;
        call.flags = static_cast<DWORD>(Field(line, "flags"));
        call.page = static_cast<int>(Field(line, "page"));
        call.delay = static_cast<int>(Field(line, "delay"));
        call.result = static_cast<int>(Field(line, "result"));
        saves.push_back(call);
    }
    return saves;
}

int Toolkit::Calls(const char* entry) const { return static_cast<int>(Lines(entry).size()); }

bool Toolkit::FailNext(const char* entry, int code, LONG count) const {
    // The first module to accept takes the fault, so a name both would accept is set in KVFILU.DLL
    // alone.
    for (const wchar_t* module : {L"KVFILU.DLL", L"KVKRNU.DLL"}) {
        auto fail = HookOf<PFN_KVKit_FailNext>(module, "KVKit_FailNext");
        if (fail && fail(entry, code, count)) return true;
    }
    return false;
}

bool Toolkit::SetShortCopy(int bytes) const {
    auto shortCopy = HookOf<PFN_KVKit_SetShortCopy>(L"KVKRNU.DLL", "KVKit_SetShortCopy");
    if (!shortCopy) return false;
    shortCopy(bytes);
    return true;
}

// The platform's names as table rows: the code is the header's value of
// the very token whose spelling is the row's text.
#include <winsock2.h>
#include <windows.h>
#include <dshow.h>
#include <dvdevcod.h>
#include <evcode.h>

#include "common/trace/CodeNames.h"
#include "common/trace/SdkCodeNameLists.h"

#define KV_NAME_ROW(name) {static_cast<DWORD>(name), #name},
#define KV_WINSOCK_ROW(name, text) {static_cast<DWORD>(name), #name " = " text},

const CodeName WinsockErrorNames[] = {KV_WINSOCK_ERRORS(KV_WINSOCK_ROW)};
const int WinsockErrorNameCount = sizeof(WinsockErrorNames) / sizeof(WinsockErrorNames[0]);

const CodeName EventCodeNames[] = {KV_EVENT_CODES(KV_NAME_ROW)};
const int EventCodeNameCount = sizeof(EventCodeNames) / sizeof(EventCodeNames[0]);

const CodeName WindowMessageNames[] = {KV_WINDOW_MESSAGES(KV_NAME_ROW)};
const int WindowMessageNameCount = sizeof(WindowMessageNames) / sizeof(WindowMessageNames[0]);

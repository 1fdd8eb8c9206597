// Resource ids and dialog sizes shared by the test's resource script and code.
#pragma once

#define IDD_PLAIN_PAGE 200
#define IDD_EXTENDED_PAGE 201
#define IDD_NO_SUCH_PAGE 299

#define IDS_PLAIN_TITLE 300
#define IDS_LONG_TITLE 301
#define IDS_NO_SUCH_TITLE 399

#define IDC_NAME_EDIT 1001
#define IDC_APPLY_BUTTON 1002
#define IDC_LATE_CONTROL 1003

// Dialog units of the two templates.
#define PLAIN_PAGE_CX 210
#define PLAIN_PAGE_CY 176
#define EXTENDED_PAGE_CX 177
#define EXTENDED_PAGE_CY 99

// A control class that the program registers only after asking for the
// page's size.
#define LATE_CONTROL_CLASS "KvLateControl"

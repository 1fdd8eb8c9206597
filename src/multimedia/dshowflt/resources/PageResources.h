// Resource identifiers of the property pages. A control's help text is the
// string resource of the control's own id.
#pragma once

// The settings page.
#define IDD_KVFRMKEEP_PROPERTIES 102
#define IDS_KVFRMKEEP_PROPERTIES_TITLE 112
#define IDC_BROWSE 107
#define IDC_FILE_NAME 109
#define IDC_CONTROL_HELP 110
#define IDC_QUALITY 1009
#define IDC_MULTIPAGE 1010
#define IDC_FILE_TYPE 1011
#define IDC_QUALITY_VALUE 1012
#define IDC_DIGITS 1014
#define IDC_FILE_SUBTYPE 1016
#define IDC_PROMPT 1020
#define IDC_OVERWRITE 1021
#define IDC_SKIP 1022
#define IDC_NEXT_NAME 1023
#define IDC_LOOP 1027

// The About page.
#define IDD_ABOUT 5240
#define IDS_ABOUT_TITLE 1
#define IDI_ABOUT 5241
#define IDC_ABOUT_LINK 5242
#define IDC_ABOUT_ICON 5243
#define IDC_ABOUT_NAME 5244
#define IDC_ABOUT_NOTICE 5245

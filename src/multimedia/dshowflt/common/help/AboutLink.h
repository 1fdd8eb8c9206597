// The web link of the About page: the maker's site with the query that
// tells where the visit came from.
#pragma once

#include <windows.h>

// The maker's web site.
extern const wchar_t kAboutSiteAddress[];

// out := site "?utm_source=" tag "&utm_medium=about_dialog&utm_campaign="
// campaign "&SrcOrigin=" campaign, the campaign made from the display name
// (cut to 99 characters) by MakeCampaignName; query values are
// percent-encoded outside the unreserved characters. The link is cut, at a
// whole character, to 259 characters or outUnits - 1.
void BuildAboutLink(wchar_t* out, int outUnits, const wchar_t* displayName);

// In place: cut at the first '(' with the blanks before it; then blanks,
// '/' and '.' become '-', '[' becomes '(' and ']' becomes ')'.
// "A.B [1] (x)" -> "A-B-(1)".
void MakeCampaignName(wchar_t* text);

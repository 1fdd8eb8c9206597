// The per-user key of the module's filter's settings, below
// HKEY_CURRENT_USER. Each module defines it, as it defines its factory
// templates: its filter loads and stores its settings there, and the
// category removals delete it.
#pragma once

extern const wchar_t kFilterSettingsKey[];

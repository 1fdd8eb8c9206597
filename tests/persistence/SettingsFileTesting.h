// What the tests of the settings files share: an XML settings file as the
// platform's parser reads it, the values that a pass of the stand-in
// settings leaves in a file, and files of such values made by hand.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ModelSettings.h"
#include "persistence/IKVPersistence.h"

typedef std::vector<std::pair<std::wstring, std::wstring>> NamedTexts;

struct ParsedSettingsFile {
    bool loaded = false;
    std::wstring root;
    // The root's attributes, by name and value.
    NamedTexts attributes;
    // The root's child nodes, and the elements named PARAMETERS anywhere.
    long rootChildren = 0;
    long parametersElements = 0;
    // The element children of the first PARAMETERS, and nodes of any other
    // kind among them.
    NamedTexts values;
    long otherChildren = 0;
};
ParsedSettingsFile ParseSettingsFile(const std::wstring& path);

// The names and texts of a pass of the values in that version, the version
// value first (version 0: 14 values after it, version 1: 15).
NamedTexts ModelTexts(const ModelValues& values, int version);

// UTF-8, and the texts in XML's escapes.
std::string Utf8(const std::wstring& text);
std::string XmlEscaped(const std::wstring& text);
// A settings file whose PARAMETERS holds the texts in order as elements;
// `before` and `after` stand around it under the root.
std::string SettingsXml(const NamedTexts& texts, const std::string& before = "", const std::string& after = "");
// An INI section of the texts as keys, in order.
std::wstring IniSection(const std::wstring& section, const NamedTexts& texts);

// The strings of 259, 260 and 300 units that every store is tried with, as
// the names s259, s260 and s300.
NamedTexts LongStrings();
// One capacity for every store: of a store holding LongStrings, the string of
// 259 units loads; the others fail and leave the buffer (which ends at a page
// nothing may touch) as it was.
void ExpectTheOneStringCapacity(IKVPersistence* store);

// The values of a settings file that a fresh filter object exports, in
// order: its load defaults ("Win BMP 8-bit", uncompressed, 8 bits), the row
// of that type being the kit's, and no name.
NamedTexts FreshFilterTexts(LONG fileTypeIndex);

// A drive letter, with its colon, that the prefix does not map.
std::wstring MissingDrive();

#pragma once
// Property-name translations: one program-wide map from a property name to
// the display name the property grid shows when the client's useChinese is
// set. The root window fills it from the table "exportRTTI" (columns
// "propName" and "translate") when it gets its client and empties it when it
// exits. Main thread only.

#include "KString.h"

// Empties the map, then fills it from the comma-separated table at the path
// (without extension). Rows with an empty translation add nothing; a later
// row of the same name replaces an earlier one; a table that cannot be read
// leaves the map empty.
void LoadPropertyTranslations(const char* path);
void ClearPropertyTranslations();
// The display name stored for the name, or an empty string.
KString Translate(const char* name);

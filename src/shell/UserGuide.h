#pragma once

#include <QString>

// The user guide: HTML pages in the program folder's Doc/, one folder per
// language identifier (Doc/1033/index.html, Doc/2052/index.html).

// The folder the guides live in.
QString UserGuideFolder();

// The start page of the guide in the language; the English guide when the
// language has none of its own; empty when no guide is there at all.
QString UserGuideFile(int languageId);

#pragma once

#include <QString>

namespace lanternfold::test {

// Points HOME and the XDG folders at home (created as needed).
void useHome(const QString& home);

// The folder of the programs built from tools/ (the fernwick-library command).
QString toolsDir();

// The file at relative beside sourceFile, a test's __FILE__: that name is relative to the build
// folder when the compiler was given relative paths (ccache does so).
QString besideSource(const char* sourceFile, const QString& relative);

}  // namespace lanternfold::test

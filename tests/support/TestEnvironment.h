#pragma once

#include <QString>

namespace lanternfold::test {

// Points HOME and the XDG folders at home (created as needed).
void useHome(const QString& home);

// The folder of the programs built from tools/ (the fernwick-library command).
QString toolsDir();

}  // namespace lanternfold::test

#pragma once

#include <QString>

namespace lanternfold::bench {

// Points HOME and the XDG data, config and cache folders at folders under home, made as needed,
// so a benchmark's Trash, settings and audit log stay out of the user's own.
void useHome(const QString& home);

}  // namespace lanternfold::bench

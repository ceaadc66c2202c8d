#pragma once

#include <QString>

namespace lanternfold::AppPaths {

// $XDG_CONFIG_HOME/fernwick (settings, library access).
QString configDir();

// $XDG_DATA_HOME/fernwick, private to the application: created with mode 0700.
// Empty when it cannot be created.
QString dataDir();

}  // namespace lanternfold::AppPaths

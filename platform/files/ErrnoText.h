#pragma once

#include <cstring>

#include <QString>

namespace lanternfold {

// The system's text for an errno value, in the user's locale.
inline QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace lanternfold

#pragma once

#include <QString>

namespace lanternfold {

// How a group under review was formed.
enum class GroupOrigin { timeWindow, burst, video };

QString rawValue(GroupOrigin origin);

}  // namespace lanternfold

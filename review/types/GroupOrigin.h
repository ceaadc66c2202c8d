#pragma once

#include <optional>

#include <QString>

namespace lanternfold {

// How a group under review was formed.
enum class GroupOrigin { timeWindow, burst, video };

QString rawValue(GroupOrigin origin);
// Exact, case-sensitive match of a raw value; none for any other text.
std::optional<GroupOrigin> groupOriginFromRawValue(const QString& raw);

}  // namespace lanternfold

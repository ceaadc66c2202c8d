#pragma once

#include <QList>
#include <QString>

namespace lanternfold {

// One line of the shortcut legend: what happens and what to press.
struct ShortcutRow {
    QString action;
    QString keys;

    bool operator==(const ShortcutRow&) const = default;
};

}  // namespace lanternfold

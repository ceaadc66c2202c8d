#pragma once

#include <optional>

#include <QString>

namespace lanternfold {

// The keys the system stores and the type each needs. A key that guards removals (the
// protected albums, hold for review, confirm before delete) cannot fall back to a default
// without dropping a protection the user chose.
struct SettingKey {
    enum class Type { boolean, integer, real, text, texts };

    const char* name;
    Type type;
    bool guardsRemoval;
    const char* label;  // as the settings screen names it

    // The key of this name, or none for a key the system does not know.
    static std::optional<SettingKey> find(const QString& name);
    // "a Boolean", "a whole number", …, for messages.
    static QString typeName(Type type);
};

}  // namespace lanternfold

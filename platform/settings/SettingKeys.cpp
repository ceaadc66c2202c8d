/*
 * Keeps the known settings in one constant table, which the settings store consults while loading
 * to check the type of each value.
 */
#include "platform/settings/SettingKeys.h"

#include <array>

namespace lanternfold {

namespace {

using Type = SettingKey::Type;

// The third field decides what a wrong-typed value does at load: true makes the store treat the
// whole file as unreadable, false lets just that key fall back.
constexpr std::array keys{
    SettingKey{"timeWindow", Type::real, false, "Time window"},
    SettingKey{"pHashThreshold", Type::integer, false, "Hash similarity threshold"},
    SettingKey{"closeCallThreshold", Type::real, false, "Close-call threshold"},
    SettingKey{"holdForReview", Type::boolean, true, "Hold for review"},
    SettingKey{"reviewSortNewestFirst", Type::boolean, false, "Review order"},
    SettingKey{"confirmBeforeDelete", Type::boolean, true, "Confirm before delete"},
    SettingKey{"scanVideosToo", Type::boolean, false, "Include videos"},
    SettingKey{"protectedAlbumIDs", Type::texts, true, "Protected albums"},
    SettingKey{"hasSeenDeleteInfo", Type::boolean, false, "The one-time delete notice"},
    SettingKey{"reviewAlbumLocalID", Type::text, false, "The review album"},
};

}  // namespace

// Names must match exactly, case included. The returned copy stays valid because its texts are
// string literals.
std::optional<SettingKey> SettingKey::find(const QString& name) {
    for (const SettingKey& key : keys)
        if (name == QLatin1String(key.name))
            return key;
    return std::nullopt;
}

QString SettingKey::typeName(Type type) {
    // Without a default case, compilers can warn when a new type is not handled here.
    switch (type) {
    case Type::boolean:
        return QStringLiteral("a Boolean");
    case Type::integer:
        return QStringLiteral("a whole number");
    case Type::real:
        return QStringLiteral("a number");
    case Type::text:
        return QStringLiteral("a text");
    case Type::texts:
        return QStringLiteral("a list of texts");
    }
    return {};
}

}  // namespace lanternfold

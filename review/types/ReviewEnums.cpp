/*
 * Turns group origins and scan phases into text by looking them up in two constant tables through
 * one shared template. An enumerator absent from its table yields a null string, not an error, so
 * a new one needs a row here and a larger array size.
 */
#include <array>
#include <utility>

#include "review/types/GroupOrigin.h"
#include "review/types/ScanPhase.h"

namespace lanternfold {

namespace {

constexpr std::array<std::pair<GroupOrigin, const char*>, 3> originNames{{
    {GroupOrigin::timeWindow, "timeWindow"},
    {GroupOrigin::burst, "burst"},
    {GroupOrigin::video, "video"},
}};

constexpr std::array<std::pair<ScanPhase, const char*>, 7> phaseNames{{
    {ScanPhase::preparing, "Preparing"},
    {ScanPhase::fetching, "Fetching"},
    {ScanPhase::timeGrouping, "Time grouping"},
    {ScanPhase::visualVerify, "Visual verification"},
    {ScanPhase::videoMatching, "Video matching"},
    {ScanPhase::scoring, "Quality scoring"},
    {ScanPhase::finalising, "Finalising"},
}};

template <typename Enum, std::size_t N>
QString nameOf(const std::array<std::pair<Enum, const char*>, N>& table, Enum value) {
    // A linear search by value, so the order of the rows does not matter.
    for (const auto& [entry, name] : table)
        if (entry == value)
            return QString::fromLatin1(name);
    return {};
}

}  // namespace

QString rawValue(GroupOrigin origin) { return nameOf(originNames, origin); }

QString rawValue(ScanPhase phase) { return nameOf(phaseNames, phase); }

}  // namespace lanternfold

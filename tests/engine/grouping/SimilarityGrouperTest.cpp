/*
 * Checks how SimilarityGrouper forms groups in two stages: photos are first gathered into bursts
 * and time chains, then candidate groups are split by the likeness of their hashes. Most tests are
 * tables of short ids that become PhotoItems through photo() and are turned back into ids by
 * idsOf() for comparison. The second stage gets its hashes from injected functions instead of
 * image files, which lets the tests fix each distance, watch which loads run together and request
 * a stop at a chosen item. Functions that record what happens during loads guard their records
 * with a mutex, as loads may run on several threads.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include "engine/grouping/SimilarityGrouper.h"

namespace lanternfold {
namespace {

// One photo for the grouping table: an id, seconds after a fixed moment (none: undated) and
// an optional burst identifier.
struct Shot {
    // Takes string literals, which lets the tables below write a shot as {"a", 0}. A burst that is
    // present but holds an empty string is a different input from no burst at all, and the tables
    // use both.
    Shot(const char* id_, std::optional<double> seconds_, std::optional<QString> burst_ = std::nullopt)
        : id(QString::fromUtf8(id_)), seconds(seconds_), burst(std::move(burst_)) {}
    // For ids built at run time; such shots have no burst.
    Shot(QString id_, std::optional<double> seconds_) : id(std::move(id_)), seconds(seconds_) {}

    QString id;
    std::optional<double> seconds;
    std::optional<QString> burst;
};

// Seconds become whole milliseconds after the origin, so 30.5 gives a date 30500 ms later. A shot
// without seconds gets no date at all, not the origin. The path is only a label, since the tests
// here inject their hashes and no file needs to exist.
PhotoItem photo(const Shot& shot) {
    static const QDateTime origin(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    std::optional<QDateTime> date;
    if (shot.seconds)
        date = origin.addMSecs(qint64(*shot.seconds * 1000));
    return PhotoItem(shot.id, QUrl::fromLocalFile(QStringLiteral("/photos/") + shot.id + QStringLiteral(".jpg")),
                     date, 4000, 3000, PhotoItem::MediaKind::still, false, shot.burst, std::nullopt, std::nullopt);
}

// Keeps the order of the groups and of the items within them, so a comparison of the result also
// checks ordering.
QList<QStringList> idsOf(const QList<QList<PhotoItem>>& groups) {
    QList<QStringList> ids;
    for (const QList<PhotoItem>& group : groups) {
        QStringList names;
        for (const PhotoItem& item : group)
            names.append(item.id);
        ids.append(names);
    }
    return ids;
}

const QString X = QStringLiteral("X");
const QString Y = QStringLiteral("Y");

struct GroupingCase {
    const char* name;
    QList<Shot> shots;
    double window;
    QList<QStringList> bursts;
    QList<QStringList> timeGroups;
};

TEST(TimeAndBurstGrouping, FollowsTheChainAndBurstRules) {
    // The window limits the gap between neighbours in date order, not the whole span: at 0, 25 and
    // 50 both gaps are 25, within 30, although the ends lie 50 apart. A burst needs two members; a
    // single shot with an identifier goes through the time rules, and with equal dates it is
    // listed after the photos without one. Bursts are ordered by the first appearance of their
    // identifier in the input, so Y precedes X even though X was taken earlier.
    const GroupingCase cases[] = {
        {"gap equal to the window joins", {{"a", 0}, {"b", 30}}, 30, {}, {{"a", "b"}}},
        {"gap over the window splits", {{"a", 0}, {"b", 30.5}}, 30, {}, {}},
        {"chain may span more than the window", {{"a", 0}, {"b", 25}, {"c", 50}}, 30, {}, {{"a", "b", "c"}}},
        {"a lone photo is dropped", {{"a", 0}, {"b", 100}, {"c", 110}}, 30, {}, {{"b", "c"}}},
        {"equal timestamps join", {{"a", 5}, {"b", 5}}, 30, {}, {{"a", "b"}}},
        {"undated photos join nothing", {{"u", std::nullopt}, {"a", 0}, {"v", std::nullopt}, {"b", 10}}, 30, {},
         {{"a", "b"}}},
        {"input order gives way to date order", {{"c", 20}, {"a", 0}, {"b", 10}}, 30, {}, {{"a", "b", "c"}}},
        {"two chains", {{"a", 0}, {"b", 10}, {"c", 100}, {"d", 120}}, 30, {}, {{"a", "b"}, {"c", "d"}}},
        {"burst in date order, undated member first",
         {{"x1", 10, X}, {"x2", 5, X}, {"xu", std::nullopt, X}}, 30, {{"xu", "x2", "x1"}}, {}},
        {"burst members stay out of time groups",
         {{"x1", 0, X}, {"a", 1}, {"x2", 2, X}, {"b", 3}}, 30, {{"x1", "x2"}}, {{"a", "b"}}},
        {"lone burst shot is an ordinary photo", {{"a", 0}, {"s", 10, X}, {"b", 100}}, 30, {}, {{"a", "s"}}},
        {"lone burst shot follows equal-dated photos", {{"s", 0, X}, {"a", 0}, {"b", 0}}, 30, {},
         {{"a", "b", "s"}}},
        {"empty identifier is no burst", {{"a", 0, QString()}, {"b", 5, QString()}}, 30, {}, {{"a", "b"}}},
        {"bursts in order of first appearance",
         {{"y1", 50, Y}, {"x1", 0, X}, {"y2", 40, Y}, {"x2", 1, X}}, 30, {{"y2", "y1"}, {"x1", "x2"}}, {}},
        {"burst photos ignore the window", {{"x1", 0, X}, {"x2", 5000, X}}, 30, {{"x1", "x2"}}, {}},
        {"no photos", {}, 30, {}, {}},
    };
    const SimilarityGrouper grouper;
    for (const GroupingCase& c : cases) {
        QList<PhotoItem> items;
        for (const Shot& shot : c.shots)
            items.append(photo(shot));
        const TimeAndBurstGroups groups = grouper.groupByTimeAndBurst(items, c.window);
        EXPECT_EQ(idsOf(groups.bursts), c.bursts) << c.name;
        EXPECT_EQ(idsOf(groups.timeGroups), c.timeGroups) << c.name;
    }
}

TEST(TimeAndBurstGrouping, SortByCreationDateIsStableWithUndatedFirst) {
    // Both ties, u1 with u2 and tie1 with tie2, are separated by other items in the input, so a
    // sort that is not stable could swap them.
    QList<PhotoItem> items{photo({"late", 50}), photo({"u1", std::nullopt}), photo({"tie1", 10}),
                           photo({"u2", std::nullopt}), photo({"tie2", 10}), photo({"early", 0})};
    SimilarityGrouper::sortByCreationDate(items);
    EXPECT_EQ(idsOf({items}), (QList<QStringList>{{"u1", "u2", "early", "tie1", "tie2", "late"}}));
}

// Candidate groups whose items carry injected hashes (none: the image failed to load).
struct HashedItem {
    QString id;
    std::optional<quint64> hash;
};
using HashedGroup = QList<HashedItem>;

// Turns a table of ids and hashes into candidate groups plus a lookup by id. Ids must be unique
// across all groups of a case, because a repeated id would overwrite the earlier hash.
struct InjectedHashes {
    QList<QList<PhotoItem>> groups;
    QHash<QString, std::optional<quint64>> table;

    explicit InjectedHashes(const QList<HashedGroup>& hashedGroups) {
        for (const HashedGroup& hashedGroup : hashedGroups) {
            QList<PhotoItem> group;
            for (const HashedItem& item : hashedGroup) {
                // Every item gets the same date, so dates give no reason to reorder a group and
                // the expected lists can follow the order of the table.
                group.append(photo({item.id, 0}));
                table.insert(item.id, item.hash);
            }
            groups.append(group);
        }
    }

    // The function holds its own copy of the table, so the grouper does not depend on the lifetime
    // of this object. An id that is not in the table yields an empty optional, the same as a
    // failed load.
    SimilarityGrouper grouper() const {
        return SimilarityGrouper([table = table](const PhotoItem& item) { return table.value(item.id); });
    }
};

// A value with the lowest count bits set. Two such values differ in as many bits as their counts
// do: bits(10) and bits(20) are 10 apart. The case of 64 is separate because shifting a 64-bit
// value by 64 is undefined.
constexpr quint64 bits(int count) { return count >= 64 ? ~quint64(0) : (quint64(1) << count) - 1; }

struct VerifyCase {
    const char* name;
    QList<HashedGroup> groups;
    int threshold;
    QList<QStringList> expected;
};

TEST(VisualVerification, LinksHashesCloserThanTheThreshold) {
    // A link needs a distance strictly below the threshold, so equal hashes, at distance 0, link
    // at 1 but not at 0. In the transitive case a and c are 20 apart, yet both are 10 from b and
    // end up in one group. In the case with p4 the chain climbs in steps of 12 bits, while p1 is
    // 28 bits from its nearest neighbour, p4, and stays alone.
    const VerifyCase cases[] = {
        {"identical images link at threshold 1", {{{"a", 7}, {"b", 7}}}, 1, {{"a", "b"}}},
        {"threshold 0 links nothing", {{{"a", 7}, {"b", 7}}}, 0, {}},
        {"negative threshold links nothing", {{{"a", 7}, {"b", 7}}}, -3, {}},
        {"distance 14 links at 15", {{{"a", 0}, {"b", bits(14)}}}, 15, {{"a", "b"}}},
        {"distance 15 does not link at 15", {{{"a", 0}, {"b", bits(15)}}}, 15, {}},
        {"links are transitive", {{{"a", 0}, {"b", bits(10)}, {"c", bits(20)}}}, 15, {{"a", "b", "c"}}},
        {"all unlike gives nothing", {{{"a", 0}, {"b", ~quint64(0)}, {"c", bits(32)}}}, 15, {}},
        {"a group of one gives nothing", {{{"a", 0}}}, 15, {}},
        {"components by lowest index, items in group order",
         {{{"p0", 0}, {"p1", ~quint64(0)}, {"p2", 1}, {"p3", ~quint64(0) - 1}}}, 15, {{"p0", "p2"}, {"p1", "p3"}}},
        {"later low index still joins its component",
         {{{"p0", 0}, {"p1", ~quint64(0)}, {"p2", bits(12)}, {"p3", bits(24)}, {"p4", bits(36)}}}, 15,
         {{"p0", "p2", "p3", "p4"}}},
        {"a failed load joins nothing", {{{"a", 0}, {"b", std::nullopt}, {"c", 0}}}, 15, {{"a", "c"}}},
        {"every load failing gives nothing", {{{"a", std::nullopt}, {"b", std::nullopt}}}, 15, {}},
        {"verified groups follow their candidate groups",
         {{{"c1", 0}, {"c2", 0}}, {{"d1", 5}, {"d2", 5}}}, 15, {{"c1", "c2"}, {"d1", "d2"}}},
        {"candidate groups are never compared with each other", {{{"a", 0}}, {{"b", 0}}}, 15, {}},
        {"a threshold past 64 links everything", {{{"a", 0}, {"b", ~quint64(0)}}}, 100, {{"a", "b"}}},
        {"no groups", {}, 15, {}},
    };
    for (const VerifyCase& c : cases) {
        const InjectedHashes injected(c.groups);
        // The number of loads at once may change the timing but not the groups or their order.
        for (const int bound : {1, 3, 8}) {
            const auto verified = injected.grouper().verifyVisualSimilarity(injected.groups, c.threshold, bound, {});
            EXPECT_EQ(idsOf(verified), c.expected) << c.name << " with " << bound << " loads at once";
        }
    }
}

struct ProgressCase {
    const char* name;
    QList<HashedGroup> groups;
    QList<double> expected;
};

TEST(VisualVerification, ReportsOnceForEveryHashedItem) {
    // The total is taken over all groups before the first report, so five items in two groups step
    // by 0.2 without starting again at the second group. A failed load advances the fraction like
    // a successful one, otherwise 1.0 would not be reached.
    const ProgressCase cases[] = {
        {"steps of 1/total over all groups, failed loads included",
         {{{"a", 0}, {"b", std::nullopt}, {"c", 0}}, {{"d", 1}, {"e", std::nullopt}}}, {0.2, 0.4, 0.6, 0.8, 1.0}},
        {"no groups, no call", {}, {}},
        {"one item counts as a total of one", {{{"a", 0}}}, {1.0}},
        {"empty groups count for nothing", {{}, {{"a", 0}, {"b", 0}}, {}}, {0.5, 1.0}},
    };
    for (const ProgressCase& c : cases) {
        const InjectedHashes injected(c.groups);
        QList<double> reported;
        // The callback appends without a lock, which relies on reports coming from the thread that
        // called verifyVisualSimilarity.
        injected.grouper().verifyVisualSimilarity(injected.groups, 15, 2,
                                                  [&](double fraction) { reported.append(fraction); });
        // Fatal, because the loop below uses the same index for both lists.
        ASSERT_EQ(reported.size(), c.expected.size()) << c.name;
        for (qsizetype i = 0; i < reported.size(); ++i)
            EXPECT_DOUBLE_EQ(reported[i], c.expected[i]) << c.name << " call " << i;
    }
}

// Items "g<group>-<index>" with equal hashes, in groups of the given sizes.
QList<HashedGroup> uniformGroups(const QList<int>& sizes) {
    // With equal hashes every group of two or more items comes through verification whole. The
    // group number in the id lets a test tell from an event which group a load belonged to.
    QList<HashedGroup> groups;
    for (qsizetype g = 0; g < sizes.size(); ++g) {
        HashedGroup group;
        for (int i = 0; i < sizes[g]; ++i)
            group.append({QStringLiteral("g%1-%2").arg(g).arg(i), 42});
        groups.append(group);
    }
    return groups;
}

TEST(VisualVerification, HashesGroupByGroupWithinTheBound) {
    struct Case {
        QList<int> sizes;
        int maxConcurrent;
        int allowed;  // most loads that may run at once
    };
    // Three groups of two allow only two loads at once despite a bound of 8, because groups do not
    // overlap. Bounds of 0 and -5 act as 1.
    const Case cases[] = {{{2, 30}, 8, 8}, {{30}, 3, 3}, {{2, 2, 2}, 8, 2}, {{12}, 0, 1}, {{12}, -5, 1}};
    for (const Case& c : cases) {
        const InjectedHashes injected(uniformGroups(c.sizes));
        std::mutex mutex;
        QStringList events;  // "+id" when a load starts, "-id" when it ends
        std::atomic<int> running{0};
        int mostRunning = 0;
        const SimilarityGrouper grouper([&](const PhotoItem& item) -> std::optional<quint64> {
            {
                // Counting and recording share one lock, so the order of events agrees with the
                // counts. The lock is released before the sleep; holding it there would force the
                // loads to run one by one and hide a broken bound.
                std::lock_guard lock(mutex);
                events.append(QLatin1Char('+') + item.id);
                mostRunning = std::max(mostRunning, ++running);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // lets loads overlap
            std::lock_guard lock(mutex);
            --running;
            events.append(QLatin1Char('-') + item.id);
            return injected.table.value(item.id);
        });
        const auto verified = grouper.verifyVisualSimilarity(injected.groups, 15, c.maxConcurrent, {});
        // Every size in the table is at least 2, so no group is dropped and the counts must match.
        EXPECT_EQ(verified.size(), c.sizes.size()) << "bound " << c.maxConcurrent;
        EXPECT_LE(mostRunning, c.allowed) << "bound " << c.maxConcurrent;
        // No load of a group starts before every load of the group before it has ended.
        int group = 0;
        int open = 0;
        for (const QString& event : std::as_const(events)) {
            // The digits start at index 2, after the sign and the g. The search for the hyphen
            // starts at index 1 to pass over the leading sign of an end event: in "-g1-0" it finds
            // index 3, and 3 - 2 = 1 character gives group 1.
            const int eventGroup = event.mid(2, event.indexOf(QLatin1Char('-'), 1) - 2).toInt();
            if (eventGroup != group) {
                EXPECT_EQ(open, 0) << "group " << eventGroup << " started while group " << group << " ran";
                group = eventGroup;
            }
            // Counts loads that have started but not ended; it has to be back at 0 whenever the
            // group number changes.
            open += event.startsWith(QLatin1Char('+')) ? 1 : -1;
        }
    }
}

TEST(VisualVerification, ReportsProgressOnTheVerifyingThread) {
    const InjectedHashes injected(uniformGroups({5, 7}));
    std::mutex mutex;
    QList<QThread*> reportingThreads;
    QThreadPool worker;
    QThread* verifyingThread = nullptr;
    // Runs the verification away from the test's thread, so a report on the verifying thread can
    // be told from one on the main thread. Waiting for the end keeps the captured locals alive and
    // makes verifyingThread readable afterwards.
    QtConcurrent::run(&worker, [&] {
        verifyingThread = QThread::currentThread();
        injected.grouper().verifyVisualSimilarity(injected.groups, 15, 4, [&](double) {
            // The lock keeps the list intact even if reports came from several threads, so such an
            // error shows up as a failed comparison below.
            std::lock_guard lock(mutex);
            reportingThreads.append(QThread::currentThread());
        });
    }).waitForFinished();
    // One report for each of the 5 + 7 items.
    ASSERT_EQ(reportingThreads.size(), 12);
    for (QThread* thread : std::as_const(reportingThreads)) {
        EXPECT_EQ(thread, verifyingThread);
        EXPECT_NE(thread, QThread::currentThread());
    }
}

// A stop requested while the given item is being hashed (none: before the call).
struct CancelCase {
    const char* name;
    std::optional<QString> stopAt;
    int maxConcurrent;
    QStringList hashed;  // in the order they were hashed
    QList<QStringList> expected;
    // An item in flight beside stopAt, whose hashing ends only once the stop is requested.
    std::optional<QString> heldUntilStop = std::nullopt;
};

TEST(VisualVerification, StopsStartingLoadsOnceStopped) {
    const QList<HashedGroup> groups{{{"a1", 0}, {"a2", 0}}, {{"b1", 0}, {"b2", 0}, {"b3", 0}, {"b4", 0}},
                                    {{"c1", 0}, {"c2", 0}}};
    // A group counts only if the stop has not come by the time its last item is hashed: stopping
    // on a2 drops the first group although both its items were hashed. Groups finished earlier are
    // kept, as a1 and a2 are when the stop comes at b1 or b2.
    const CancelCase cases[] = {
        {"before the call", std::nullopt, 1, {}, {}},
        {"in the middle of a group", QStringLiteral("b2"), 1, {"a1", "a2", "b1", "b2"}, {{"a1", "a2"}}},
        {"on the last item of a group", QStringLiteral("a2"), 1, {"a1", "a2"}, {}},
        {"in the first group", QStringLiteral("a1"), 1, {"a1"}, {}},
        {"with loads in flight they finish, none starts", QStringLiteral("b1"), 2, {"a1", "a2", "b1", "b2"},
         {{"a1", "a2"}}, QStringLiteral("b2")},
    };
    for (const CancelCase& c : cases) {
        const InjectedHashes injected(groups);
        std::stop_source stop;
        if (!c.stopAt)
            stop.request_stop();
        std::mutex mutex;
        std::condition_variable stopped;
        QStringList hashed;
        const SimilarityGrouper grouper([&](const PhotoItem& item) {
            std::unique_lock lock(mutex);
            hashed.append(item.id);
            // The stop is requested with the mutex held, so it cannot slip in between the held
            // item's check of the condition and its going to sleep, which would lose the wake-up.
            if (c.stopAt && item.id == *c.stopAt) {
                stop.request_stop();
                stopped.notify_all();
            }
            // Keeps b2 from finishing first and giving its place to b3 before b1 has requested the
            // stop. Waiting releases the mutex, so b1 can enter meanwhile; if the stop has already
            // been requested, the condition is true and there is no wait.
            if (c.heldUntilStop && item.id == *c.heldUntilStop)
                stopped.wait(lock, [&stop] { return stop.stop_requested(); });
            return injected.table.value(item.id);
        });
        int reports = 0;
        const auto verified = grouper.verifyVisualSimilarity(injected.groups, 15, c.maxConcurrent,
                                                             [&](double) { ++reports; }, stop.get_token());
        // Two loads in flight may enter the function in either order, so only the set of hashed
        // ids is compared.
        QStringList sorted = hashed;
        QStringList expectedSorted = c.hashed;
        sorted.sort();
        expectedSorted.sort();
        EXPECT_EQ(sorted, expectedSorted) << c.name;
        // Each load that started is reported, including one that ended after the stop.
        EXPECT_EQ(reports, hashed.size()) << c.name;
        EXPECT_EQ(idsOf(verified), c.expected) << c.name;
    }
}

// A group listed before its headers were read: each signature brings its item's header, and
// the group is put in the date order those give before its links are formed; the items keep
// their own signature's hash.
TEST(VisualVerification, HeadersReadWithTheSignaturesPutTheGroupInDateOrder) {
    struct Listed {
        const char* id;
        std::optional<double> readSeconds;  // the date the header gives; none: the listed date stays
        quint64 hash;
    };
    // All rows are listed at 30 seconds. With the header dates the order is early 10, tie 10, far
    // 20, undated 30, late 50. The hash of far has all 64 bits set, 60 away from its nearest
    // neighbour 0xF, so it drops out, while the others lie at most 3 bits apart.
    const Listed listed[] = {
        {"late", 50, 0x1}, {"undated", std::nullopt, 0x3}, {"early", 10, 0x7}, {"tie", 10, 0xF}, {"far", 20, ~0ULL},
    };
    QList<PhotoItem> group;
    QHash<QString, SimilarityGrouper::Signature> signatures;
    for (const Listed& row : listed) {
        PhotoItem item = photo({row.id, 30});  // the listing's date: the file's birth time
        item.pixelWidth = item.pixelHeight = 0;
        item.headerPending = true;
        imaging::ImageProperties header;
        header.pixelWidth = 640;
        header.pixelHeight = 480;
        // The date string carries no time zone, so the UTC-based date is turned into local time
        // first. The offsets are whole seconds, so the format loses nothing.
        if (row.readSeconds)
            header.exifDateTimeOriginal = photo({row.id, row.readSeconds}).creationDate->toLocalTime().toString(
                QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        // The updated item goes only into the signature; the group receives the one with its
        // header still pending and zero dimensions, so the values checked at the end must have
        // come through the signatures.
        signatures.insert(item.id, {row.hash, std::nullopt, item.withFileHeader(header)});
        group.append(item);
    }
    const auto grouper =
        SimilarityGrouper::signingWith([&](const PhotoItem& item) { return std::optional(signatures.value(item.id)); });
    const auto verified = grouper.verifyVisualSimilarity({group}, 15, 3, {});
    ASSERT_EQ(idsOf(verified), (QList<QStringList>{{"early", "tie", "undated", "late"}}));
    for (const PhotoItem& item : verified.first()) {
        EXPECT_FALSE(item.headerPending) << item.id.toStdString();
        EXPECT_EQ(item.pixelWidth, 640) << item.id.toStdString();
        // A hash matched to items by position would end up on the wrong photo after reordering;
        // this comparison goes by id.
        EXPECT_EQ(item.differenceHash, signatures.value(item.id).hash) << item.id.toStdString();
    }
    // Index 2 of the result is the undated item, which was at index 1 in the listing. Its header
    // brought no date, so the listed one must survive.
    EXPECT_EQ(verified.first()[2].creationDate, group[1].creationDate);
}

TEST(VisualVerification, ThirtyThousandNearIdenticalPhotosFormOneGroup) {
    constexpr int count = 30'000;
    QList<PhotoItem> group;
    QHash<QString, quint64> table;
    // Two different one-bit hashes differ in exactly 2 bits, far below 15, so all of the roughly
    // 450 million pairs are links. Dates rise with the index, which makes the date order the same
    // as the listing order.
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(i);
        group.append(photo({id, double(i)}));
        table.insert(id, quint64(1) << (i % 64));  // every pair within 2 bits
    }
    const SimilarityGrouper grouper([&table](const PhotoItem& item) { return std::optional(table.value(item.id)); });
    const auto verified = grouper.verifyVisualSimilarity({group}, 15, 8, {});
    ASSERT_EQ(verified.size(), 1);
    ASSERT_EQ(verified.first().size(), count);
    // The fatal form stops at the first mismatch instead of printing up to thirty thousand
    // failures.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(verified.first()[i].id, group[i].id);
}

}  // namespace
}  // namespace lanternfold

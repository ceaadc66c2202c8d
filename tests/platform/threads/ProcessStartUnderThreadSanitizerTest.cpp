// In the ThreadSanitizer build: a process started with QProcess leaves the sanitizer watching
// the thread that started it (support/ThreadSanitizerClone.cpp), so a hand-over it orders is
// not reported and one it leaves unordered is. Each case runs in a child, whose exit and
// output carry the sanitizer's verdict.
#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

#include <QProcess>

#include <gtest/gtest.h>

#include "tests/support/ChildTest.h"

namespace lanternfold {
namespace {

using namespace std::chrono_literals;
using test::ChildTest;

constexpr const char* orderedVariable = "FERNWICK_ORDERED";
constexpr const char* otherThreadVariable = "FERNWICK_OTHER_THREAD";

int handed = 0;

// Starts a process, with a second thread alive or not, then hands a value to a new thread
// through a flag stored with release or relaxed order.
TEST(ProcessStartUnderThreadSanitizerChild, HandsOverAfterTheStart) {
    if (!ChildTest::isChild())
        GTEST_SKIP() << "runs only as the child of ProcessStartUnderThreadSanitizer";
    const bool ordered = ChildTest::value(orderedVariable) == QLatin1String("1");
    std::atomic<bool> stop{false};
    std::thread other;
    if (ChildTest::value(otherThreadVariable) == QLatin1String("1"))
        other = std::thread([&] {
            while (!stop.load())
                std::this_thread::sleep_for(1ms);
        });
    QProcess process;
    process.start(QStringLiteral("true"), {});
    ASSERT_TRUE(process.waitForFinished(60'000));
    std::atomic<bool> flag{false};
    int seen = 0;
    std::thread reader([&] {
        while (!flag.load(std::memory_order_acquire))
            std::this_thread::yield();
        seen = handed;
    });
    handed = 1;  // after the reader's start, so only the flag orders it
    flag.store(true, ordered ? std::memory_order_release : std::memory_order_relaxed);
    reader.join();
    EXPECT_EQ(seen, 1);
    stop = true;
    if (other.joinable())
        other.join();
}

struct StartCase {
    const char* name;
    bool ordered;
    bool otherThread;  // alive while the process starts
};

void PrintTo(const StartCase& start, std::ostream* out) { *out << start.name; }

class ProcessStartUnderThreadSanitizer : public testing::TestWithParam<StartCase> {};

TEST_P(ProcessStartUnderThreadSanitizer, ReportsExactlyTheUnorderedHandOver) {
#ifndef __SANITIZE_THREAD__
    GTEST_SKIP() << "for the ThreadSanitizer build";
#endif
    const StartCase& start = GetParam();
    ChildTest child(QStringLiteral("ProcessStartUnderThreadSanitizerChild.HandsOverAfterTheStart"),
                    {{QString::fromLatin1(orderedVariable), QString::number(start.ordered)},
                     {QString::fromLatin1(otherThreadVariable), QString::number(start.otherThread)}});
    ASSERT_TRUE(child.start());
    ASSERT_TRUE(child.finish(300'000));
    const QString output = child.output();
    EXPECT_EQ(output.contains(QStringLiteral("ThreadSanitizer: data race")), !start.ordered) << output.toStdString();
    EXPECT_EQ(child.exitedCleanly(), start.ordered) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, ProcessStartUnderThreadSanitizer,
                         testing::Values(StartCase{"OrderedAloneThread", true, false},
                                         StartCase{"OrderedBesideAnotherThread", true, true},
                                         StartCase{"UnorderedAloneThread", false, false},
                                         StartCase{"UnorderedBesideAnotherThread", false, true}),
                         [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

}  // namespace
}  // namespace lanternfold

// One memory budget for all decodes: what is admitted at once, in what order, what runs alone,
// and the files refused for what they declare, with their reasons.
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/ImageDecoder.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::imaging {
namespace {

using detail::DecodeBudget;

// Limits for one test, restored after it.
struct Limits {
    Limits(qint64 budget, qint64 largest) { DecodeBudget::setLimitsForTests(budget, largest); }
    ~Limits() { DecodeBudget::setLimitsForTests(0, 0); }
};

// Spins until the number of waiting decodes is n: an order of events, not a time.
void untilWaiting(int n) {
    while (DecodeBudget::waitingCountForTests() != n)
        std::this_thread::yield();
}

TEST(DecodeBudget, DecodesWaitInOrderUntilTheyFit) {
    const Limits limits(100, 1000);
    std::optional<DecodeBudget::Admission> first(DecodeBudget::admit(60));
    EXPECT_EQ(DecodeBudget::bytesInUseForTests(), 60);
    std::atomic<bool> thirdIn = false;
    std::atomic<qint64> inUseAsTheThirdCameIn = 0;
    // The second holds its admission until the third is in: the third, admitted after it,
    // finds both.
    std::thread second([&] {
        const DecodeBudget::Admission admitted = DecodeBudget::admit(60);  // does not fit beside the first
        while (!thirdIn)
            std::this_thread::yield();
    });
    untilWaiting(1);
    std::thread third([&] {
        const DecodeBudget::Admission admitted = DecodeBudget::admit(10);  // would fit, but comes after
        inUseAsTheThirdCameIn = DecodeBudget::bytesInUseForTests();
        thirdIn = true;
    });
    untilWaiting(2);
    EXPECT_EQ(DecodeBudget::bytesInUseForTests(), 60);
    EXPECT_FALSE(thirdIn);
    first.reset();
    second.join();
    third.join();
    EXPECT_EQ(inUseAsTheThirdCameIn, 70);
    EXPECT_EQ(DecodeBudget::bytesInUseForTests(), 0);
}

TEST(DecodeBudget, ADecodeOverTheBudgetRunsAlone) {
    const Limits limits(100, 1000);
    {
        const DecodeBudget::Admission alone = DecodeBudget::admit(500);  // nothing else runs: at once
        EXPECT_EQ(DecodeBudget::bytesInUseForTests(), 500);
    }
    std::optional<DecodeBudget::Admission> small(DecodeBudget::admit(10));
    bool admitted = false;
    std::thread large([&] {
        const DecodeBudget::Admission admission = DecodeBudget::admit(500);
        admitted = true;
        EXPECT_EQ(DecodeBudget::bytesInUseForTests(), 500);
    });
    untilWaiting(1);
    EXPECT_FALSE(admitted);
    small.reset();
    large.join();
    EXPECT_TRUE(admitted);
}

TEST(DecodeBudget, ADecodeOverTheLargestIsRefusedWithItsSize) {
    const Limits limits(qint64(100) << 20, qint64(200) << 20);
    try {
        DecodeBudget::admit(qint64(300) << 20);
        FAIL() << "admitted";
    } catch (const detail::RefusedDecode& refused) {
        EXPECT_STREQ(refused.what(), "decoding it would take 300 MiB, more than the 200 MiB one image may take");
    }
    EXPECT_EQ(DecodeBudget::bytesInUseForTests(), 0);
    EXPECT_EQ(DecodeBudget::waitingCountForTests(), 0);
}

// A 1100 x 1100 RGBA PNG of 16-bit samples (9.7 MB decoded), interlaced or not.
QString write16BitPng(const QString& path, bool interlaced) {
    initialiseImageLibraries();
    vips::VImage::black(1100, 1100, vips::VImage::option()->set("bands", 4))
        .cast(VIPS_FORMAT_USHORT)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
        .pngsave(path.toLocal8Bit().constData(),
                 vips::VImage::option()->set("interlace", interlaced)->set("bitdepth", 16));
    return path;
}

struct RefusalCase {
    const char* name;
    std::function<QString(const QString& folder)> make;
    const char* reason;  // a part of the reason given; empty when the file is decoded
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

class DeclaredRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Under limits of 4 and 8 MiB. Every way into the decoders refuses alike.
TEST_P(DeclaredRefusals, AreNamedWithTheirReason) {
    QTemporaryDir folder;
    const QString path = GetParam().make(folder.path());
    ASSERT_FALSE(path.isEmpty());
    const Limits limits(qint64(4) << 20, qint64(8) << 20);
    takeDecodeRefusals();
    const bool refused = *GetParam().reason != '\0';
    const std::vector<std::pair<const char*, std::function<std::optional<QImage>()>>> ways = {
        {"thumbnail", [&] { return thumbnailOfImageFile(path, 64); }},
        {"area thumbnail", [&] { return areaThumbnailOfImageFile(path, 9); }},
    };
    for (const auto& [way, load] : ways) {
        EXPECT_EQ(load().has_value(), !refused) << way;
        const QList<DecodeRefusal> refusals = takeDecodeRefusals();
        if (!refused) {
            EXPECT_TRUE(refusals.isEmpty()) << way;
            continue;
        }
        ASSERT_EQ(refusals.size(), 1) << way;
        EXPECT_EQ(refusals[0].path, path);
        EXPECT_TRUE(refusals[0].reason.contains(QString::fromUtf8(GetParam().reason))) << refusals[0].reason.toStdString();
    }
    EXPECT_EQ(DecodeBudget::bytesInUseForTests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeclaredRefusals,
    ::testing::Values(
        RefusalCase{"ProgressiveOfTenScans",
                    [](const QString& folder) { return test::writeProgressiveJpeg(folder, "ten.jpg", false); }, ""},
        RefusalCase{"ProgressiveOf190Scans",
                    [](const QString& folder) { return test::writeProgressiveJpeg(folder, "many.jpg", true); },
                    "more than 100 scans"},
        RefusalCase{"Png16BitRowByRow", [](const QString& folder) { return write16BitPng(folder + "/rows.png", false); },
                    ""},
        RefusalCase{"Png16BitInterlaced",
                    [](const QString& folder) { return write16BitPng(folder + "/interlaced.png", true); },
                    "decoding it would take 10 MiB, more than the 8 MiB"},
        // Just over the pixel cap, whatever memory the decode would take.
        RefusalCase{"PngOverThePixelCap",
                    [](const QString& folder) { return test::writePngBomb(folder, "wide.png", 20000, 10001); },
                    "it has 20000 x 10001 pixels, more than the 200 million"},
        RefusalCase{"DngOverThePixelCap",
                    [](const QString& folder) { return test::writeSparseDng(folder + "/sensor.dng", {20000, 10002}); },
                    "it has 20000 x 10002 pixels, more than the 200 million"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lanternfold::imaging

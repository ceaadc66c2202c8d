/*
 * Checks the text formatFileByteCount gives for byte counts from zero to terabytes.
 */
#include <gtest/gtest.h>

#include "platform/files/ByteCountFormat.h"

using namespace lanternfold;

TEST(ByteCountFormatTest, FileSizesInDecimalUnits) {
    // Rounding can move a count up a unit: 999499 stays 999 KB, but 999500 would round to 1000 KB,
    // so 1 MB is expected.
    const std::pair<qint64, const char*> rows[] = {
        {0, "0 bytes"},          {1, "1 byte"},           {999, "999 bytes"},       {1000, "1 KB"},
        {1499, "1 KB"},          {1500, "2 KB"},          {999499, "999 KB"},       {999500, "1 MB"},
        {4600000, "4.6 MB"},     {2000000, "2 MB"},       {999960000, "1 GB"},      {1250000000, "1.25 GB"},
        {3000000000000, "3 TB"},
    };
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(formatFileByteCount(bytes), QString::fromLatin1(text)) << bytes;
}

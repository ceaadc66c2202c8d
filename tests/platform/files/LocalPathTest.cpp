// Paths whose bytes are not all UTF-8 keep every byte through text, URLs and back.
#include <QUrl>

#include <gtest/gtest.h>

#include "platform/files/LocalPath.h"

using namespace lanternfold;

namespace {

struct NameCase {
    const char* label;
    QByteArray native;
    // True when native is not valid UTF-8. A name that really holds U+FFFD, the bytes ef bf bd, is
    // valid and counts as false.
    bool undecodable;
};

void PrintTo(const NameCase& row, std::ostream* out) { *out << row.label; }

class LocalPathTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LocalPathTest, BytesSurviveTextAndUrls) {
    const NameCase& row = GetParam();
    const QString path = LocalPath::decode(row.native);
    // A plain QString::fromUtf8 would fail here: it turns e9 into U+FFFD, which encodes back as ef
    // bf bd.
    EXPECT_EQ(LocalPath::encode(path), row.native);
    EXPECT_EQ(LocalPath::hasUndecodableBytes(path), row.undecodable);
    const QUrl url = LocalPath::toURL(path);
    ASSERT_TRUE(url.isValid());
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(LocalPath::fromURL(url), path);
    // The URL's text is the item's id: it reads back to the same bytes.
    EXPECT_EQ(LocalPath::encode(LocalPath::fromURL(QUrl(url.toString(QUrl::FullyEncoded)))), row.native);
    // For valid UTF-8 the layer must agree with plain Qt, so paths and URLs made by either compare
    // equal.
    if (!row.undecodable) {
        EXPECT_EQ(path, QString::fromUtf8(row.native));
        EXPECT_EQ(url, QUrl::fromLocalFile(path));
        EXPECT_EQ(LocalPath::display(path), path);
    } else {
        EXPECT_TRUE(LocalPath::display(path).contains(QChar::ReplacementCharacter));
        EXPECT_EQ(LocalPath::display(path), QString::fromUtf8(row.native));  // as Qt would show it
    }
}

// The undecodable rows each break UTF-8 in their own way: e2 82 lacks its third byte, c0 af is a
// two-byte form of '/', ed a0 80 would be the surrogate U+D800, and f4 90 80 80 would be U+110000,
// one past the last code point. The row with '%', '#' and '?' holds characters that have a meaning
// in URLs, so they must come back as part of the name.
INSTANTIATE_TEST_SUITE_P(
    Names, LocalPathTest,
    ::testing::Values(NameCase{"Ascii", "/photos/a b(1).jpg", false},
                      NameCase{"Utf8", "/photos/caf\xc3\xa9 \xf0\x9f\x93\xb7.jpg", false},
                      NameCase{"ReplacementCharacter", "/photos/y\xef\xbf\xbd.jpg", false},
                      NameCase{"Latin1", "/photos/caf\xe9.jpg", true},
                      NameCase{"Latin1WithPercentHashQuestion", "/ph%41/y\xe9 #1?.jpg", true},
                      NameCase{"TruncatedSequence", "/photos/a\xe2\x82.jpg", true},
                      NameCase{"Overlong", "/photos/\xc0\xaf.jpg", true},
                      NameCase{"EncodedSurrogate", "/photos/\xed\xa0\x80.jpg", true},
                      NameCase{"PastUnicode", "/photos/\xf4\x90\x80\x80.jpg", true},
                      NameCase{"LoneContinuation", "/photos/\x80\xbf", true},
                      NameCase{"ControlCharacters", "/photos/line\nbreak\t.jpg", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// Display text is lossy: the byte e9 and a real U+FFFD both show as the replacement character.
// Files must therefore be told apart by path or URL, not by the name shown.
TEST(LocalPathNamesTest, TwoNamesThatShowAlikeStayApart) {
    const QString latin1 = LocalPath::decode("/p/y\xe9.jpg");
    const QString replacement = LocalPath::decode("/p/y\xef\xbf\xbd.jpg");
    EXPECT_NE(latin1, replacement);
    EXPECT_NE(LocalPath::toURL(latin1), LocalPath::toURL(replacement));
    EXPECT_EQ(LocalPath::displayName(latin1), LocalPath::displayName(replacement));
    EXPECT_EQ(LocalPath::displayName(latin1), QStringLiteral("y\ufffd.jpg"));
}

}  // namespace

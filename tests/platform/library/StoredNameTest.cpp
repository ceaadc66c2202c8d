#include <gtest/gtest.h>

#include "platform/library/PhotoLibraryCore.h"

namespace lanternfold::library {
namespace {

// Names a damaged catalog could hold must never point outside the library's folders.
TEST(StoredName, OnlyPlainNamesWithOneExtensionAreSafe) {
    const std::pair<const char*, bool> rows[] = {
        {"A1B2-c3_d4.jpg", true}, {"photo", true},     {"x.HEIC", true},    {"", false},
        {".hidden", false},       {"../x.jpg", false}, {"a/b.jpg", false},  {"a.tar.gz", false},
        {"a.", false},            {"-a.jpg", false},   {"a b.jpg", false},  {"é.jpg", false},
        {"a.j-g", false},         {"..", false},
    };
    for (const auto& [name, safe] : rows)
        EXPECT_EQ(isSafeStoredName(QString::fromUtf8(name)), safe) << name;
}

}  // namespace
}  // namespace lanternfold::library

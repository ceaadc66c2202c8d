// Authorization: persisted per user and library; the prompt only while not determined.
#include <ostream>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "platform/library/LibraryAccessStore.h"
#include "tests/platform/library/LibraryTestFixture.h"

namespace lanternfold {
// Found beside the type, so parametrised cases print the status's name.
static void PrintTo(AuthorizationStatus status, std::ostream* out) {
    *out << LibraryAccessStore::statusName(status).toStdString();
}
}  // namespace lanternfold

namespace lanternfold::test {
namespace {

// Adds prompter cleanup and reopening to the fixture. The prompter is set on the class, not on one
// library, so it would outlast the test that installed it.
class PhotoLibraryAuthorizationTest : public LibraryTestFixture {
protected:
    void TearDown() override {
        // The installed prompters capture locals of the test body by reference. Clearing them here
        // keeps a later test from calling into variables that no longer exist.
        PhotoLibrary::setAuthorizationPrompter({});
        LibraryTestFixture::TearDown();
    }

    // Passes false because the folder was already created in SetUp. The fixture's own library_
    // stays open meanwhile.
    std::shared_ptr<PhotoLibrary> reopen() const { return PhotoLibrary::open(libraryFolder(), false); }
};

TEST_F(PhotoLibraryAuthorizationTest, WithoutAPrompterTheStatusStaysNotDetermined) {
    EXPECT_EQ(library_->authorizationStatus(), AuthorizationStatus::notDetermined);
    std::vector<AuthorizationStatus> completions;
    // The result is checked straight after the call with no waiting, so the completion has to run
    // before requestAuthorization returns, even when there is nobody to ask.
    library_->requestAuthorization([&](AuthorizationStatus status) { completions.push_back(status); });
    EXPECT_EQ(completions, std::vector{AuthorizationStatus::notDetermined});
    EXPECT_EQ(library_->authorizationStatus(), AuthorizationStatus::notDetermined);
}

class PhotoLibraryAnswerTest : public PhotoLibraryAuthorizationTest,
                               public ::testing::WithParamInterface<AuthorizationStatus> {};

// Runs once for each possible answer: the first request prompts and stores the answer, then a
// second handle on the same folder must know it without prompting, and finally the stored JSON is
// read directly.
TEST_P(PhotoLibraryAnswerTest, TheAnswerIsPersistedAndThePromptNotShownAgain) {
    const AuthorizationStatus answer = GetParam();
    int prompts = 0;
    PhotoLibrary::setAuthorizationPrompter([&](std::function<void(AuthorizationStatus)> reply) {
        ++prompts;
        // Answers from inside the prompter, so the completion has already run when
        // requestAuthorization returns.
        reply(answer);
        reply(AuthorizationStatus::denied);  // a second answer is ignored
    });
    std::vector<AuthorizationStatus> completions;
    library_->requestAuthorization([&](AuthorizationStatus status) { completions.push_back(status); });
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(completions, std::vector{answer});

    const auto other = reopen();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->authorizationStatus(), answer);
    // The status is settled by now, so this completion gets the stored answer at once: completions
    // grows to two entries while prompts stays at 1.
    other->requestAuthorization([&](AuthorizationStatus status) { completions.push_back(status); });
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(completions, (std::vector{answer, answer}));

    QFile file(LibraryAccessStore::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The store keeps one object named "libraries", with an entry for each library that holds its
    // status by name.
    const QJsonObject libraries = QJsonDocument::fromJson(file.readAll()).object().value("libraries").toObject();
    // Entries are keyed by canonical path, in which symbolic links are resolved. A temporary
    // folder may be reached through a link, so the plain libraryFolder() text could miss the
    // entry.
    EXPECT_EQ(libraries.value(QFileInfo(libraryFolder()).canonicalFilePath()).toObject().value("status").toString(),
              LibraryAccessStore::statusName(answer));
}

// notDetermined is left out because it means that no answer was given. The status names also serve
// as test name suffixes, so they must be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Answers, PhotoLibraryAnswerTest,
                         ::testing::Values(AuthorizationStatus::authorized, AuthorizationStatus::limited,
                                           AuthorizationStatus::denied, AuthorizationStatus::restricted),
                         [](const auto& info) { return LibraryAccessStore::statusName(info.param).toStdString(); });

TEST_F(PhotoLibraryAuthorizationTest, RequestsDuringAnOpenPromptWaitForItsAnswer) {
    std::vector<std::function<void(AuthorizationStatus)>> replies;
    PhotoLibrary::setAuthorizationPrompter([&](std::function<void(AuthorizationStatus)> reply) {
        // Keeps the reply instead of calling it, which holds the prompt open while the second
        // request comes in.
        replies.push_back(std::move(reply));
    });
    std::vector<AuthorizationStatus> completions;
    library_->requestAuthorization([&](AuthorizationStatus status) { completions.push_back(status); });
    library_->requestAuthorization([&](AuthorizationStatus status) { completions.push_back(status); });
    // Two requests led to one prompt. This is an ASSERT because front() below needs an element.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(completions.empty());
    // One reply completes both waiting requests.
    replies.front()(AuthorizationStatus::authorized);
    EXPECT_EQ(completions, (std::vector{AuthorizationStatus::authorized, AuthorizationStatus::authorized}));
}

// Writes a limited status and a selection to the fixture's library, then checks that a second
// library sees neither and that reopening the first finds both.
TEST_F(PhotoLibraryAuthorizationTest, StatusAndSelectionBelongToOneLibrary) {
    library_->setAuthorizationStatus(AuthorizationStatus::limited);
    library_->setLimitedSelection({QStringLiteral("one"), QStringLiteral("two")});

    // Declared before the library that lives in it: locals are destroyed in reverse order, so the
    // library is released before its folder is deleted.
    QTemporaryDir otherRoot;
    const auto other = PhotoLibrary::open(otherRoot.path(), true);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->authorizationStatus(), AuthorizationStatus::notDetermined);
    EXPECT_TRUE(other->limitedSelection().isEmpty());

    const auto again = reopen();
    EXPECT_EQ(again->authorizationStatus(), AuthorizationStatus::limited);
    EXPECT_EQ(again->limitedSelection(), (QSet<QString>{QStringLiteral("one"), QStringLiteral("two")}));
}

}  // namespace
}  // namespace lanternfold::test

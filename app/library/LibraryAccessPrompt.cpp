#include "app/library/LibraryAccessPrompt.h"

#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/library/PhotoLibrary.h"

namespace lanternfold {

namespace {

using Answer = std::function<void(AuthorizationStatus)>;

void showPrompt(QWidget* window, const Answer& answer) {
    // Over a sheet that is open at the time (the album picker asks from inside one).
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent || !parent->isVisible())
        parent = window;
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("libraryAccessPrompt"));
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Photo Library Access"));
    box->setText(QStringLiteral("\"Fernwick\" would like to access your photo library."));
    box->setInformativeText(
        QStringLiteral("You can change this later in Photo Library Access, and share only some photos there."));
    QPushButton* allow = box->addButton(QStringLiteral("Allow Full Access"), QMessageBox::AcceptRole);
    allow->setObjectName(QStringLiteral("allowFullAccessButton"));
    QPushButton* refuse = box->addButton(QStringLiteral("Don't Allow"), QMessageBox::RejectRole);
    refuse->setObjectName(QStringLiteral("dontAllowButton"));
    box->setDefaultButton(allow);
    box->setEscapeButton(refuse);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [answer, answered, allow](QAbstractButton* button) {
        *answered = true;
        answer(button == allow ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
    });
    // A prompt closed with its window leaves the access undetermined, and the waiting
    // requests get their answer instead of waiting for ever.
    QObject::connect(box, &QObject::destroyed, [answer, answered] {
        if (!*answered)
            answer(AuthorizationStatus::notDetermined);
    });
    box->open();
}

}  // namespace

void LibraryAccessPrompt::install(QWidget* window) {
    QPointer<QWidget> target(window);
    PhotoLibrary::setAuthorizationPrompter([target](Answer answer) {
        // The library may ask from any thread; the prompt is shown on the main thread.
        QMetaObject::invokeMethod(
            qApp,
            [target, answer] {
                if (!target) {
                    answer(AuthorizationStatus::notDetermined);
                    return;
                }
                showPrompt(target, answer);
            },
            Qt::QueuedConnection);
    });
}

void LibraryAccessPrompt::uninstall() { PhotoLibrary::setAuthorizationPrompter({}); }

}  // namespace lanternfold

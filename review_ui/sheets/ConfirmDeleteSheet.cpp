/*
 * Builds a window-modal sheet that states what will happen to the marked photos and starts the
 * removal once confirmed. The mode is never stored: it is worked out from the holdForReview
 * setting and the view model's source whenever it is needed, and the wording, icon and tint follow
 * from it. The constructor lays out empty widgets, and refresh() fills them then, before each
 * showing and on group changes. The view model's showConfirmDelete flag drives both ends: turning
 * it on opens a sheet through presentWhenRequested, turning it off rejects a visible one, and
 * finishing the sheet clears it.
 */
#include "review_ui/sheets/ConfirmDeleteSheet.h"

#include <memory>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"
#include "platform/files/ByteCountFormat.h"
#include "review_ui/kit/ReviewStyle.h"
#include "review_ui/kit/SheetStyle.h"

namespace lanternfold {

// Splits at each "**", so pieces with an odd index were inside markers: "a **b** c" gives "a ",
// "b", " c" and only "b" turns bold. "a **b" gives two pieces; the odd one is the last, has no
// closing marker, and gets its "**" back.
QString boldMarkupToHtml(const QString& text) {
    const QStringList parts = text.split(QStringLiteral("**"));
    QString html;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Each piece is escaped before the tags are added, so "<" or "&" in the text shows as
        // typed while the <b> tags still work.
        const QString escaped = parts[i].toHtmlEscaped();
        // Odd pieces lie between a pair of markers; a lone marker at the end stays as text.
        if (i % 2 == 1 && i + 1 < parts.size())
            html += QStringLiteral("<b>") + escaped + QStringLiteral("</b>");
        else
            html += (i % 2 == 1 ? QStringLiteral("**") : QString()) + escaped;
    }
    return html;
}

namespace {

// The framed rows of photos, groups and space, a label and a value each, added to rows.
QFrame* summaryBox(QWidget* parent, QList<std::pair<QLabel*, QLabel*>>* rows) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("summaryBox"));
    box->setFixedWidth(460 - 2 * 36);
    // The id selector keeps the border on this frame alone. An unqualified rule would also reach
    // the labels and dividers inside it.
    box->setStyleSheet(QStringLiteral("#summaryBox { border: 1px solid rgba(128, 128, 128, 0.35); border-radius: 10px; }"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setSpacing(0);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    static const char* const rowNames[] = {"photos", "groups", "space"};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto* divider = new QFrame(box);
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 0.25); border: none;"));
            boxLayout->addWidget(divider);
        }
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 10, 16, 10);
        auto* label = new QLabel(box);
        label->setObjectName(QLatin1String(rowNames[i]) + QStringLiteral("Label"));
        sheetstyle::setSecondaryText(label);
        auto* value = new QLabel(box);
        value->setObjectName(QLatin1String(rowNames[i]) + QStringLiteral("Value"));
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(value);
        boxLayout->addLayout(row);
        rows->append(std::make_pair(label, value));
    }
    return box;
}

}  // namespace

ConfirmDeleteSheet::ConfirmDeleteSheet(ReviewViewModel& viewModel, QWidget* parent)
    : QDialog(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("confirmDeleteSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(24);
    layout->setContentsMargins(36, 36, 36, 36);
    // Keeps the dialog at the layout's size hint, so its height follows when refresh() sets a
    // longer or shorter explanation. The width stays put: contents 388 wide plus two margins of 36
    // make 460.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("icon"));
    icon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = reviewstyle::title2();
    titleFont.setBold(true);
    title_->setFont(titleFont);
    layout->addWidget(title_, 0, Qt::AlignHCenter);

    QFrame* box = summaryBox(this, &rows_);
    layout->addWidget(box, 0, Qt::AlignHCenter);

    explanation_ = new QLabel(this);
    explanation_->setObjectName(QStringLiteral("explanation"));
    explanation_->setTextFormat(Qt::RichText);
    explanation_->setAlignment(Qt::AlignCenter);
    explanation_->setWordWrap(true);
    explanation_->setFixedWidth(460 - 2 * 36);
    explanation_->setFont(reviewstyle::caption());
    sheetstyle::setSecondaryText(explanation_);
    layout->addWidget(explanation_, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one takes
    // over the default role. Without this line Return would press Cancel while it has the focus.
    cancelButton_->setAutoDefault(false);
    confirmButton_ = new QPushButton(this);
    confirmButton_->setObjectName(QStringLiteral("confirmButton"));
    confirmButton_->setDefault(true);  // Return confirms; Esc rejects the dialog
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(confirmButton_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirmButton_, &QPushButton::clicked, this, &ConfirmDeleteSheet::confirm);
    // finished comes after accept and reject alike, so the flag is cleared whichever way the sheet
    // ends and a later request can turn it on again.
    connect(this, &QDialog::finished, &viewModel_, [vm = &viewModel_] { vm->setShowConfirmDelete(false); });
    connect(&viewModel_, &ReviewViewModel::groupsChanged, this, &ConfirmDeleteSheet::refresh);
    connect(&viewModel_, &ReviewViewModel::stagedGroupsChanged, this, &ConfirmDeleteSheet::refresh);
    // Lets other code close the sheet by clearing the flag. When the sheet itself is finishing it
    // is already hidden as the flag changes, so the isVisible() test stops a second reject().
    connect(&viewModel_, &ReviewViewModel::showConfirmDeleteChanged, this, [this] {
        if (!viewModel_.showConfirmDelete() && isVisible())
            reject();
    });
    refresh();
}

// holdForReview decides first: when it is off the mode is deleteItems for folders and libraries
// alike. Only when it is on does the source matter, giving leave for a folder and album for a
// library.
ConfirmDeleteSheet::Mode ConfirmDeleteSheet::mode(bool holdForReview, bool folderUnderReview) {
    if (!holdForReview)
        return Mode::deleteItems;
    return folderUnderReview ? Mode::leave : Mode::album;
}

ConfirmDeleteSheet::Mode ConfirmDeleteSheet::currentMode() const {
    return mode(appDefaults().boolValue(QStringLiteral("holdForReview")), viewModel_.isFolderScan());
}

QString ConfirmDeleteSheet::symbolName(Mode mode) {
    return mode == Mode::deleteItems ? QStringLiteral("trash.circle.fill") : QStringLiteral("tray.full");
}

QColor ConfirmDeleteSheet::tint(Mode mode) { return mode == Mode::deleteItems ? reviewstyle::red() : reviewstyle::blue(); }

// Each enumerator returns inside the switch, which has no default branch; the empty string covers
// only a value outside the enum. The other switches on Mode here work the same way.
QString ConfirmDeleteSheet::title(Mode mode) {
    switch (mode) {
    case Mode::deleteItems: return QStringLiteral("Confirm Deletion");
    case Mode::album: return QStringLiteral("Move to Review Album");
    case Mode::leave: return QStringLiteral("Leave Files in Place");
    }
    return {};
}

// The noun does not change with the count: 1 gives "Delete 1 Photos", and 1234 gives "Delete 1234
// Photos".
QString ConfirmDeleteSheet::confirmButtonTitle(Mode mode, qint64 count) {
    const QString n = QString::number(count);  // no grouping separators
    switch (mode) {
    case Mode::deleteItems: return QStringLiteral("Delete ") + n + QStringLiteral(" Photos");
    case Mode::album: return QStringLiteral("Move ") + n + QStringLiteral(" to Review Album");
    case Mode::leave: return QStringLiteral("Leave ") + n + QStringLiteral(" in Place");
    }
    return {};
}

// Bold parts need both markers, as boldMarkupToHtml leaves an unclosed one visible. In the album
// text the markers sit in the literals before and after the album name.
QString ConfirmDeleteSheet::explanationText(Mode mode) {
    switch (mode) {
    case Mode::deleteItems:
        return QStringLiteral("Deleted photos move to **Recently Deleted** and can be recovered for 30 days. "
                              "File-system images move to the Trash.");
    case Mode::album:
        return QStringLiteral("These photos will be added to a **") + QStringLiteral("Lanternfold Review") +
               QStringLiteral("** album in your library. They stay in your library; you can audit them later and delete "
                              "from there.");
    case Mode::leave:
        return QStringLiteral("These folder images will be left in place. Nothing on disk will be deleted, and disk "
                              "files are not moved to a library album.");
    }
    return {};
}

// The order is fixed by summaryBox, and refresh() reads one entry for each row there, so a shorter
// list would be read past its end. Groups to keep adds staged groups to those still listed: 4
// listed and 2 staged show 6.
QList<std::pair<QString, QString>> ConfirmDeleteSheet::summaryRows() const {
    const Mode now = currentMode();
    const bool deleting = now == Mode::deleteItems;
    return {
        {deleting ? QStringLiteral("Photos to delete") : QStringLiteral("Photos selected"),
         QString::number(viewModel_.markedForDeletionCount())},
        {QStringLiteral("Groups to keep"),
         QString::number(viewModel_.groups().size() + viewModel_.stagedGroups().size())},
        {deleting ? QStringLiteral("Estimated space freed") : QStringLiteral("Potential space to free"),
         formatFileByteCount(viewModel_.estimatedBytesToFree())},
    };
}

QString ConfirmDeleteSheet::confirmButtonTitle() const {
    return confirmButtonTitle(currentMode(), viewModel_.markedForDeletionCount());
}

QString ConfirmDeleteSheet::explanationText() const { return explanationText(currentMode()); }

// accept() runs first, so the sheet is hidden and showConfirmDelete cleared before the removal
// begins. The view model is taken into a local reference beforehand, so the code after accept()
// does not go through the sheet, which may be set to delete itself on close.
void ConfirmDeleteSheet::confirm() {
    ReviewViewModel& viewModel = viewModel_;
    accept();
    auto deletion = viewModel.deleteMarked();  // runs to its end without being awaited
}

void ConfirmDeleteSheet::presentWhenRequested(ReviewViewModel& viewModel, QWidget* parent) {
    // The lambda outlives this call, so the pointer to the open sheet is kept in shared storage.
    // QPointer turns null when the sheet is destroyed, which lets the next request build a new
    // one.
    auto open = std::make_shared<QPointer<ConfirmDeleteSheet>>();
    QObject::connect(&viewModel, &ReviewViewModel::showConfirmDeleteChanged, parent, [&viewModel, parent, open] {
        // The signal also comes when the flag is cleared, which must not open anything; and while
        // one sheet still exists, a further request adds no second one.
        if (!viewModel.showConfirmDelete() || *open)
            return;
        auto* sheet = new ConfirmDeleteSheet(viewModel, parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        *open = sheet;
        sheet->open();
    });
}

// The constructor connects no signal for settings changes, so a new holdForReview value reaches
// the texts here or at the next group change.
void ConfirmDeleteSheet::showEvent(QShowEvent* event) {
    refresh();  // the settings may have changed since the sheet was built
    QDialog::showEvent(event);
}

// Safe to repeat, since it only overwrites texts and styles of existing widgets. Icon and confirm
// button take the same tint, so both turn red for deletion and blue for the other two modes.
void ConfirmDeleteSheet::refresh() {
    const Mode now = currentMode();
    const QString symbol = symbolName(now);
    reviewstyle::setSymbolLabel(icon_, symbol, tint(now), 64);
    title_->setText(title(now));
    const auto rows = summaryRows();
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        rows_[i].first->setText(rows[i].first);
        rows_[i].second->setText(rows[i].second);
    }
    explanation_->setText(boldMarkupToHtml(explanationText(now)));
    confirmButton_->setText(confirmButtonTitle(now, viewModel_.markedForDeletionCount()));
    sheetstyle::setProminentTint(confirmButton_, tint(now));
}

}  // namespace lanternfold

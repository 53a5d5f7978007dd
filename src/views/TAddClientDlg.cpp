/*
 * Gets a client's location from typed text or a picked file, and closes with OK once the result is
 * in m_checked. Typed text is parsed, looked up among the listed clients and then handed to the
 * Check hook, which answers through a callback. m_cancel ties this together: it is set while a
 * check runs, carries the request to stop, and lets the callback recognise an answer that no
 * longer counts.
 */
#include "TAddClientDlg.h"

#include "PageWidgets.h"
#include "PathExpansion.h"
#include "TOKRightDlg.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

TAddClientDlg::TAddClientDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"AddClientDlg"_s);
    setWindowTitle(u"Add Client"_s);
    PageWidgets::UseDesignFont(this);
    LocationLabel = new QLabel(u"&Location:"_s, this);
    LocationLabel->setObjectName(u"LocationLabel"_s);
    LocationEdit = new QLineEdit(this);
    LocationEdit->setObjectName(u"LocationEdit"_s);
    LocationEdit->setAccessibleName(u"Location"_s);
    LocationEdit->setMinimumWidth(340);
    LocationLabel->setBuddy(LocationEdit);
    BrowseButton = new QPushButton(u"&Browse…"_s, this);
    BrowseButton->setObjectName(u"BrowseButton"_s);
    // An auto-default button becomes the default while it has the focus, so Enter would then open
    // the file picker instead of pressing OK.
    BrowseButton->setAutoDefault(false);
    BrowseButton->setToolTip(u"Pick one of the client's files"_s);
    HintLabel = new QLabel(u"A client's folder, an smb:// address, or a BOINC computer: "
                           u"HOST:PORT or boinc://HOST:PORT/"_s,
                           this);
    HintLabel->setObjectName(u"HintLabel"_s);
    HintLabel->setWordWrap(true);
    CheckLabel = new QLabel(this);
    CheckLabel->setObjectName(u"CheckLabel"_s);
    CheckLabel->setWordWrap(true);
    // It quotes what the user typed, which is never markup.
    CheckLabel->setTextFormat(Qt::PlainText);
    CheckLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OKBtn = new QPushButton(u"OK"_s, this);
    OKBtn->setObjectName(u"OKBtn"_s);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(u"Cancel"_s, this);
    CancelBtn->setObjectName(u"CancelBtn"_s);
    CancelBtn->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(LocationLabel, 0, 0);
    grid->addWidget(LocationEdit, 0, 1);
    grid->addWidget(BrowseButton, 0, 2);
    grid->addWidget(HintLabel, 1, 1, 1, 2);
    grid->addWidget(CheckLabel, 2, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    connect(OKBtn, &QPushButton::clicked, this, &TAddClientDlg::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TAddClientDlg::reject);
    connect(BrowseButton, &QPushButton::clicked, this, &TAddClientDlg::BrowseButtonClick);
    // A refusal is of the text it was given for.
    connect(LocationEdit, &QLineEdit::textEdited, CheckLabel, &QLabel::clear);
    // This hook is called without a test for empty, so it needs a value from the start; Listed and
    // Check may stay empty.
    ChooseFile = &TOKRightDlg::OpenFileDialog;
}

void TAddClientDlg::BrowseButtonClick()
{
    // The design's "c:\Program Files\" has no counterpart here; clients live in users' folders.
    const QString file = ChooseFile(this, QDir::homePath());
    if (file.isEmpty())
        return;
    const QString folder = DirectoryPart(ExpandPath(file));
    // Filled in before the file is tested, so that after a refusal the folder stays there to be
    // corrected.
    LocationEdit->setText(folder);
    // A picked file is taken as it stands: the user has seen it there.
    if (!(Listed && Listed(file)) && !QFileInfo::exists(file)) {
        Refuse(u"No SETI found here ?"_s);
        return;
    }
    // Drops the token of a running check, so its late answer can't replace the result stored
    // below.
    if (Checking())
        EndCheck();
    m_checked = {folder, QString(), QString()};
    QDialog::accept();
}

void TAddClientDlg::accept()
{
    if (Checking())
        return;
    const QString typed = LocationEdit->text();
    const TypedLocation what = TypedLocation::Of(typed);
    if (what.kind == TypedLocation::Refused) {
        Refuse(what.refusal);
        return;
    }
    if (Listed && Listed(what.location)) {
        m_checked = {what.location, QString(), QString()};
        QDialog::accept();
        return;
    }
    // With no Check hook the parsed location is accepted unchecked.
    if (!Check) {
        m_checked = {what.location, QString(), QString()};
        QDialog::accept();
        return;
    }
    // Set before Check is called: the callback compares tokens, and would find its own even if it
    // ran before Check returned.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    CheckLabel->setText(u"Looking at %1…"_s.arg(what.location));
    setCursor(Qt::BusyCursor);
    OKBtn->setEnabled(false);
    LocationEdit->setReadOnly(true);
    BrowseButton->setEnabled(false);
    QPointer<TAddClientDlg> self(this);
    Check(typed, m_cancel, [self, cancel = m_cancel](LocationCheck check) {
        // The dialog may be gone, or the check ended and perhaps another begun; in each case this
        // answer is dropped.
        if (!self || self->m_cancel != cancel)
            return;
        // Comes before Refuse, because EndCheck clears the label that Refuse writes to.
        self->EndCheck();
        if (!check.HoldsClient()) {
            self->Refuse(check.refusal);
            return;
        }
        self->m_checked = std::move(check);
        // The base version closes the dialog; this class's own accept would start another check.
        self->QDialog::accept();
    });
}

void TAddClientDlg::reject()
{
    if (Checking())
        EndCheck();
    QDialog::reject();
}

void TAddClientDlg::Refuse(const QString& text)
{
    CheckLabel->setText(text);
    CheckLabel->setAccessibleName(text);
    LocationEdit->setFocus();
}

// Used for an answer as well as for giving up: raises the flag the worker shares, forgets the
// token and makes the controls usable again.
void TAddClientDlg::EndCheck()
{
    if (m_cancel)
        *m_cancel = true;
    m_cancel.reset();
    unsetCursor();
    OKBtn->setEnabled(true);
    LocationEdit->setReadOnly(false);
    BrowseButton->setEnabled(true);
    CheckLabel->clear();
}

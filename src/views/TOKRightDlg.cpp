/*
 * Lets the user edit a client's name, directory and graph colour, and can have a new directory
 * checked before OK takes effect. The two picker buttons go through the replaceable functions
 * ChooseFile and ChooseColor and store their results in PathEdit and GraphColor. accept() either
 * closes at once or hands the path to CheckDirectory and leaves the dialog open until the answer
 * comes back. m_checking and the running number m_check tie an answer to the check still awaited,
 * so Cancel or a newer check makes an older answer void.
 */
#include "TOKRightDlg.h"

#include "PageWidgets.h"

#include "Colors.h"
#include "PathExpansion.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

TOKRightDlg::TOKRightDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"OKRightDlg"_s);
    setWindowTitle(u"Edit Client Name"_s);
    setFixedSize(473, 144);
    PageWidgets::UseDesignFont(this);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(u"Bevel1"_s);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 457, 89);
    Label1 = new QLabel(u"&Name:"_s, this);
    Label1->setObjectName(u"Label1"_s);
    Label1->move(20, 20);
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(u"NameEdit"_s);
    NameEdit->setAccessibleName(u"Name"_s);
    NameEdit->setGeometry(20, 38, 105, 22);
    Label2 = new QLabel(u"&Location:"_s, this);
    Label2->setObjectName(u"Label2"_s);
    Label2->move(136, 20);
    PathEdit = new QLineEdit(this);
    PathEdit->setObjectName(u"PathEdit"_s);
    PathEdit->setAccessibleName(u"Location"_s);
    PathEdit->setGeometry(136, 38, 315, 22);
    Label1->setBuddy(NameEdit);
    Label2->setBuddy(PathEdit);
    Label3 = new QLabel(u"Set Color of graphs for this Client"_s, this);
    Label3->setObjectName(u"Label3"_s);
    Label3->move(20, 70);
    Label3->adjustSize();
    Button2 = new QPushButton(u"&Color"_s, this);
    Button2->setObjectName(u"Button2"_s);
    Button2->setGeometry(230, 66, 75, 25);
    Button1 = new QPushButton(u"&Browse"_s, this);
    Button1->setObjectName(u"Button1"_s);
    Button1->setGeometry(376, 66, 75, 25);
    const auto buttons = PageWidgets::OkCancelButtons(this, {300, 108, 75, 25}, {384, 108, 75, 25});
    OKBtn = buttons.ok;
    CancelBtn = buttons.cancel;
    connect(Button1, &QPushButton::clicked, this, &TOKRightDlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TOKRightDlg::Button2Click);

    ChooseFile = &TOKRightDlg::OpenFileDialog;
    // m_lastColor is read when the picker opens, not here, so each picking starts from the colour
    // chosen last in this dialog, black at first.
    ChooseColor = [this](QWidget* owner) {
        return QColorDialog::getColor(m_lastColor, owner, u"Color"_s);
    };
}

QString TOKRightDlg::FileFilter()
{
    return u"Seti files (*.sah);;BOINC task slots (boinc_task_state.xml);;All files (*)"_s;
}

QString TOKRightDlg::OpenFileDialog(QWidget* parent, const QString& startFolder)
{
    QFileDialog dialog(parent, QString(), startFolder, FileFilter());
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog accepts a typed name of a file that does not exist in an existing folder.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString chosen = dialog.selectedFiles().constFirst();
    // The expanded path serves only to test the folder; the text goes back as chosen, and
    // Button1Click() expands it again.
    const QString folder = DirectoryPart(ExpandPath(chosen));
    if (!QFileInfo(folder).isDir())
        return QString();
    return chosen;
}

void TOKRightDlg::Button1Click()
{
    const QString file = ChooseFile(this, PathEdit->text());
    if (!file.isEmpty())
        PathEdit->setText(DirectoryPart(ExpandPath(file)));
}

void TOKRightDlg::Button2Click()
{
    const QColor color = ChooseColor(this);
    if (!color.isValid())
        return;
    m_lastColor = color;
    GraphColor = FromQColor(color);
}

void TOKRightDlg::accept()
{
    const QString path = PathEdit->text();
    // Cleared on each OK, so a result from an earlier try cannot be taken for this one; it stays
    // empty when the dialog closes unchecked.
    PathHoldsClient.reset();
    if (path == OriginalPath || !CheckDirectory) {
        QDialog::accept();
        return;
    }
    if (m_checking)
        return;
    m_checking = true;
    // The callback keeps this number. If Cancel ends check 1, m_check becomes 2 and the next OK
    // starts check 3, so a late answer to check 1 matches nothing.
    const unsigned check = ++m_check;
    setCursor(Qt::BusyCursor);
    OKBtn->setEnabled(false);
    // The dialog may be destroyed before the answer comes; the guarded pointer is then null and
    // the callback does nothing.
    QPointer<TOKRightDlg> self(this);
    CheckDirectory(path, [self, check, path](bool holds) {
        if (!self || !self->m_checking || self->m_check != check)
            return;
        // Ends the waiting state before the text is compared: if the text has changed, the dialog
        // stays open with OK enabled, ready to check the new location.
        self->EndCheck();
        // The location may have been typed over meanwhile: only the checked text counts.
        if (self->PathEdit->text() != path)
            return;
        // Stored before closing, so the caller finds it once the dialog returns. The base class's
        // accept() is called because this class's own would start another check.
        self->PathHoldsClient = holds;
        self->QDialog::accept();
    });
}

void TOKRightDlg::reject()
{
    if (m_checking) {
        // Moves the number on, so that the answer still under way is dropped when it arrives.
        ++m_check;
        EndCheck();
    }
    QDialog::reject();
}

void TOKRightDlg::EndCheck()
{
    m_checking = false;
    unsetCursor();
    OKBtn->setEnabled(true);
}

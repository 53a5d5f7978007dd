/*
 * Holds the search options in its own widgets: the thread limit, the file name to look for and
 * whether to stop at the first find. The search window reads the limit straight from the slider,
 * while the name and the tick are also copied into shared holders whenever their widgets change.
 * Loading and putting values back both go through the widgets, so the holders follow without
 * further code.
 */
#include "TSearchOptionsDlg.h"

#include "PageWidgets.h"
#include "SettingsStore.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

using namespace Qt::StringLiterals;

TSearchOptionsDlg::TSearchOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"SearchOptionsDlg"_s);
    setWindowTitle(u"Dialog"_s);
    PageWidgets::UseDesignFont(this);
    setFixedSize(293, 165);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(u"Bevel1"_s);
    Bevel1->setFrameShape(QFrame::StyledPanel);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(4, 8, 201, 153);

    GroupBox3 = new QGroupBox(u"Max Number of Search Threads"_s, this);
    GroupBox3->setObjectName(u"GroupBox3"_s);
    GroupBox3->setToolTip(u"Set a limit on the number of threads"_s);
    GroupBox3->setGeometry(12, 16, 185, 65);
    Label2 = new QLabel(u"Less"_s, GroupBox3);
    Label2->setObjectName(u"Label2"_s);
    Label2->move(8, 13);
    Label3 = new QLabel(u"More"_s, GroupBox3);
    Label3->setObjectName(u"Label3"_s);
    Label3->adjustSize();
    // Keeps the caption inside the 185-pixel group box with 4 pixels to spare: a width of 29 gives
    // min(152, 152) = 152, a wider 40 gives 141. The width is only right after adjustSize.
    Label3->move(std::min(152, 185 - 4 - Label3->width()), 13);
    ThreadTrackBar = new QSlider(Qt::Horizontal, GroupBox3);
    ThreadTrackBar->setObjectName(u"ThreadTrackBar"_s);
    ThreadTrackBar->setAccessibleName(u"Max Number of Search Threads"_s);
    ThreadTrackBar->setRange(MinThreads, MaxThreads);
    // The same limit the search window falls back on when it has no options dialog.
    ThreadTrackBar->setValue(6);
    ThreadTrackBar->setTickInterval(1);
    ThreadTrackBar->setTickPosition(QSlider::TicksBelow);
    ThreadTrackBar->setPageStep(1);
    ThreadTrackBar->setGeometry(2, 29, 181, 26);

    QOFGroupBox = new QGroupBox(u"File to Search for:"_s, this);
    QOFGroupBox->setObjectName(u"QOFGroupBox"_s);
    QOFGroupBox->setToolTip(u"Quit when you find the first SETI"_s);
    QOFGroupBox->setGeometry(12, 88, 185, 65);
    SearchFileEdit = new QLineEdit(u"user_info.sah"_s, QOFGroupBox);
    SearchFileEdit->setObjectName(u"SearchFileEdit"_s);
    SearchFileEdit->setAccessibleName(u"File to Search for:"_s);
    SearchFileEdit->setGeometry(8, 16, 169, 21);
    QOFCheckBox = new QCheckBox(u"S&top search on first find"_s, QOFGroupBox);
    QOFCheckBox->setObjectName(u"QOFCheckBox"_s);
    QOFCheckBox->adjustSize();
    QOFCheckBox->move(16, 40);

    const auto buttons = PageWidgets::OkCancelButtons(this, {212, 104, 75, 25}, {212, 134, 75, 25});
    OKBtn = buttons.ok;
    CancelBtn = buttons.cancel;

    // The edit got its text before the connection below existed, so the first name has to be
    // written by hand.
    m_searchFileName->Write(SearchFileEdit->text());
    // Passes on every change as it is typed, without waiting for OK.
    connect(SearchFileEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_searchFileName->Write(text); });
    connect(QOFCheckBox, &QCheckBox::toggled, this,
            [this](bool ticked) { m_stopOnFirstFind->store(ticked); });
}

// A setting missing from the store leaves its widget as it stands.
void TSearchOptionsDlg::LoadSearchOptions()
{
    const SearchOptions stored = SettingsStore::LoadSearchOptions();
    // A stored count outside the slider's range is moved to the nearer end.
    if (stored.ThreadCount)
        ThreadTrackBar->setValue(std::clamp(*stored.ThreadCount, MinThreads, MaxThreads));
    if (stored.SearchFileName)
        SearchFileEdit->setText(*stored.SearchFileName);
    if (stored.StopSearchOnFind)
        QOFCheckBox->setChecked(*stored.StopSearchOnFind);
}

TSearchOptionsDlg::Values TSearchOptionsDlg::TakeValues() const
{
    return {ThreadTrackBar->value(), SearchFileEdit->text(), QOFCheckBox->isChecked()};
}

// Setting the slider to a different value also wakes a running scheduler, once the search window
// has connected to it.
void TSearchOptionsDlg::PutValues(const Values& values)
{
    ThreadTrackBar->setValue(values.threads);
    SearchFileEdit->setText(values.searchFileName);
    QOFCheckBox->setChecked(values.stopOnFirstFind);
}

void TSearchOptionsDlg::SaveSearchOptions(bool saveTicked) const
{
    // When not ticked, nothing is written and the stored settings stay as they were.
    if (saveTicked)
        SettingsStore::SaveSearchOptions(ThreadTrackBar->value(), SearchFileEdit->text(),
                                         QOFCheckBox->isChecked());
}

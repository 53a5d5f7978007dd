#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QWidget>

#include <algorithm>

// Every caption, header and label of a window that is wider than the room its control gives it,
// as "object: text (needs N, has M)". Only what is shown counts: hidden controls and controls
// outside their parent's visible part are left out, as a user cannot see them either.
namespace TextFit {

inline QString Plain(const QString& text)
{
    QString plain = text;
    plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return plain.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

inline QString Entry(const QWidget* widget, const QString& text, int needed, int has)
{
    return QStringLiteral("%1 \"%2\" needs %3, has %4")
        .arg(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                            : widget->objectName(),
             text)
        .arg(needed)
        .arg(has);
}

// The width of a control a user can see: a control that runs past its parent is cut there.
inline int VisibleWidth(const QWidget* widget)
{
    return std::min(widget->width(), widget->visibleRegion().boundingRect().width());
}

inline void CheckButton(const QAbstractButton* button, QStringList& cut)
{
    if (button->text().isEmpty())
        return;
    int needed = 0;
    int has = VisibleWidth(button);
    if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
        needed = button->sizeHint().width();
    } else if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        // A push button's hint has the style's smallest width in it; the text must fit the
        // contents area only.
        QStyleOptionButton option;
        option.initFrom(push);
        option.rect = push->rect();
        has -= push->width() -
               push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
        needed = push->fontMetrics().horizontalAdvance(Plain(push->text())) + 4;
    } else {
        return;
    }
    if (needed > has)
        cut << Entry(button, button->text(), needed, has);
}

inline void CheckLabel(const QLabel* label, QStringList& cut)
{
    if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText)
        return;
    const int needed = label->minimumSizeHint().width();
    if (needed > VisibleWidth(label))
        cut << Entry(label, label->text(), needed, VisibleWidth(label));
}

inline void CheckGroupBox(const QGroupBox* box, QStringList& cut)
{
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    const int needed = label.left() + box->fontMetrics().horizontalAdvance(Plain(box->title()));
    if (needed > box->width() - 2)
        cut << Entry(box, box->title(), needed, box->width() - 2);
}

inline void CheckHeader(const QHeaderView* header, QStringList& cut)
{
    if (header->orientation() != Qt::Horizontal || !header->model())
        return;
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
        const int needed = header->fontMetrics().horizontalAdvance(text) + margin;
        if (!text.isEmpty() && needed > header->sectionSize(section))
            cut << Entry(header, text, needed, header->sectionSize(section));
    }
}

inline QStringList CutTexts(const QWidget* root)
{
    QStringList cut;
    QList<const QWidget*> widgets{root};
    for (const QWidget* child : root->findChildren<QWidget*>())
        widgets << child;
    for (const QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->visibleRegion().isEmpty())
            continue;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            CheckButton(button, cut);
        else if (const auto* label = qobject_cast<const QLabel*>(widget))
            CheckLabel(label, cut);
        else if (const auto* box = qobject_cast<const QGroupBox*>(widget))
            CheckGroupBox(box, cut);
        else if (const auto* header = qobject_cast<const QHeaderView*>(widget))
            CheckHeader(header, cut);
    }
    return cut;
}

} // namespace TextFit

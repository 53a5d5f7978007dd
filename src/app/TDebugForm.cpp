/*
 * Builds a window of its own around one text widget and adds lines to it or clears it, asserting
 * each time that the caller is on the main thread, where widgets must be used.
 */
#include "TDebugForm.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <cassert>

TDebugForm::TDebugForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(QStringLiteral("DebugForm"));
    setGeometry(46, 154, 696, 823);
    // Leaves this window out of the count that ends the program when the last window closes, so an
    // open log does not keep it running.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Debug log"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setPlainText(QStringLiteral("Memo1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}

void TDebugForm::AppendLine(const QString& line)
{
    assert(QThread::currentThread() == QCoreApplication::instance()->thread());
    Memo1->appendPlainText(line);
}

void TDebugForm::Clear()
{
    assert(QThread::currentThread() == QCoreApplication::instance()->thread());
    Memo1->clear();
}

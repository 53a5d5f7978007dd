#pragma once

#include <QWidget>

class QPlainTextEdit;

// The debug log: a plain text of diagnostic lines. Lines are appended, or the whole text
// cleared, on the main thread only; closing the window only hides it.
class TDebugForm : public QWidget
{
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;

    void AppendLine(const QString& line);
    void Clear();
};

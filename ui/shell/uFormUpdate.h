// The window shown while an older plain database file is copied into a new encrypted one at start:
// the data module reports the copy's progress through it.
#pragma once

#include "store/uDataModule.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;

class TFormUpdate : public QDialog, public IUpgradeProgress {
    Q_OBJECT
public:
    explicit TFormUpdate(QWidget *parent = nullptr);

    void begin() override;
    void setPrompt(const QString &text) override;
    void processEvents() override;
    void end() override;

    QLabel *Label1;
    QLabel *lblPrompt;

private:
    QString m_prompt;
    QElapsedTimer m_painted;
};

// The window while it is shown, nullptr otherwise.
extern TFormUpdate *FormUpdate;
